#pragma once

#include <QString>

// A file name made of a kind's name, for a save dialog to propose: the name trimmed, with the
// characters a path cannot hold on any system (/ \ : * ? " < > | and control characters)
// replaced by "-", then the extension; `fallback` stands in for a blank name.
QString KindFileName(const QString& kindName, const QString& fallback, const QString& extension);
