#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kz {

QString systemReason(int e)
{
    switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return QStringLiteral("ディスクがいっぱいです");
    case EACCES:
    case EPERM: return QStringLiteral("書き込む権限がありません");
    case EROFS: return QStringLiteral("読み取り専用のファイルシステムです");
    case ENOENT: return QStringLiteral("フォルダがありません");
    case ENOTDIR: return QStringLiteral("途中にフォルダでないものがあります");
    case EISDIR: return QStringLiteral("同じ名前のフォルダがあります");
    case EIO: return QStringLiteral("入出力エラーです");
    case ENAMETOOLONG: return QStringLiteral("名前が長すぎます");
    case ENOMEM: return QStringLiteral("メモリが足りません");
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます");
    case ELOOP: return QStringLiteral("シンボリックリンクをたどりきれません");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("ファイルが使用中です");
    case EXDEV: return QStringLiteral("別のファイルシステムへは移せません");
    case EEXIST: return QStringLiteral("同じ名前のファイルがあります");
    case EINVAL: return QStringLiteral("このファイルシステムではできない操作です");
    case ESTALE: return QStringLiteral("ネットワーク上のファイルが見つからなくなりました");
    case EBADF: return QStringLiteral("出力先が閉じています");
    case EPIPE: return QStringLiteral("読み手が閉じました");
    case ENXIO: return QStringLiteral("読み手がいません");
    default: return QStringLiteral("システムエラー %1 です").arg(e);
    }
}

namespace {

// A file-size limit must be an error to report, not a signal that ends the program. A handler
// someone else installed is left alone.
void ignoreFileSizeSignal()
{
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
        return true;
    }();
    (void)done;
}

bool sameInode(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QByteArray folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
}

QByteArray baseOf(const QByteArray &file) { return file.mid(file.lastIndexOf('/') + 1); }

bool isTempSuffix(const char *s)
{
    for (int i = 0; i < 6; ++i) {
        const char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return s[6] == '\0';
}

// Removes the temporaries of this file that no living writer holds: a writer keeps its lock until
// its rename, and the system drops the lock of a killed process.
void removeLeftovers(const QByteArray &target)
{
    const QByteArray folder = folderOf(target);
    const QByteArray prefix = baseOf(target) + kTempMark;
    DIR *dir = ::opendir(folder.constData());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.constData(), size_t(prefix.size())) != 0) continue;
        if (!isTempSuffix(e->d_name + prefix.size())) continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(held, named) &&
            S_ISREG(held.st_mode))
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

QByteArray randomSuffix()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(6, '0');
    for (char &c : s) c = chars[QRandomGenerator::global()->bounded(62)];
    return s;
}

// Durability of the rename itself; a file system that cannot sync a folder still renamed the file.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString &path, Mode mode) : m_path(path), m_mode(mode)
{
    ignoreFileSizeSignal();
    if (path.isEmpty()) {
        fail(ENOENT);
        return;
    }
    // A pipe or a character device, also through links (/dev/stdout, /proc/self/fd/1, which name
    // no path of their own), is opened by the name given.
    {
        struct stat through {};
        const QByteArray named = QFile::encodeName(path);
        if (::stat(named.constData(), &through) == 0 && (S_ISFIFO(through.st_mode) || S_ISCHR(through.st_mode))) {
            m_target = named;
            m_existed = true;
            openStream();
            return;
        }
    }
    // A symbolic link stays a link: its target is the file replaced. A loop of links has none.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        struct stat through {};
        if (::stat(QFile::encodeName(path).constData(), &through) != 0 && errno == ELOOP) {
            fail(ELOOP);
            return;
        }
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    }
    m_target = QFile::encodeName(target);

    struct stat old {};
    m_existed = ::stat(m_target.constData(), &old) == 0;
    if (!m_existed && errno == ELOOP) {
        fail(ELOOP);
        return;
    }
    if (m_existed && S_ISDIR(old.st_mode)) {
        fail(EISDIR);
        return;
    }
    // A pipe or a character device is written as a stream, never replaced by a file; a block
    // device or a socket is no place for the program's files.
    if (m_existed && !S_ISREG(old.st_mode)) {
        if (!S_ISFIFO(old.st_mode) && !S_ISCHR(old.st_mode)) {
            failNotAFile();
            return;
        }
        openStream();
        return;
    }
    // A file its owner made read-only stays as it is, as it would for a write in place.
    if (m_existed && ::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return;
    }
    if (mode == InFreshFolder) {
        m_fd = ::open(m_target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd < 0) fail(errno);
        else m_temp = m_target; // removed on failure like a temporary
        return;
    }
    removeLeftovers(m_target);

    // Our own name rather than mkstemp's: a new file gets 0666 less the umask from the system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray temp = m_target + kTempMark + randomSuffix();
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              m_existed ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(errno, true);
            return;
        }
        // Locked from the start; another copy's cleaning between open and lock took the name away,
        // which the check below sees.
        struct stat held {};
        struct stat named {};
        const bool locked = ::flock(fd, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
        if (!locked || ::fstat(fd, &held) != 0 || ::lstat(temp.constData(), &named) != 0 || !sameInode(held, named)) {
            if (!locked) ::unlink(temp.constData());
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temp = temp;
        break;
    }
    if (m_fd < 0) {
        fail(EEXIST);
        return;
    }
    if (m_existed && ::fchmod(m_fd, old.st_mode & 07777) != 0) fail(errno);
}

