/*
 * Compares the process's resident memory, read from Linux's /proc, with a ceiling that checkMemory
 * enforces by throwing. The ceiling is one process-wide atomic, so it can be changed from any
 * thread and the next check sees it.
 */
#include "gtfs/memory.h"

#include "gtfs/gtfscsv.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace kz::gtfs {
namespace {
std::atomic<qint64> g_ceiling{qint64(768) << 20};
}

qint64 memoryCeiling() { return g_ceiling.load(); }

void setMemoryCeiling(qint64 bytes) { g_ceiling.store(bytes); }

qint64 residentBytes()
{
    // The second figure of statm is the resident set in pages.
    std::FILE *f = std::fopen("/proc/self/statm", "re");
    if (!f) return 0;
    long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return got == 2 ? qint64(resident) * ::sysconf(_SC_PAGESIZE) : 0;
}

void checkMemory(const QString &file, qint64 line, qint64 extra)
{
    const qint64 ceiling = g_ceiling.load();
    if (ceiling <= 0) return;
    const qint64 used = residentBytes();
    // Reaching the ceiling exactly still passes. If the resident size could not be read it counts
    // as 0, and only extra is weighed.
    if (used + extra <= ceiling) return;
    throw FeedError{file, line, {},
                    QStringLiteral("フィードが大きすぎます。取り込みに使うメモリが上限の %1 MB を超えます。--date で絞っても"
                                   "読む量は変わらないため、フィードを分けてください。")
                        .arg(ceiling >> 20)};
}

} // namespace kz::gtfs
