#pragma once

#include <QString>

namespace dbf {

// The path of the file in folder whose name equals fileName ignoring letter case (tables come
// from case-insensitive file systems), an exact match preferred; empty when there is none or
// the folder cannot be read.
QString FindFileIgnoringCase(const QString& folder, const QString& fileName);

}  // namespace dbf
