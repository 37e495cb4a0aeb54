#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Paths as the file layer takes them: UTF-8 on every system (the Windows layer turns them into
// the wide paths of its calls; the local 8-bit code page there could not hold every name).
inline std::string NativePath(const QString& path) {
    return path.toUtf8().toStdString();
}

inline QString FromNativePath(const std::string& path) {
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}
