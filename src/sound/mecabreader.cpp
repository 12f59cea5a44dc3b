#include "sound/mecabreader.h"

#include "sound/libraries.h"
#include "sound/readingrules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>
#include <vector>

namespace kz::sound {

struct MecabReader::Impl {
    mecab_t *mecab = nullptr;
    QByteArray args;      // MeCab's arguments, for a tagger made on first use
    QByteArray plainArgs; // the same without the bus dictionary, should that fail to open
    bool failed = false;
    ~Impl()
    {
        if (mecab) lib::mecab().mecab_destroy(mecab);
    }
};

namespace {

// The head of a compiled MeCab dictionary: magic (the file's size, masked), version, type (0 system,
// 1 user), the word count, the left and right context counts, then the sizes of its parts.
struct DictionaryHead {
    quint32 magic, version, type, words, left, right;
};

std::optional<DictionaryHead> headOf(const QString &file, qint64 *size)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray b = f.read(24);
    if (b.size() != 24) return std::nullopt;
    *size = f.size();
    quint32 v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = quint32(quint8(b[4 * i])) | quint32(quint8(b[4 * i + 1])) << 8 | quint32(quint8(b[4 * i + 2])) << 16
             | quint32(quint8(b[4 * i + 3])) << 24;
    return DictionaryHead{v[0], v[1], v[2], v[3], v[4], v[5]};
}

} // namespace

bool MecabReader::fitsSystemDictionary(const QString &userDictionary, const QString &systemDictionary)
{
    // MeCab checks no more than this either, and a dictionary it refuses costs it memory it never
    // gives back: one that is cut, of another version or made for another system dictionary (its
    // context counts differ) is turned away here.
    constexpr quint32 kMagic = 0xef718f77u;
    constexpr quint32 kVersion = 102;
    qint64 userSize = 0, systemSize = 0;
    const auto user = headOf(userDictionary, &userSize);
    const auto system = headOf(systemDictionary, &systemSize);
    if (!user || !system) return false;
    return (user->magic ^ kMagic) == quint32(userSize) && user->version == kVersion && user->type == 1 && user->words > 0
        && user->left == system->left && user->right == system->right;
}

std::unique_ptr<MecabReader> MecabReader::create(QString *error)
{
    std::unique_ptr<MecabReader> r(new MecabReader);
    r->d = std::make_unique<Impl>();
    const QString dir = readingDictionary();
    // Debian's UTF-8 IPA dictionary, found by its path: MeCab and the tagger (and the ~25 MB of
    // dictionary it touches) are opened when the first line is read, not while the program starts.
    if (!dir.isEmpty()) {
        r->d->plainArgs = QByteArray("-d ") + QFile::encodeName(dir);
        const QString bus = busDictionary();
        const bool usable = !bus.isEmpty() && fitsSystemDictionary(bus, dir + QStringLiteral("/sys.dic"));
        r->d->args = usable ? r->d->plainArgs + " -u " + QFile::encodeName(bus) : r->d->plainArgs;
        return r;
    }
    // Else what mecabrc names.
    if (!lib::mecab().ok) {
        if (error) *error = QStringLiteral("MeCab を使えません: libmecab を開けません");
        return nullptr;
    }
    // A dictionary that mecabrc names is opened now and checked for its encoding.
    r->d->mecab = lib::mecab().mecab_new2("");
    if (!r->d->mecab) {
        if (error)
            *error = QStringLiteral("MeCab を使えません: %1").arg(QString::fromLocal8Bit(lib::mecab().mecab_strerror(nullptr)));
        return nullptr;
    }
    // A dictionary of another encoding would give junk: the reading of a known word tells.
    const QString probe = r->pronounce(QStringLiteral("東京"), reading::Style::Spoken);
    if (probe != QStringLiteral("トーキョー")) {
        if (error) *error = QStringLiteral("MeCab の辞書が UTF-8 の IPA 辞書ではありません");
        return nullptr;
    }
    return r;
}

MecabReader::~MecabReader() = default;

QString MecabReader::debianDictionary()
{
    for (const char *dir : {"/var/lib/mecab/dic/ipadic-utf8", "/usr/lib/x86_64-linux-gnu/mecab/dic/ipadic-utf8"})
        if (QFileInfo::exists(QString::fromLatin1(dir) + QStringLiteral("/sys.dic"))) return QString::fromLatin1(dir);
    return QString();
}

namespace {

// Where the program's own dictionaries are: beside the program when installed, the build tree's,
// the install's.
QStringList dataFolders()
{
    QStringList places;
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kazami");
    places << QFileInfo(QStringLiteral(KZ_BUS_DICTIONARY_BUILT)).path()
           << QFileInfo(QStringLiteral(KZ_BUS_DICTIONARY_INSTALLED)).path();
    return places;
}

} // namespace

QString MecabReader::naistDictionary()
{
    for (const QString &p : dataFolders()) {
        const QString dir = p + QStringLiteral("/naist-jdic");
        if (QFileInfo::exists(dir + QStringLiteral("/dicrc")) && QFileInfo::exists(dir + QStringLiteral("/sys.dic")))
            return QFileInfo(dir).absoluteFilePath();
    }
    return QString();
}

