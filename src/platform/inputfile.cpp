/*
 * Opens a path for reading and reports what went wrong as a fault, an errno where one applies, and
 * a Japanese reason. openInputFile examines the descriptor it has just opened, then hands it to
 * the caller's QFile; readInputFile builds on that and applies a size limit both before and after
 * the read.
 */
#include "platform/inputfile.h"

#include "platform/safefile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kz {

QString InputResult::reason() const
{
    switch (fault) {
    case InputFault::None: return QString();
    case InputFault::Missing: return QStringLiteral("ファイルがありません");
    case InputFault::Folder: return QStringLiteral("フォルダです");
    case InputFault::NotAFile: return QStringLiteral("パイプかデバイスで、通常のファイルではありません");
    case InputFault::TooLarge: return QStringLiteral("大きすぎます（%1バイト）").arg(size);
    case InputFault::Unreadable:
    case InputFault::ReadError:
        // Permission refusals are worded here because systemReason describes EACCES and EPERM as
        // refused writes.
        switch (error) {
        case EACCES:
        case EPERM: return QStringLiteral("読み取りが許可されていません");
        case ELOOP: return QStringLiteral("シンボリックリンクをたどりきれません");
        case ENOTDIR: return QStringLiteral("途中にフォルダでないものがあります");
        case EIO: return QStringLiteral("入出力エラーです");
        default: return QStringLiteral("読めません（%1）").arg(systemReason(error));
        }
    }
    return QString();
}

InputResult openInputFile(const QString &path, QFile &file)
{
    InputResult r;
    // QFile refuses to open while already open, so a reused one is closed first.
    if (file.isOpen()) file.close();
    if (path.isEmpty()) {
        r.fault = InputFault::Missing;
        return r;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        r.error = errno;
        // A path through a plain file names nothing, as a missing one does.
        r.fault = r.error == ENOENT || r.error == ENOTDIR ? InputFault::Missing : r.error == EISDIR ? InputFault::Folder : InputFault::Unreadable;
        return r;
    }
    // The check is on the descriptor, not the path, so what is examined is what gets read even if
    // the name is replaced meanwhile. A read-only open of a folder succeeds, so folders are caught
    // here.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before the close, which may change errno.
        r.error = errno;
        r.fault = InputFault::Unreadable;
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.fault = S_ISDIR(st.st_mode) ? InputFault::Folder : InputFault::NotAFile;
        ::close(fd);
        return r;
    }
    // A regular file never blocks; the flag is dropped so that Qt reads it as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.size = st.st_size;
    // On success the QFile owns the descriptor and closes it; on failure it must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.error = EIO;
        r.fault = InputFault::Unreadable;
    }
    return r;
}

InputResult readInputFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    // Cleared first, so that a failure leaves the caller an empty array.
    bytes->clear();
    QFile file;
    InputResult r = openInputFile(path, file);
    if (!r.ok()) return r;
    if (r.size > maxBytes) {
        r.fault = InputFault::TooLarge;
        return r;
    }
    // The size may change under the read: at most one byte past the limit is read to tell.
    QByteArray got = file.read(std::min(maxBytes, r.size) + 1);
    if (file.error() != QFileDevice::NoError) {
        r.fault = InputFault::ReadError;
        r.error = EIO;
        return r;
    }
    // Catches growth since the open: with size and maxBytes both 100, up to 101 bytes are
    // requested, and getting 101 means too large.
    if (got.size() > maxBytes) {
        r.size = got.size();
        r.fault = InputFault::TooLarge;
        return r;
    }
    *bytes = std::move(got);
    return r;
}

} // namespace kz
