/*
 * Opens a shared library and looks up its functions by name, keeping failures as text instead of
 * throwing. The constructor records an open failure, symbol gathers the names it cannot find, and
 * error words whichever happened. findable needs no instance: it only looks for the file in the
 * folders.
 */
#include "platform/dynlib.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QtGlobal>

#include <dlfcn.h>

namespace kz {

DynamicLibrary::DynamicLibrary(const char *fileName)
{
    // RTLD_NOW: a library that cannot resolve its own needs fails here, not at a first call.
    m_handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *why = ::dlerror();
        m_openError = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 cannot be opened").arg(QString::fromLocal8Bit(fileName));
    }
}

QString DynamicLibrary::error() const
{
    if (!m_openError.isEmpty()) return m_openError;
    if (!m_missing.isEmpty()) return QStringLiteral("missing functions: %1").arg(m_missing);
    return QString();
}

QStringList DynamicLibrary::libraryFolders()
{
    QStringList dirs;
    const QString multiarch = QLibraryInfo::path(QLibraryInfo::LibrariesPath); // Qt's own, e.g. /usr/lib/x86_64-linux-gnu
    if (!multiarch.isEmpty()) dirs << multiarch;
    // The last path component names the architecture: /usr/lib/x86_64-linux-gnu also yields
    // /lib/x86_64-linux-gnu.
    const QString arch = QFileInfo(multiarch).fileName();
    for (const QString &d : {QStringLiteral("/lib/") + arch, QStringLiteral("/usr/local/lib/") + arch, QStringLiteral("/usr/lib"),
                             QStringLiteral("/lib"), QStringLiteral("/usr/local/lib")})
        if (!dirs.contains(d)) dirs << d;
    return dirs;
}

bool DynamicLibrary::findable(const char *fileName)
{
    const QString name = QString::fromLocal8Bit(fileName);
    QStringList dirs = qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs << libraryFolders();
    for (const QString &d : dirs)
        if (QFileInfo(d + QLatin1Char('/') + name).isFile()) return true;
    return false;
}

void *DynamicLibrary::symbol(const char *name)
{
    // glibc takes a null handle as RTLD_DEFAULT and would search the libraries already loaded.
    if (!m_handle) return nullptr;
    void *p = ::dlsym(m_handle, name);
    if (!p) {
        // Missing names accumulate, so one message lists them together.
        if (!m_missing.isEmpty()) m_missing += QStringLiteral(", ");
        m_missing += QString::fromLatin1(name);
    }
    return p;
}

void DynamicLibrary::reportUnavailable(const char *fileName, const QString &error)
{
    qWarning("kazami: %s is not available (%s)", fileName, qPrintable(error));
}

} // namespace kz
