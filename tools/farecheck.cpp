// Checking a .hy3 file the way the program reads it.
#include "faretool.h"

#include "fare/farefile.h"
#include "platform/cp932.h"
#include "platform/inputfile.h"
#include "platform/kzerror.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace kz::faretool {

// A file that could not be opened counts as an error even without findings; warnings alone do not.
bool Hy3Report::hasErrors() const
{
    if (!opened) return true;
    for (const Finding &f : findings)
        if (f.severity == Finding::Error) return true;
    return false;
}

// Differs from hasErrors(): an error found after all records were read does not count here. A file
// with a single stop has an error, yet its records are complete.
bool Hy3Report::recordsComplete() const
{
    if (!opened || records.empty()) return false;
    for (const Finding &f : findings)
        if (f.severity == Finding::Error && !f.recordsRead) return false;
    return true;
}

namespace {

// Where each record's name lies in the raw bytes, and how many bytes follow the last record.
struct RawLayout {
    // names[0] belongs to record 1. The trailing count means something only when complete is set.
    QList<QByteArray> names;
    qsizetype trailing = 0;
    bool complete = false;
};

// Walks the layout without decoding: a 2-byte count, then for each record a 2-byte name length,
// the name, a 2-byte ticket number and kColumns 2-byte values. If the bytes run out, complete
// stays false and the names found so far are returned.
RawLayout scanRaw(const QByteArray &all, int count, qint64 fileSize)
{
    RawLayout raw;
    qsizetype pos = 2;
    for (int e = 1; e <= count; ++e) {
        if (all.size() - pos < 2) return raw;
        const quint16 len = qFromLittleEndian<quint16>(all.constData() + pos);
        pos += 2;
        // The length comes from the file, so the rest of the record is checked against the bytes
        // left before anything is taken.
        if (all.size() - pos < qsizetype(len) + 2 + 2 * FareRecord::kColumns) return raw;
        raw.names.append(all.mid(pos, len));
        pos += len + 2 + 2 * FareRecord::kColumns;
    }
    raw.complete = true;
    // The file size is used because the buffer may stop at kLongestRead. In a 5000-byte file whose
    // last record ends at 4990, 10 bytes are left over.
    raw.trailing = std::max<qint64>(fileSize, all.size()) - pos;
    return raw;
}

} // namespace

// Makes control characters visible in messages, one for one: a tab (0x09) becomes U+2409.
QString visible(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode()); // the control pictures
        else if (c.unicode() == 0x7F) c = QChar(0x2421);
    }
    return out;
}

namespace {

QString openFailure(const KzError &e, const QString &path)
{
    switch (e.number()) {
    case err::FileNotFound: return QStringLiteral("ファイルが見つかりません。");
    case err::PathFileAccess: {
        // The board's reader says only that it could not open; the opener says why (a folder, a pipe
        // or a device, no permission), without waiting on a pipe.
        QFile f;
        // This second opening only looks for a reason; if it succeeds, the plain message is given.
        const InputResult why = openInputFile(path, f);
        return why.ok() ? QStringLiteral("ファイルを開けません。")
                        : QStringLiteral("ファイルを開けません（%1）。").arg(why.reason());
    }
    default: return e.description();
    }
}

} // namespace

