#pragma once
// The stops' names in the feed's other languages, from translations.txt (both of its forms), for
// the board's names files: every language the feed has but Japanese and its reading.
#include "gtfs/feed.h"
#include "gtfs/feedsource.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kz::gtfs {

struct StopTranslations {
    QStringList languages; // as the names file writes them, in the order the feed first has them
    // By stop (Feed::stops), then by language (its place in languages); empty where none. A list
    // rather than a hash a stop: a feed may have a million stops.
    std::vector<std::vector<QString>> names;

    QString name(int stop, const QString &language) const;
};

// The names file's tag for a feed's language: its language alone ("EN-us" and "en_GB" are "en"),
// but "zh-CN" and "zh" are "zh-Hans", "zh-TW", "zh-HK" and "zh-Hant" are "zh-Hant", and Japanese in
// Latin letters is "ja-Latn"; empty for Japanese ("ja", "ja-Hrkt", "ja-Jpan") and for what is no
// language tag.
QString namesLanguage(const QString &feedTag);

// Reads translations.txt again, the stop names alone (the feed reader has checked the table).
// No table: no translations.
StopTranslations readStopTranslations(const FeedSource &source, const Feed &feed);

} // namespace kz::gtfs
