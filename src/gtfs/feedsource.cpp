#include "gtfs/feedsource.h"

#include "gtfs/gtfscsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zip.h>

namespace kz::gtfs {
namespace {

class FolderSource : public FeedSource {
public:
    explicit FolderSource(const QString &dir) : m_dir(dir) {}
    bool has(const QString &table) const override { return QFileInfo(m_dir.filePath(table)).isFile(); }
    qint64 size(const QString &table) const override { return QFileInfo(m_dir.filePath(table)).size(); }
    std::unique_ptr<QIODevice> open(const QString &table) const override
    {
        auto f = std::make_unique<QFile>(m_dir.filePath(table));
        if (!f->open(QIODevice::ReadOnly))
            throw FeedError{table, 0, {}, QStringLiteral("開けません（%1）。").arg(f->errorString())};
        return f;
    }

private:
    QDir m_dir;
};

// One entry of an archive, read as it is inflated.
class ZipEntryDevice : public QIODevice {
public:
    // Takes ownership of the handle, closed in the destructor. The base class's open only marks
    // the device readable; without it QIODevice::read would refuse before reaching readData.
    explicit ZipEntryDevice(zip_file_t *file) : m_file(file) { QIODevice::open(QIODevice::ReadOnly); }
    ~ZipEntryDevice() override { zip_fclose(m_file); }
    // Inflated data comes front to back, so CsvTable does not ask this device for its size when it
    // chooses a buffer.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(max));
        // The text is set here because CsvTable::fill puts errorString() into its FeedError when a
        // read returns a negative count.
        if (n < 0) setErrorString(QString::fromUtf8(zip_file_strerror(m_file)));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
};

class ZipSource : public FeedSource {
public:
    explicit ZipSource(const QString &path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, err);
            // Copied into a QString before zip_error_fini releases the error's own storage.
            const QString why = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            throw FeedError{QFileInfo(path).fileName(), 0, {}, QStringLiteral("zip として読めません（%1）。").arg(why)};
        }
        // Tables at the top, or all in one folder as some publishers pack them. Only the part after
        // the last "/" is compared with the names we know.
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        QHash<QString, zip_uint64_t> top;
        QHash<QString, QList<zip_uint64_t>> nested;
        for (zip_int64_t i = 0; i < n; ++i) {
            const char *raw = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (!raw) continue;
            const QString name = QString::fromUtf8(raw);
            if (name.endsWith(QLatin1Char('/'))) continue;
            const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
            if (slash < 0) top.insert(name, zip_uint64_t(i));
            else nested[name.mid(slash + 1)].append(zip_uint64_t(i));
        }
        m_entries = top;
        // Nested entries count only when no file lies at the top. "feed/stops.txt" is then found
        // as "stops.txt", but with both "a/stops.txt" and "b/stops.txt" the choice would be
        // arbitrary, so neither is indexed.
        if (top.isEmpty())
            for (auto it = nested.cbegin(); it != nested.cend(); ++it)
                if (it.value().size() == 1) m_entries.insert(it.key(), it.value().first());
    }
    ~ZipSource() override { zip_discard(m_zip); }

    bool has(const QString &table) const override { return m_entries.contains(table); }
    qint64 size(const QString &table) const override
    {
        zip_stat_t st;
        // An unknown size is reported as 0 rather than thrown.
        if (!m_entries.contains(table) || zip_stat_index(m_zip, m_entries.value(table), 0, &st) != 0) return 0;
        return (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    }
    std::unique_ptr<QIODevice> open(const QString &table) const override
    {
        zip_file_t *f = m_entries.contains(table) ? zip_fopen_index(m_zip, m_entries.value(table), 0) : nullptr;
        if (!f) throw FeedError{table, 0, {}, QStringLiteral("zip の中のファイルを開けません（%1）。").arg(QString::fromUtf8(zip_strerror(m_zip)))};
        return std::make_unique<ZipEntryDevice>(f);
    }

private:
    zip_t *m_zip = nullptr;
    QHash<QString, zip_uint64_t> m_entries;
};

} // namespace

std::unique_ptr<FeedSource> openFeed(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) return std::make_unique<FolderSource>(path);
    if (!info.exists()) throw FeedError{path, 0, {}, QStringLiteral("フィードが見つかりません。")};
    // Whatever exists and is no folder is tried as an archive, whatever its extension; the
    // constructor throws if libzip cannot open it.
    return std::make_unique<ZipSource>(path);
}

} // namespace kz::gtfs
