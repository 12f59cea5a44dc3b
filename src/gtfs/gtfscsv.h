#pragma once
// One table of a feed, read a record at a time: the feed's stop times run to millions of rows, so
// nothing but the current record is held.
#include <QIODevice>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kz::gtfs {

// Where a feed went wrong: file, line (0: the file as a whole), field (empty: the whole row).
struct FeedError {
    QString file;
    qint64 line = 0;
    QString field;
    QString message;

    QString toString() const; // "stop_times.txt:12:stop_sequence: ..."
};

class CsvTable {
public:
    // Called with the bytes read so far, now and then.
    using Progress = std::function<void(qint64 done)>;

    // Reads the header at once. Throws FeedError for an empty file or a header that does not parse.
    CsvTable(QIODevice &in, const QString &fileName, Progress progress = {});

    const QString &fileName() const { return m_file; }
    // Column index of a header name, -1 when the file has no such column.
    int column(std::string_view name) const;
    // Same, but a missing column is an error.
    int require(std::string_view name) const;

    // The table's own bounds: records after the header and bytes, checked as they are read (the
    // whole-file byte cap holds always). A table of the feed gets its own from its name.
    void setLimits(qint64 maxRecords, qint64 maxBytes);

    // The next record; false at the end. Empty lines are skipped. Throws FeedError.
    bool next();
    // Physical line the current record starts on (the header is line 1).
    qint64 line() const { return m_recordLine; }
    // A field of the current record with blanks around it removed; empty for a column the row lacks
    // or the file does not have (index -1).
    std::string_view raw(int col) const;
    // The field as text; bytes that are not UTF-8 are an error.
    QString text(int col) const;
    // A field that must not be empty.
    std::string_view requireRaw(int col) const;
    // A whole number 0..max.
    qint64 number(int col, qint64 max) const;

    [[noreturn]] void fail(int col, const QString &message) const;

    static constexpr qint64 kMaxRecordBytes = 1 << 20;
    static constexpr int kMaxFields = 1000;
    static constexpr qint64 kMaxFileBytes = qint64(4) << 30;

private:
    int get();
    int peek();
    bool fill();
    bool readRecord();
    QString columnName(int col) const;

    QIODevice &m_in;
    QString m_file;
    Progress m_progress;
    std::vector<char> m_buf;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    qint64 m_consumed = 0;
    qint64 m_records = 0;
    qint64 m_maxRecords = -1;
    qint64 m_maxBytes = kMaxFileBytes;
    qint64 m_lastReport = 0;
    bool m_eof = false;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
    std::vector<std::string> m_header;
    std::vector<std::string> m_fields;
    int m_count = 0;
};

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes);

} // namespace kz::gtfs
