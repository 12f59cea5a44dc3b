#pragma once
// A route's stop names in other languages: <route>names.csv in the fare data folder, UTF-8, one
// stop a line: name, reading, then a name per language ("en", "zh-Hans", "zh-Hant", "ko" and any
// other the header names); blank where unknown. The first line is the header.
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

    // Reads a names file's bytes. False with *error (Japanese, with the line) for a file that is not
    // UTF-8 text of this layout; rows already read are dropped then, so nothing half read is shown.
    bool parse(const QByteArray &bytes, QString *error = nullptr);
    // Reads a file; a missing file is no error and leaves no names.
    bool load(const QString &path, QString *error = nullptr);

    // The text of the file: the header, then the rows in order (fields quoted when they need it).
    QByteArray toCsv() const;

    void add(StopNameRow row); // a second row for a name already held is ignored
    // Columns for these languages too, after those there are (a file has every language of its
    // source, even where no stop of it has a name in one).
    void addLanguages(const QStringList &languages);
    const StopNameRow *find(const QString &name) const;
    QString reading(const QString &name) const;
    QString name(const QString &name, const QString &language) const;
    // The columns after the reading, in order: the standard ones, then the others.
    QStringList languages() const { return m_languages; }
    const std::vector<StopNameRow> &rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.empty(); }
    void clear();

private:
    QStringList m_languages = standardLanguages();
    std::vector<StopNameRow> m_rows;
    QHash<QString, int> m_index;
};

} // namespace kz::lcd
