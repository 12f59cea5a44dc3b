#pragma once
// A file that the test cannot read, also when the tests run as root (as in CI, where permission
// bits do not stop root): the file's bits are cleared, its folders opened for all, and while a
// NotRoot object lives a root process acts as the user nobody.
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace kztest {

// Clears the file's permission bits and lets any user reach it through its folder.
inline bool makeUnreadable(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther |
                                      QFile::ReadGroup | QFile::ExeGroup);
    return QFile::setPermissions(path, QFileDevice::Permissions());
}

class NotRoot {
public:
    NotRoot() : m_wasRoot(geteuid() == 0)
    {
        if (m_wasRoot && (setegid(65534) != 0 || seteuid(65534) != 0)) m_failed = true;
    }
    ~NotRoot()
    {
        if (m_wasRoot) {
            (void)seteuid(0);
            (void)setegid(0);
        }
    }
    NotRoot(const NotRoot &) = delete;
    NotRoot &operator=(const NotRoot &) = delete;
    bool ok() const { return !m_failed; }

private:
    bool m_wasRoot;
    bool m_failed = false;
};

} // namespace kztest
