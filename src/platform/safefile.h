#pragma once
// The one way the program writes a file: into a temporary beside it, every byte checked, synced,
// its size verified, then renamed over the old one. On any failure the old file stays as it was,
// the temporary is removed, and the message names the file and the system's reason in Japanese.
//
// A FIFO or a character device at the path is written as a stream (never replaced by a file; a
// FIFO nobody reads is refused rather than waited on); a block device, a socket or a loop of
// symbolic links is refused.
//
// Temporaries are named "<name>.kazami-tmp-XXXXXX" and held under a lock while they are written:
// one left by a killed process (its lock gone with it) is removed at the next save of that file,
// while another copy of the program writing the same file keeps its own.
#include <QByteArray>
#include <QString>

namespace kz {

struct WriteResult {
    bool ok = true;
    int error = 0;     // errno of the failure (0 when ok)
    QString message;   // Japanese, names the file; empty when ok
    explicit operator bool() const { return ok; }
};

// A file written in parts, replaced only by commit(). Destroyed without a commit, it leaves the
// old file as it was and no temporary.
class SafeFileWriter {
public:
    enum Mode {
        Replace,
        // The folder is the caller's own and new, published only once all its files are written and
        // the caller has synced them at once (syncFileSystem): the file is made under its own name
        // (no temporary, no leftovers to look for) and not synced alone.
        InFreshFolder,
    };
    explicit SafeFileWriter(const QString &path, Mode mode = Replace);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // False once anything failed; the first failure is what commit() reports.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    // Syncs, verifies the size and renames the temporary over the file.
    WriteResult commit();
    bool failed() const { return !m_result.ok; }

private:
    void fail(int e, bool inFolder = false); // inFolder: no new file could be made beside it
    void discard();
    void openStream();
    void failNotAFile();

    QString m_path;        // as the caller named it, for messages
    QByteArray m_target;   // the file replaced (a symbolic link's target)
    QByteArray m_temp;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_existed = false;
    bool m_stream = false; // a FIFO or a character device, written in place
    Mode m_mode = Replace;
    WriteResult m_result;
};

// Writes data as the whole new content of path.
WriteResult writeFileSafely(const QString &path, const QByteArray &data);

// Syncs the file system that holds path (every file written in it so far); errno on failure, else 0.
int syncFileSystem(const QString &path);

// The system's reason for errno e in Japanese (ENOSPC and EFBIG read as the disk being full).
QString systemReason(int e);

// The suffix that marks the program's temporaries ("<name>" + kTempMark + six characters).
inline constexpr char kTempMark[] = ".kazami-tmp-";

} // namespace kz