SafeFileWriter::~SafeFileWriter() { discard(); }

void SafeFileWriter::openStream()
{
    m_stream = true;
    // Without blocking: a pipe nobody reads is refused (ENXIO) rather than waited on for ever.
    const int fd = ::open(m_target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return;
    }
    // Once open, the writes wait for the reader as any writer to a pipe does.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
}

void SafeFileWriter::failNotAFile()
{
    if (!m_result.ok) return;
    discard();
    m_result.ok = false;
    m_result.error = ENODEV;
    m_result.message = QStringLiteral("「%1」に書き込めません（通常のファイルではありません）。元のものはそのままです。")
                           .arg(QDir::toNativeSeparators(m_path));
}

void SafeFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

void SafeFileWriter::fail(int e, bool inFolder)
{
    if (!m_result.ok) return;
    discard();
    const QString file = QDir::toNativeSeparators(m_path);
    const QString kept = m_stream  ? QStringLiteral("書き込みは途中までです。")
                         : m_existed ? QStringLiteral("元のファイルはそのままです。")
                                     : QStringLiteral("ファイルは作っていません。");
    m_result.ok = false;
    m_result.error = e;
    const QString folder = QFileInfo(m_path).absolutePath();
    // ENOENT of a folder that is there: a file system that makes no new files (/proc, /sys).
    const QString reason = e == ENOENT && QFileInfo(folder).isDir() ? QStringLiteral("このファイルシステムは新しいファイルを受け付けません")
                                                                    : systemReason(e);
    if (inFolder)
        // The temporary beside the file could not be made: it is the folder that refuses.
        m_result.message = QStringLiteral("「%1」に書き込めません（フォルダ「%2」にファイルを作れません: %3）。%4")
                               .arg(file, QDir::toNativeSeparators(folder), reason, kept);
    else
        m_result.message = QStringLiteral("「%1」に書き込めません（%2）。%3").arg(file, reason, kept);
}

bool SafeFileWriter::write(const char *data, qint64 size)
{
    if (!m_result.ok) return false;
    if (m_fd < 0) {
        fail(EBADF);
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return false;
        }
        if (n == 0) {
            fail(ENOSPC);
            return false;
        }
        data += n;
        size -= n;
        m_written += n;
    }
    return true;
}

WriteResult SafeFileWriter::commit()
{
    if (!m_result.ok) return m_result;
    if (m_fd < 0) {
        fail(EBADF);
        return m_result;
    }
    if (m_stream) {
        const int e = ::close(m_fd) == 0 ? 0 : errno;
        m_fd = -1;
        if (e && e != EINTR) fail(e);
        return m_result;
    }
    struct stat written {};
    if (m_mode == Replace && ::fsync(m_fd) != 0) {
        fail(errno);
        return m_result;
    }
    if (::fstat(m_fd, &written) != 0) {
        fail(errno);
        return m_result;
    }
    if (written.st_size != m_written) {
        fail(ENOSPC);
        return m_result;
    }
    if (m_mode == InFreshFolder) {
        const int e = ::close(m_fd) == 0 ? 0 : errno;
        m_fd = -1;
        if (e) fail(e);
        else m_temp.clear();
        return m_result;
    }
    const int fd = m_fd;
    m_fd = -1;
    // The lock goes with the close, after which a cleaner may take the temporary: rename first.
    if (::rename(m_temp.constData(), m_target.constData()) != 0) {
        const int e = errno;
        ::close(fd);
        fail(e);
        return m_result;
    }
    m_temp.clear();
    const int closed = ::close(fd);
    (void)closed; // the data is synced and in place: a late close error changes nothing on disk
    syncFolder(folderOf(m_target));
    return m_result;
}

int syncFileSystem(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int e = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

WriteResult writeFileSafely(const QString &path, const QByteArray &data)
{
    SafeFileWriter w(path);
    w.write(data);
    return w.commit();
}

} // namespace kz
