#pragma once

#include <QStringList>

struct ProgramEnvironment;

// Fills what the platform decides: the program's folder, the data root (the --data-root option,
// taken out of args, else VELMORA_DATA_ROOT, else the platform's folder) and the scroll bar
// width.
void ResolveEnvironment(ProgramEnvironment& env, QStringList& args);

// Beyond a file-size limit a write fails with an error the program reports, instead of the
// system ending the program in the middle of it.
void ReportFileSizeLimitAsError();
