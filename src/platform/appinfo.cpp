#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kz::appinfo {

int versionMajor() { return KZ_VERSION_MAJOR; }
int versionMinor() { return KZ_VERSION_MINOR; }
int versionRevision() { return KZ_VERSION_PATCH; }

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

QString exeFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString exeBaseName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString withTrailingSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

} // namespace kz::appinfo
