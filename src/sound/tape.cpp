#include "sound/tape.h"

#include "sound/readingrules.h"

#include "platform/inputfile.h"

#include <QFile>
#include <QThreadPool>

#include <chrono>

#include <cstdio>

namespace kz::sound {
namespace {

const QString kAvailable = QStringLiteral("音合使用可");
const QString kUnavailable = QStringLiteral("音合使用不可");

// Reads at most `limit` bytes; nullopt when the file cannot be read or is larger.
std::optional<QByteArray> readBounded(const QString &path, qint64 limit)
{
    // Never waited on: a pipe or a device in the file's place is refused.
    QByteArray bytes;
    if (!readInputFile(path, limit, &bytes).ok()) return std::nullopt;
    return bytes;
}

} // namespace

Tape::Tape(SoundPort &sound, EngineStarter &starter, QString osName, QObject *parent)
    : QObject(parent), m_sound(sound), m_starter(starter), m_osName(std::move(osName))
{
}

Tape::~Tape() { *m_alive = false; }

const QList<QPair<QString, QString>> &Tape::dictionary() const
{
    static const QList<QPair<QString, QString>> none;
    return m_dictionary.valid() ? m_dictionary.get()->entries : none;
}

void Tape::setGroup(TapeGroup *group) { m_group = group; }

void Tape::groupEnable(bool on)
{
    if (m_group) m_group->tapeGroupEnable(on);
}

void Tape::buttonsEnable(bool on)
{
    if (m_group) m_group->tapeButtonsEnable(on);
}

void Tape::caption(const QString &text)
{
    if (m_group) m_group->tapeCaption(text);
}

bool Tape::isVista() const { return m_osName == QStringLiteral("Windows Vista"); }

void Tape::TapeInit()
{
    if (isVista()) {
        noEngine();
        return;
    }
    // Whether the engine can be made is answered now; the engine itself (a voice and a reader
    // with some 4 MB of libraries and data) is made with the first announcement file loaded, on
    // a thread of its own, so that a run without announcements never pays for it.
    if (!m_starter.available()) {
        noEngine();
        return;
    }
    m_ready = true;
    groupEnable(true);
    caption(kAvailable);
    emit engineAnswered(true);
}

void Tape::startEngine()
{
    if (m_engine || m_starting || !m_ready || m_released) return;
    m_starting = true;
    std::weak_ptr<bool> alive = m_alive;
    m_starter.start([this, alive](std::unique_ptr<SpeechEngine> engine) {
        if (alive.expired() || !*alive.lock()) return;
        engineArrived(std::move(engine));
    });
}

void Tape::engineArrived(std::unique_ptr<SpeechEngine> engine)
{
    m_starting = false;
    if (m_released) return;
    if (!engine) {
        // It could not be made after all: told as at the start, and nothing will speak.
        noEngine();
        return;
    }
    m_engine = std::move(engine);
    m_habitsGiven.reset();
    prepareRow(m_index + 1);
}

void Tape::prepareRow(qint32 row)
{
    // The row a 送り would speak next, made while the bus drives.
    if (!m_engine || row < 1 || row > m_count || row > m_table.size()) return;
    // Never waits for a dictionary still being indexed: without it the text is made as it is, which
    // serves when the dictionary changes nothing in it.
    const QString &text = m_table[row - 1].Text;
    const LoadedDictionary *d = readyDictionary(std::chrono::milliseconds(0));
    if (d) giveHabits(d->habits);
    m_engine->prepare(d ? applyDictionary(text, d->index) : text);
}

const Tape::LoadedDictionary *Tape::readyDictionary(std::chrono::milliseconds wait) const
{
    if (!m_dictionary.valid() || m_dictionary.wait_for(wait) != std::future_status::ready) return nullptr;
    return m_dictionary.get().get();
}

void Tape::giveHabits(const NameHabits &habits)
{
    if (!m_engine || (m_habitsGiven && *m_habitsGiven == habits)) return;
    m_engine->setNameHabits(habits);
    m_habitsGiven = habits;
}

NameHabits Tape::nameHabits() const { return m_dictionary.valid() ? m_dictionary.get()->habits : NameHabits(); }

void Tape::noEngine()
{
    m_ready = false;
    caption(kUnavailable);
    groupEnable(false);
    emit engineAnswered(false);
}

void Tape::TapeLoad(const QString &folder, const QString &route)
{
    if (isVista()) return;

    // The reading dictionary belongs to the folder; a missing one is no dictionary. One that cannot
    // be used is told; one that can is read and indexed once, off the interface thread, so that
    // neither the load nor a step waits on a large one. The names' habits (町 マチ or チョウ ...)
    // are learnt there too, from the dictionary and the readings the announcements give as ruby.
    m_dictionary = {};
    m_dictionaryProblem.clear();
    QString dict = findFileNoCase(folder, dictionaryFileName());
    if (!dict.isEmpty()) m_dictionaryProblem = readingDictionaryProblem(dict);
    if (!m_dictionaryProblem.isEmpty()) {
        std::fprintf(stderr, "kazami: %s\n", qPrintable(m_dictionaryProblem));
        emit dictionaryRefused(m_dictionaryProblem);
        dict.clear();
    }

    const QString file = findTapeFile(folder, route);
    const bool loaded = !file.isEmpty() && loadRows(file);
    QStringList texts;
    if (loaded)
        for (const TapeRecord &r : std::as_const(m_table)) texts << r.Text;
    if (!dict.isEmpty() || !texts.isEmpty()) {
        auto promise = std::make_shared<std::promise<std::shared_ptr<const LoadedDictionary>>>();
        m_dictionary = promise->get_future().share();
        QThreadPool::globalInstance()->start([promise, dict, texts] {
            auto made = std::make_shared<LoadedDictionary>();
            try {
                if (!dict.isEmpty()) made->entries = readReadingDictionary(dict);
                made->index = DictionaryIndex(made->entries);
                ReadingDictionary known = made->entries;
                for (const QString &t : texts) known += rubyPairs(t);
                made->habits = learnNameHabits(known);
            } catch (...) { // out of memory: no dictionary
                made = std::make_shared<LoadedDictionary>();
            }
            promise->set_value(std::move(made));
        });
    }
    if (!loaded) {
        groupEnable(false);
        return;
    }
    if (m_ready) {
        groupEnable(true);
        buttonsEnable(true);
    }
    m_index = 0;
    startEngine();
    prepareRow(1);
}

bool Tape::loadRows(const QString &file)
{
    const auto bytes = readBounded(file, kTapeFileMaxBytes);
    if (!bytes) return false;
    const auto lines = tapeLines(*bytes);
    // An empty or blank file counts no rows: the load fails (the group is disabled), and nothing of
    // the route before is left to speak, should the display clear enable the group again.
    if (lines.empty()) {
        m_count = 0;
        m_table.clear();
        m_index = 0;
        return false;
    }
    m_count = qint32(lines.size());
    m_table = QList<TapeRecord>(m_count);
    m_index = 0;
    for (const auto &line : lines) {
        ++m_index;
        if (!line) return false;
        const auto rec = parseTapeLine(*line);
        if (!rec) return false;
        m_table[m_index - 1] = *rec;
    }
    return true;
}

qint16 Tape::TapeGetDataFlag(qint32 row) const
{
    if (row < 1 || row > m_count || row > m_table.size()) return 0;
    return m_table[row - 1].DataFlag;
}

qint16 Tape::TapeGetSndFlag(qint32 row) const
{
    if (row < 1 || row > m_count || row > m_table.size()) return 0;
    return m_table[row - 1].SndFlag;
}

QString Tape::TapeGetText(qint32 row) const
{
    if (row < 1 || row > m_count || row > m_table.size()) return QString();
    return m_table[row - 1].Text;
}

void Tape::playBefore(const QString &file, const QString &slot)
{
    m_sound.SndPlay(file, slot, m_sounds.wait, 0);
}

// The row's own sound: SndFlag 1..3, else none.
QString Tape::flagSound(qint32 row) const
{
    const qint16 flag = TapeGetSndFlag(row);
    return flag >= 1 && flag <= 3 ? m_sounds.byFlag[std::size_t(flag - 1)] : QString();
}

void Tape::TapeNext()
{
    ++m_index;
    if (m_index > m_count) {
        m_index = m_count;
        return;
    }
    try {
        const bool chosen = m_sounds.alwaysFirst || (TapeGetSndFlag(m_index) >= 1 && TapeGetSndFlag(m_index) <= 3);
        if (chosen) playBefore(m_sounds.alwaysFirst ? m_sounds.always : flagSound(m_index), QStringLiteral("S3"));
        TapeSpeak(m_index);
    } catch (...) {
        // A failing sound or engine ends the step without speaking.
    }
}

void Tape::TapeBack()
{
    --m_index;
    if (m_index < 1) {
        m_index = 1;
        return;
    }
    try {
        const qint16 flag = TapeGetSndFlag(m_index);
        if (flag >= 1 && flag <= 3) playBefore(flagSound(m_index), QStringLiteral("S2"));
        TapeSpeak(m_index);
    } catch (...) {
    }
}

void Tape::TapeSpeak(qint32 row)
{
    if (!m_engine) return;
    if (m_engine->stop() != 0) return;
    if (row < 1 || row > m_count || row > m_table.size()) return;
    const QString &text = m_table[row - 1].Text;
    // The dictionary is indexed within moments of a load; a step right after it waits for it, but
    // never long (a file on a stalled disk): the line is then said as written.
    const LoadedDictionary *d = readyDictionary(std::chrono::milliseconds(500));
    if (d) giveHabits(d->habits);
    if (m_engine->speak(d ? applyDictionary(text, d->index) : text) != 0) return;
    qint32 status = 0;
    if (m_engine->status(status) == 0 && status == -1) m_engine->stop();
    prepareRow(row + 1);
}

void Tape::TapeStop()
{
    if (m_engine) m_engine->stop();
}

void Tape::TapeAdjust(QObject *owner)
{
    if (m_engine) m_engine->adjust(owner, QStringLiteral("音声の調節"));
}

void Tape::TapeRelease()
{
    m_released = true;
    m_engine.reset();
}

} // namespace kz::sound
