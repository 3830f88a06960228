#pragma once
// How the archive window names patches in its status line and its questions.

#include <QString>

#include <cstddef>
#include <string>

// A patch's name in quotation marks: “Slap Echo”.
inline QString Quoted(const std::string& name) {
    return QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(name));
}

// "1 patch", "1,204 patches".
inline QString Patches(size_t n) {
    return n == 1 ? QStringLiteral("1 patch") : QStringLiteral("%L1 patches").arg(n);
}
