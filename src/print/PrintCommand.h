#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The print command, after the data root has been chosen:
//   "KIND NAME" NUMBER OUT.pdf      the protocol of that number as a PDF file
//   --blank "KIND NAME" OUT.pdf     the kind's blank form
// Prints the page count; returns 0 when the file was written, 1 when the kind, the protocol or
// the file failed (saying why on err), 2 for arguments of another form.
int RunPrintCommand(const QStringList& args, const QString& dataRoot, QTextStream& out, QTextStream& err);

inline const QString kPrintUsage = QStringLiteral("print \"KIND NAME\" NUMBER OUT.pdf | print --blank \"KIND NAME\" OUT.pdf");
