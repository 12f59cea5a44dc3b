#pragma once
// A route's stop names in other languages: <route>names.csv in the fare data folder, UTF-8 or code
// page 932 (as a spreadsheet on Windows saves it), one stop a line: name, reading, then a name per
// language ("en", "zh-Hans", "zh-Hant", "ko" and any other the header names); blank where unknown.
// The first line is the header. Language tags are kept as written and compared without case.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kz::lcd {

// The languages a names file has columns for unless its header names more, in their order.
const QStringList &standardLanguages();

struct StopNameRow {
    QString name;    // as the fare data file holds it
    QString reading; // kana
    QHash<QString, QString> names; // language tag -> name
};

class StopNames {
public:
    static constexpr qint64 kMaxFileBytes = 4 << 20;
    static constexpr int kMaxColumns = 64;

    // The file's name for a route ("12names.csv").
    static QString fileName(const QString &route);

    enum class Encoding { Utf8, Cp932 };
    // The rows that could not be used: a quote left open, more fields than columns, a byte that is
    // no character. The others are used.
    struct Faults {
        int rows = 0;
        int firstLine = 0; // of the first such row
        QString firstWhy;
    };

    // Reads a names file's bytes, skipping (and counting in faults()) the rows that cannot be used.
    // False with *error only for a file too big to read.
    bool parse(const QByteArray &bytes, QString *error = nullptr);
    // Reads a file; a missing file is no error and leaves no names. False with *error (Japanese,
    // naming the file) when it cannot be read at all.
    bool load(const QString &path, QString *error = nullptr);
    // The text of a file's bytes: UTF-8 after a BOM; without one, code page 932 when most of its
    // lines that are not ASCII are not UTF-8 and fewer are faulty in code page 932, else UTF-8. A
    // byte that is no character becomes U+FFFD.
    static QString decode(const QByteArray &bytes, Encoding *encoding = nullptr);

    const Faults &faults() const { return m_faults; }
    Encoding encoding() const { return m_encoding; }
    // For the user, once: the file, its first faulty line and how many more; empty without faults.
    QString faultMessage(const QString &path) const;

    // The text of the file: the header, then the rows in order (fields quoted when they need it).
    QByteArray toCsv() const;

    void add(StopNameRow row); // a second row for a name already held is ignored
    // Columns for these languages too, after those there are (a file has every language of its
    // source, even where no stop of it has a name in one).
    void addLanguages(const QStringList &languages);
    const StopNameRow *find(const QString &name) const;
    QString reading(const QString &name) const;
    QString name(const QString &name, const QString &language) const; // language without case
    // The columns after the reading, in order: the standard ones, then the others.
    QStringList languages() const { return m_languages; }
    const std::vector<StopNameRow> &rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.empty(); }
    void clear();

private:
    Faults m_faults;
    Encoding m_encoding = Encoding::Utf8;
    QStringList m_languages = standardLanguages();
    std::vector<StopNameRow> m_rows;
    QHash<QString, int> m_index;
};

} // namespace kz::lcd
