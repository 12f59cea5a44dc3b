#pragma once
// Where a feed's tables come from: a folder or a zip archive. Tables are looked up by their own
// names only; no name read from an archive is ever used as a path.
#include <QIODevice>
#include <QString>

#include <memory>

namespace kz::gtfs {

class FeedSource {
public:
    virtual ~FeedSource() = default;
    virtual bool has(const QString &table) const = 0;
    // Size in bytes (uncompressed), for progress.
    virtual qint64 size(const QString &table) const = 0;
    // An open stream of the table; throws FeedError when it cannot be opened.
    virtual std::unique_ptr<QIODevice> open(const QString &table) const = 0;
};

// A feed folder or a zip file (by its content, not its name). Throws FeedError when the path is
// neither or the archive cannot be read.
std::unique_ptr<FeedSource> openFeed(const QString &path);

} // namespace kz::gtfs
