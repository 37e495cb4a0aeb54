#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

// Paths as the file layer takes them (the system's bytes, UTF-8 here) and back.
inline std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

inline QString FromNativePath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
