#include "gtfs/stopnames.h"

#include "gtfs/gtfscsv.h"
#include "gtfs/memory.h"

#include <QRegularExpression>
#include <QSet>

#include <unordered_map>

namespace kz::gtfs {
namespace {

// A names file holds a few dozen languages at most; a feed of more is not a real one.
constexpr int kMaxLanguages = 48;

QString fromRaw(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

QString StopTranslations::name(int stop, const QString &language) const
{
    if (stop < 0 || std::size_t(stop) >= names.size()) return {};
    const std::vector<QString> &n = names[std::size_t(stop)];
    const qsizetype l = languages.indexOf(language);
    return l >= 0 && std::size_t(l) < n.size() ? n[std::size_t(l)] : QString();
}

QString namesLanguage(const QString &feedTag)
{
    const QString tag = feedTag.trimmed();
    if (tag.isEmpty() || tag.size() > 35) return {};
    for (QChar c : tag)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') return {};
    QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    for (QString &p : parts) p = p.toLower();
    const QString language = parts[0];
    if (language == QLatin1String("ja")) {
        // Japanese and its kana are the board's own; in Latin letters it stands in for English.
        return parts.contains(QLatin1String("latn")) ? QStringLiteral("ja-Latn") : QString();
    }
    if (language == QLatin1String("zh")) {
        for (const char *traditional : {"hant", "tw", "hk", "mo"})
            if (parts.contains(QLatin1String(traditional))) return QStringLiteral("zh-Hant");
        return QStringLiteral("zh-Hans");
    }
    // One column a language: "en-US" and "en-GB" are both the board's "en".
    return language;
}

StopTranslations readStopTranslations(const FeedSource &source, const Feed &feed)
{
    StopTranslations out;
    out.names.resize(feed.stops.size());
    if (!source.has(QStringLiteral("translations.txt"))) return out;
    std::unordered_map<std::string, int> byId;
    QHash<QString, std::vector<int>> byName;
    for (std::size_t i = 0; i < feed.stops.size(); ++i) {
        byId.emplace(feed.stops[i].id.toStdString(), int(i));
        byName[feed.stops[i].name].push_back(int(i));
    }
    QHash<QString, int> tags; // feed tag -> place in out.languages, -1 for none
    const auto language = [&](std::string_view raw) {
        const QString feedTag = fromRaw(raw);
        auto it = tags.constFind(feedTag);
        if (it == tags.cend()) {
            const QString tag = namesLanguage(feedTag);
            qsizetype at = tag.isEmpty() ? -1 : out.languages.indexOf(tag);
            if (!tag.isEmpty() && at < 0 && out.languages.size() < kMaxLanguages) {
                out.languages.append(tag);
                at = out.languages.size() - 1;
            }
            it = tags.insert(feedTag, int(at));
        }
        return *it;
    };
    // The first translation of a stop in a language wins, a stop's own before one by its name.
    const auto put = [&](int stop, int lang, const QString &text, bool own) {
        if (lang < 0 || text.isEmpty()) return;
        std::vector<QString> &n = out.names[std::size_t(stop)];
        if (n.size() <= std::size_t(lang)) n.resize(std::size_t(lang) + 1);
        if (own || n[std::size_t(lang)].isEmpty()) n[std::size_t(lang)] = text;
    };
    qint64 rows = 0;
    const auto check = [&](const CsvTable &t) {
        if ((++rows & 0xFFFF) == 0) checkMemory(t.fileName(), t.line());
    };
    const auto device = source.open(QStringLiteral("translations.txt"));
    CsvTable t(*device, QStringLiteral("translations.txt"));
    if (t.column("trans_id") >= 0) {
        const int id = t.column("trans_id"), lang = t.column("lang"), text = t.column("translation");
        while (t.next()) {
            check(t);
            const int l = language(t.raw(lang));
            if (l < 0) continue;
            const QString tr = fromRaw(t.raw(text));
            for (int stop : byName.value(fromRaw(t.raw(id)))) put(stop, l, tr, false);
        }
    } else {
        const int table = t.column("table_name"), field = t.column("field_name"), lang = t.column("language");
        const int text = t.column("translation"), record = t.column("record_id"), value = t.column("field_value");
        // Languages a stop has by its own id, a bit each (the languages are at most 48).
        std::vector<quint64> ownSet(feed.stops.size(), 0);
        while (t.next()) {
            check(t);
            // Some feeds name the table with its file's name.
            if ((t.raw(table) != "stops" && t.raw(table) != "stops.txt") || t.raw(field) != "stop_name") continue;
            const int l = language(t.raw(lang));
            if (l < 0) continue;
            const QString tr = fromRaw(t.raw(text));
            if (!t.raw(record).empty()) {
                const auto it = byId.find(std::string(t.raw(record)));
                if (it == byId.end()) continue;
                quint64 &own = ownSet[std::size_t(it->second)];
                if (!(own & (quint64(1) << l))) put(it->second, l, tr, true);
                own |= quint64(1) << l;
            } else {
                for (int stop : byName.value(fromRaw(t.raw(value))))
                    if (!(ownSet[std::size_t(stop)] & (quint64(1) << l))) put(stop, l, tr, false);
            }
        }
    }
    return out;
}

} // namespace kz::gtfs
