#pragma once
// The import's ceiling on resident memory: a feed that would need more is refused with a message
// instead of growing until the system ends the program.
#include <QString>

namespace kz::gtfs {

// 768 MiB by default, which leaves the largest single step of the import room under 1 GB.
qint64 memoryCeiling();
// 0: no ceiling (the fuzzers, which measure memory their own way).
void setMemoryCeiling(qint64 bytes);

// The process's resident memory now, in bytes (0 when the system does not tell).
qint64 residentBytes();

// Throws FeedError naming file and line when resident memory plus what the next step is about to
// take (extra) passes the ceiling.
void checkMemory(const QString &file, qint64 line, qint64 extra = 0);

} // namespace kz::gtfs
