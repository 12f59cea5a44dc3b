#pragma once
// Standard output for the command-line tools, every write checked: a full disk, a file-size limit
// (its signal ignored, so that the write fails instead of ending the program), a closed pipe or a
// closed descriptor is remembered, and finish() says so. Unbuffered: each write goes out at once,
// as the waiting commands' lines must.
#include <QIODevice>
#include <QString>

namespace kz {

class StandardOutput : public QIODevice {
public:
    explicit StandardOutput(int fd = 1);
    bool isSequential() const override { return true; }

    // Closes the descriptor (a network file's last error comes with it); the message of the first
    // failure, naming where the output went, or empty when every byte was written.
    QString finish();
    bool failed() const { return m_error != 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_fd;
    int m_error = 0;
    qint64 m_written = 0;
    bool m_finished = false;
};

// A tool's end: when its output failed, the message on standard error and status 1 in place of a
// success (a failure's own status stands).
int finishStandardOutput(const char *program, StandardOutput &out, QIODevice &err, int status);

} // namespace kz