// Reads the file twice: through the board's own reader for the values and errors the board would
// get, and as raw bytes for what that reader does not report. Findings are gathered rather than
// thrown, and a KzError from opening or loading ends the inspection with what is known so far.
Hy3Report inspectHy3(const QString &path)
{
    Hy3Report report;
    FareTable table;
    RouteState state;
    FareFileReader reader(table, state);
    auto add = [&report](Finding::Severity s, bool recordsRead, const QString &message) {
        report.findings.append({s, recordsRead, message});
    };

    try {
        reader.open(path);
    } catch (const KzError &e) {
        add(Finding::Error, false, openFailure(e, path));
        return report;
    }
    report.opened = true;
    // open() has already filled in the record count, so it can be judged before any record is
    // loaded.
    report.count = state.RecordCount;
    const int count = report.count;

    // The records' own bytes, read no further than the longest file the board reads (302 records of
    // the longest name: the 302nd is where it stops); the rest is known by its length alone.
    constexpr qint64 kLongestRead = 2 + qint64(kMaxStops + 1) * (2 + 65535 + 2 + 2 * FareRecord::kColumns);
    QByteArray all;
    qint64 fileSize = 0;
    {
        QFile raw;
        const InputResult opened = openInputFile(path, raw);
        // If this opening fails the buffer stays empty, scanRaw() reports an incomplete layout,
        // and the checks on raw bytes are left out.
        if (opened.ok()) {
            fileSize = opened.size;
            all = raw.read(std::min(kLongestRead, opened.size));
        }
    }

    if (count <= 0) {
        reader.close();
        // Tested before the zero count, because a file too short to hold a count also shows up as
        // 0.
        if (all.size() < 2)
            add(Finding::Error, false,
                QStringLiteral("ファイルが短すぎて停留所数がありません（%1バイト）。カザミは停留所数を0として扱い、"
                               "この系統を設定できません。")
                    .arg(all.size()));
        else if (count == 0)
            add(Finding::Error, false, QStringLiteral("停留所数が0です。カザミはこの系統を設定できません。"));
        else
            add(Finding::Error, false,
                QStringLiteral("停留所数が負の値（%1）です。カザミはこの系統を設定できません。").arg(count));
        return report;
    }

    // No return here: loading goes on, so that the records that fit can still be shown.
    if (count > kMaxStops) {
        add(Finding::Error, false,
            QStringLiteral("停留所数が%1件です。カザミが読み込めるのは%2件までで、%3件目で読み込みが止まります。")
                .arg(count)
                .arg(kMaxStops)
                .arg(kMaxStops + 1));
    }
    try {
        reader.load();
    } catch (const KzError &e) {
        // Past 301 records the reader stops with the index error, which is reported above already.
        if (count > kMaxStops && e.number() == err::IndexOutOfRange) {
            // The records up to the limit were filled before the reader stopped, so they are kept.
            // The error added above has recordsRead false, which keeps recordsComplete() false.
            // After other load errors no records are reported.
            for (int n = 1; n <= kMaxStops; ++n) report.records.push_back(table.record(n));
        } else {
            add(Finding::Error, false, e.description());
        }
        return report;
    }
    for (int n = 1; n <= count; ++n) report.records.push_back(table.record(n));

    if (count == 1) {
        // recordsRead is true here: the single record is intact, and only the board's use of it
        // fails.
        add(Finding::Error, true,
            QStringLiteral("停留所が1件だけです。区間は停留所数より小さくなければならないため、"
                           "カザミはこの系統を設定できません。"));
    }

    const RawLayout raw = scanRaw(all, count, fileSize);
    const QList<int> &bad = reader.badNames();
    for (int e : bad) {
        // Record numbers start at 1 and the vector at 0, hence e - 1.
        const QString &shown = report.records[size_t(e - 1)].StopName;
        add(Finding::Warning, true,
            QStringLiteral("%1件目の停留所名に、コードページ932として読めないバイトがあります。%2")
                .arg(e)
                .arg(shown.isEmpty() ? QStringLiteral("カザミはこの停留所名を何も表示しません。")
                                     : QStringLiteral("カザミは「%1」までしか表示しません。").arg(visible(shown))));
    }
    // A complete layout holds exactly one raw name for each record, which the indexing below
    // relies on.
    if (raw.complete) {
        for (int e = 1; e <= count; ++e) {
            // These names have their warning already, and their decoded text is cut short, so
            // comparing it would always differ.
            if (bad.contains(e)) continue;
            const QString &name = report.records[size_t(e - 1)].StopName;
            // Encoding the decoded name again shows whether a trip through CSV keeps its bytes. In
            // code page 932, ED 40 and FA 5C both stand for 纊, and encoding can give back only one
            // of them.
            if (cp932::encode(name) != raw.names.at(e - 1)) {
                add(Finding::Warning, true,
                    QStringLiteral("%1件目の停留所名「%2」には、同じ文字を表す別の符号（NEC選定IBM拡張文字など）が"
                                   "使われています。CSVから作り直すと符号が変わります。")
                        .arg(e)
                        .arg(visible(name)));
            }
        }
        // Left-over bytes do not stop the board from reading, so this is only a warning; they may
        // mean that the count is too low.
        if (raw.trailing > 0) {
            add(Finding::Warning, true,
                QStringLiteral("%1件目のあとに、カザミが読まない余分なデータが%2バイトあります。"
                               "停留所数（%1）が正しいか確かめてください。")
                    .arg(count)
                    .arg(raw.trailing));
        }
    }
    return report;
}

} // namespace kz::faretool
