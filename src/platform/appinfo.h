#pragma once
#include <QString>

namespace kz::appinfo {

// Title used on message boxes that name none.
inline const QString kTitle = QStringLiteral("カザミ");

int versionMajor();
int versionMinor();
int versionRevision();
QString versionText(); // "4.0.0"

// Folder of the running executable, without a trailing separator.
QString exeFolder();
// File name of the executable without folder and extension.
QString exeBaseName();

// Appends "/" to a non-empty folder text that does not end in one; an empty text stays empty.
QString withTrailingSlash(const QString &folder);

} // namespace kz::appinfo