QString MecabReader::readingDictionary()
{
    const QString env = qEnvironmentVariable("KZ_READING_DICTIONARY");
    if (!env.isEmpty()) return QFileInfo::exists(env + QStringLiteral("/sys.dic")) ? env : QString();
    const QString naist = naistDictionary();
    return naist.isEmpty() ? debianDictionary() : naist;
}

QString MecabReader::busDictionary()
{
    const QString env = qEnvironmentVariable("KZ_BUS_DICTIONARY");
    if (!env.isEmpty()) return QFileInfo(env).isFile() ? env : QString();
    // The one compiled for the system dictionary the reader uses.
    const QString system = readingDictionary() + QStringLiteral("/sys.dic");
    QString any;
    for (const QString &p : dataFolders())
        for (const QString &name : {QStringLiteral("/bus-naist.dic"), QStringLiteral("/bus.dic")}) {
            const QString file = p + name;
            if (!QFileInfo(file).isFile()) continue;
            if (fitsSystemDictionary(file, system)) return QFileInfo(file).absoluteFilePath();
            if (any.isEmpty()) any = QFileInfo(file).absoluteFilePath();
        }
    return any;
}

bool MecabReader::dictionaryFound()
{
    if (!readingDictionary().isEmpty()) return true;
    const QString rc = qEnvironmentVariable("MECABRC");
    return QFileInfo::exists(rc.isEmpty() ? QStringLiteral("/etc/mecabrc") : rc);
}

QString MecabReader::pronounceUnknown(const QString &surface, reading::Style style)
{
    // MeCab's fields: ..., 7 the reading as spelled, 8 the pronunciation.
    const int field = style == reading::Style::Spelled ? 7 : 8;
    // Character by character: kana as they are, a kanji by its own reading when MeCab has one.
    QString out;
    for (qsizetype i = 0; i < surface.size(); ++i) {
        const QChar c = surface[i];
        // ヶ inside a name MeCab does not know is ガ (ひばりヶ丘), never the letter.
        if ((c.unicode() == 0x30F6 || c.unicode() == 0x30F5) && i > 0) {
            out += QStringLiteral("ガ");
            continue;
        }
        if ((c.unicode() >= 0x3041 && c.unicode() <= 0x309F) || (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FC)) {
            out += reading::toKatakana(QString(c));
            continue;
        }
        QString one(c);
        if (c.isHighSurrogate() && i + 1 < surface.size()) one += surface[++i];
        const QByteArray u8 = one.toUtf8();
        for (const mecab_node_t *n = lib::mecab().mecab_sparse_tonode2(d->mecab, u8.constData(), size_t(u8.size())); n; n = n->next) {
            if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->stat == MECAB_UNK_NODE) continue;
            const QStringList f = QString::fromUtf8(n->feature).split(QLatin1Char(','));
            if (f.size() >= 9 && f[field] != QStringLiteral("*")) out += f[field];
        }
    }
    return out;
}

QString MecabReader::pronounce(const QString &run, reading::Style style)
{
    const QByteArray u8 = run.toUtf8();
    std::vector<reading::Word> words;
    for (const mecab_node_t *n = lib::mecab().mecab_sparse_tonode2(d->mecab, u8.constData(), size_t(u8.size())); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE) continue;
        const QStringList f = QString::fromUtf8(n->feature).split(QLatin1Char(','));
        const bool known = n->stat != MECAB_UNK_NODE && f.size() >= 9 && f[8] != QStringLiteral("*");
        words.push_back({QString::fromUtf8(n->surface, int(n->length)), known ? f[8] : QString(), f.value(0),
                         f.value(1), f.value(5), known && f[7] != QStringLiteral("*") ? f[7] : QString()});
    }
    return reading::joinWords(
        words, [this, style](const QString &surface) { return pronounceUnknown(surface, style); }, style, m_habits);
}

bool MecabReader::ensureTagger()
{
    if (d->mecab) return true;
    if (d->failed) return false;
    if (!lib::mecab().ok) {
        d->failed = true;
        return false;
    }
    d->mecab = lib::mecab().mecab_new2(d->args.constData());
    // A bus dictionary that does not open (cut, or made for another system dictionary) is done
    // without: the system dictionary alone still reads.
    if (!d->mecab && d->args != d->plainArgs) d->mecab = lib::mecab().mecab_new2(d->plainArgs.constData());
    d->failed = d->mecab == nullptr;
    return !d->failed;
}

QString MecabReader::read(const QString &text)
{
    std::lock_guard lock(m_mutex);
    if (!ensureTagger()) return QString();
    return reading::readText(text, [this](const QString &chunk) { return pronounce(chunk, reading::Style::Spoken); });
}

QString MecabReader::spelledReading(const QString &text)
{
    std::lock_guard lock(m_mutex);
    if (!ensureTagger()) return QString();
    const auto style = reading::Style::Spelled;
    return reading::readText(text, [this](const QString &chunk) { return pronounce(chunk, reading::Style::Spelled); }, style);
}

void MecabReader::setNameHabits(const NameHabits &habits)
{
    std::lock_guard lock(m_mutex);
    m_habits = habits;
}

NameHabits MecabReader::nameHabits()
{
    std::lock_guard lock(m_mutex);
    return m_habits;
}

} // namespace kz::sound
