#pragma once
// The one way the program writes a file: into a temporary beside it, every byte checked, synced,
// its size verified, then renamed over the old one. On any failure the old file stays as it was,
// the temporary is removed, and the message names the file and the system's reason in Japanese.
#include <QByteArray>
#include <QString>

namespace kz {

struct WriteResult {
    bool ok = true;
    int error = 0;     // errno of the failure (0 when ok)
    QString message;   // Japanese, names the file; empty when ok
    explicit operator bool() const { return ok; }
};

// Writes data as the whole new content of path.
WriteResult writeFileSafely(const QString &path, const QByteArray &data);

// The system's reason for errno e in Japanese (ENOSPC and EFBIG read as the disk being full).
QString systemReason(int e);

} // namespace kz
