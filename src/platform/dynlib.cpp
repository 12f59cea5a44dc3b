#include "platform/dynlib.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace kz {

DynamicLibrary::DynamicLibrary(const char *fileName)
{
    // RTLD_NOW: a library that cannot resolve its own needs fails here, not at a first call.
    m_handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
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

void *DynamicLibrary::symbol(const char *name)
{
    if (!m_handle) return nullptr;
    void *p = ::dlsym(m_handle, name);
    if (!p) {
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
