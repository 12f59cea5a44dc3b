#include "platform/standardoutput.h"

#include "platform/safefile.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace kz {

StandardOutput::StandardOutput(int fd) : m_fd(fd)
{
    // A file-size limit must fail the write, not end the program; a handler someone else installed
    // is left alone. A closed pipe's signal is Qt's and the shell's usual end, left as it is.
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StandardOutput::writeData(const char *data, qint64 size)
{
    if (m_error || m_finished) return -1;
    qint64 left = size;
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return -1;
        }
        if (n == 0) {
            m_error = ENOSPC;
            return -1;
        }
        data += n;
        left -= n;
        m_written += n;
    }
    return size;
}

QString StandardOutput::finish()
{
    if (!m_finished) {
        m_finished = true;
        // Only what was written can fail at the close; an unused closed descriptor is no fault.
        if (m_written > 0 && ::close(m_fd) != 0 && errno != EINTR && !m_error) m_error = errno;
        QIODevice::close();
    }
    if (!m_error) return QString();
    return QStringLiteral("標準出力に書き込めません（%1）。出力は途中までです。").arg(systemReason(m_error));
}

int finishStandardOutput(const char *program, StandardOutput &out, QIODevice &err, int status)
{
    const QString message = out.finish();
    if (message.isEmpty()) return status;
    err.write(QStringLiteral("%1: %2\n").arg(QString::fromUtf8(program), message).toUtf8());
    return status == 0 ? 1 : status;
}

} // namespace kz
