/*
 * Reports the version, finds the program's folders and filters one Qt warning. The demo lookup
 * starts from the executable's folder, so a QCoreApplication must exist before it is called. The
 * message filter stands apart and keeps the handler it replaces in a file-wide pointer.
 */
#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    // Only the last suffix is cut: kazami.test.bin gives kazami.test.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kazami");
}

QStringList demoFolderCandidates()
{
    const QDir exe(exeFolder());
    // KZ_DEMO_FROM_BIN is the install's data folder as seen from its bin folder (../share/kazami/demo).
    return {QDir::cleanPath(exe.filePath(QStringLiteral("demo"))),
            QDir::cleanPath(exe.filePath(QStringLiteral(KZ_DEMO_FROM_BIN)))};
}

QString demoFolder()
{
    for (const QString &folder : demoFolderCandidates())
        if (QFileInfo(folder + QStringLiteral("/1.hy3")).isFile()) return folder;
    return QString();
}

QString withTrailingSlash(const QString &folder)
{
    // Adding a slash to an empty text would turn it into the root folder.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

namespace {
QtMessageHandler g_previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    // The pointer is still null between the installation of this handler and the storing of the
    // old one.
    if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

void quietQtNotes()
{
    // The static initialiser runs once; a second installation would store quietHandler as its own
    // predecessor, and forwarding would recurse without end.
    static const bool installed = [] {
        g_previousHandler = qInstallMessageHandler(quietHandler);
        return true;
    }();
    (void)installed;
}

} // namespace kz::appinfo
