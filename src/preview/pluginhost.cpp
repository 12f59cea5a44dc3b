/*
 * Finds the parsed plug-in behind a path and answers the ticket operations from it. Each operation
 * goes through plugin(), which compares the file's present time and size with the cached entry and
 * calls readPluginFile() when they differ. Failures are cached like successes, so a broken file is
 * not read again until it changes. The cache and the read counter are changed without a lock, so
 * calls on one host must not overlap.
 */
#include "preview/pluginhost.h"

#include "platform/safefile.h"
#include "platform/inputfile.h"
#include "preview/ticketpainter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kz::preview {

namespace {

QString readReason(int e)
{
    switch (e) {
    case EACCES:
    case EPERM: return QStringLiteral("読む権限がありません");
    case ENOENT: return QStringLiteral("ファイルがありません");
    case EISDIR: return QStringLiteral("フォルダです");
    default: return systemReason(e);
    }
}

} // namespace

ParseResult readPluginFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() is false for folders, pipes and devices, which must not be opened (a pipe blocks).
    if (path.isEmpty() || !info.exists()) return PluginError{0, {}, QStringLiteral("ファイルがありません")};
    if (!info.isFile()) return PluginError{0, {}, QStringLiteral("通常のファイルではありません（フォルダ、パイプ、デバイスなど）")};
    if (info.size() > kMaxPluginBytes) return PluginError{0, {}, QStringLiteral("1 MiB を超えています")};
    // Opened without blocking, and checked again once open: a pipe put in its place meanwhile is
    // refused rather than waited on.
    QByteArray bytes;
    const InputResult read = readInputFile(path, kMaxPluginBytes, &bytes);
    switch (read.fault) {
    case InputFault::None: return parsePlugin(bytes);
    case InputFault::Missing: return PluginError{0, {}, QStringLiteral("ファイルがありません")};
    case InputFault::TooLarge: return PluginError{0, {}, QStringLiteral("1 MiB を超えています")};
    case InputFault::Folder:
    case InputFault::NotAFile: return PluginError{0, {}, QStringLiteral("通常のファイルではありません（フォルダ、パイプ、デバイスなど）")};
    case InputFault::Unreadable: return PluginError{0, {}, QStringLiteral("読めません: ") + readReason(read.error)};
    // A failed read leaves the switch and is reported as EIO, whatever read.error holds.
    case InputFault::ReadError: break;
    }
    return PluginError{0, {}, QStringLiteral("読めません: ") + readReason(EIO)};
}

std::shared_ptr<const TicketPlugin> PluginHost::plugin(const QString &path, PluginError *error)
{
    if (path.isEmpty()) {
        if (error) *error = PluginError{0, {}, QStringLiteral("プラグインが指定されていません")};
        return nullptr;
    }
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    auto it = m_cache.find(key);
    // A missing file is stored with a null time and size -1, so it matches again while it stays
    // missing; once it appears, its size differs and it is read.
    if (it == m_cache.end() || it->modified != modified || it->size != size) {
        // The seventeenth path empties the whole cache. Callers still holding a plug-in keep it
        // alive through their shared pointer.
        if (it == m_cache.end() && m_cache.size() >= kMaxCached) m_cache.clear();
        // The time and size were taken before the read: if the file changes during it, the next
        // call sees a difference and reads again.
        Cached entry{modified, size, nullptr, {}};
        ++m_reads;
        ParseResult result = readPluginFile(path);
        if (auto *p = std::get_if<TicketPlugin>(&result))
            entry.plugin = std::make_shared<const TicketPlugin>(std::move(*p));
        else
            entry.error = std::get<PluginError>(result);
        it = m_cache.insert(key, std::move(entry));
    }
    // Written on success too, which clears an error left from an earlier call.
    if (error) *error = it->error;
    return it->plugin;
}

qint32 PluginHost::KZ4_GetPlgInfo(const QString &path, PlgInfo &info)
{
    const auto p = plugin(path);
    if (!p) return 0;
    info = p->info;
    return 1;
}

void PluginHost::KZ4_SetPlgComment(const QString &path, QString &box)
{
    const auto p = plugin(path);
    box = p ? p->comment : QString();
}

void PluginHost::KZ4_SetCorpAddList(const QString &path, QStringList &list)
{
    if (const auto p = plugin(path)) list << p->companies;
}

qint32 PluginHost::KZ4_DrawSeiriken(QPainter &painter, const TicketRequest &request)
{
    const auto p = plugin(request.plugin);
    if (!p) return 0;
    drawTicket(painter, *p, request);
    return 1;
}

} // namespace kz::preview
