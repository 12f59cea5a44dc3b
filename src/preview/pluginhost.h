#pragma once
// The plug-in host: reads a plug-in file once per change (by path, modification time and size)
// and answers the companion's plug-in operations from what it read.
#include "preview/ticket.h"
#include "preview/ticketformat.h"

#include <QDateTime>
#include <QHash>

#include <memory>

namespace kz::preview {

// Reads and parses a plug-in file. Only a regular file of at most 1 MiB is read; a file that
// grows past that while it is read is refused too.
ParseResult readPluginFile(const QString &path);

class PluginHost final : public TicketHost {
public:
    // The plug-in at path; nullptr (and the error, when asked) for one that is not valid.
    std::shared_ptr<const TicketPlugin> plugin(const QString &path, PluginError *error = nullptr);
    // How many times a file has been read, for the cache's tests.
    int reads() const { return m_reads; }

    qint32 KZ4_GetPlgInfo(const QString &path, PlgInfo &info) override;
    void KZ4_SetPlgComment(const QString &path, QString &box) override;
    void KZ4_SetCorpAddList(const QString &path, QStringList &list) override;
    qint32 KZ4_DrawSeiriken(QPainter &painter, const TicketRequest &request) override;

private:
    struct Cached {
        QDateTime modified;
        qint64 size = -1;
        std::shared_ptr<const TicketPlugin> plugin;
        PluginError error;
    };
    static constexpr int kMaxCached = 16;
    QHash<QString, Cached> m_cache;
    int m_reads = 0;
};

} // namespace kz::preview
