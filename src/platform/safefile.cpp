#include "platform/safefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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
    default: return QStringLiteral("システムエラー %1 です").arg(e);
    }
}

namespace {

WriteResult failure(const QString &path, int e)
{
    return {false, e, QStringLiteral("%1 に書き込めません: %2。元のファイルはそのままです。")
                          .arg(QFileInfo(path).absoluteFilePath(), systemReason(e))};
}

} // namespace

WriteResult writeFileSafely(const QString &path, const QByteArray &data)
{
    // A file-size limit must be an error to report, not a signal that ends the program.
    static const bool ignoringXfsz = [] { return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)ignoringXfsz;

    const QByteArray target = QFile::encodeName(path);
    QByteArray tmpl = target + ".kazami-tmp-XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return failure(path, errno);
    auto fail = [&](int e) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return failure(path, e);
    };
    // Keep the old file's permissions; a new file gets the usual 0666 less the umask.
    struct stat old {};
    mode_t mode;
    if (::stat(target.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return fail(errno);

    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) return fail(ENOSPC);
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0) return fail(errno);
    struct stat written {};
    if (::fstat(fd, &written) != 0) return fail(errno);
    if (written.st_size != data.size()) return fail(ENOSPC);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmpl.constData());
        return failure(path, e);
    }
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(tmpl.constData());
        return failure(path, e);
    }
    return {};
}

} // namespace kz
