#pragma once
// The one way the program opens a file to read: without blocking (a FIFO put where a file was
// expected would hold the open for ever), then checked to be a regular file once open, so that
// pipes, devices and sockets are refused with a reason instead of waited on or read without end.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kz {

enum class InputFault {
    None,
    Missing,    // nothing of that name (or no name)
    Folder,     // a folder
    NotAFile,   // a FIFO, a device, a socket
    Unreadable, // the system refused the open (permissions, a link loop, ...)
    ReadError,  // opened, but a read failed
    TooLarge,   // longer than the reader takes
};

struct InputResult {
    InputFault fault = InputFault::None;
    int error = 0;      // errno of an open or read that failed
    qint64 size = 0;    // the file's size once open
    bool ok() const { return fault == InputFault::None; }
    // Japanese, without the file's name: 「フォルダです」, 「読み取りが許可されていません」, ...
    QString reason() const;
};

// Opens path into file (read-only, never created, never blocking; the file's own position at 0).
InputResult openInputFile(const QString &path, QFile &file);

// The whole file when it holds at most maxBytes; otherwise TooLarge and no bytes (size says how
// long it is). Reads no more than maxBytes + 1 bytes whatever the file claims.
InputResult readInputFile(const QString &path, qint64 maxBytes, QByteArray *bytes);

} // namespace kz
