#pragma once
// The announcements: the tape table of the route, stepped by the console's four buttons and spoken
// by the speech engine.
#include "sound/readingrules.h"
#include "sound/soundport.h"
#include "sound/speechengine.h"
#include "sound/tapefile.h"

#include <QList>
#include <QObject>
#include <QPair>

#include <chrono>
#include <future>
#include <optional>
#include <memory>

namespace kz::sound {

class Tape final : public QObject, public TapePort {
    Q_OBJECT
public:
    // osName: what the system query answers (companion::GetOsInfo()).
    Tape(SoundPort &sound, EngineStarter &starter, QString osName, QObject *parent = nullptr);
    ~Tape() override;

    void setSounds(const AnnouncementSounds &sounds) override { m_sounds = sounds; }
    const AnnouncementSounds &sounds() const { return m_sounds; }
    void setGroup(TapeGroup *group) override;
    void TapeInit() override;
    void TapeLoad(const QString &folder, const QString &route) override;
    void TapeNext() override;
    void TapeBack() override;
    void TapeSpeak(qint32 row) override;
    void TapeStop() override;
    void TapeAdjust(QObject *owner) override;
    void TapeRelease() override;
    bool TapeReady() const override { return m_ready; }
    qint32 TapeGetCount() const override { return m_count; }
    qint32 TapeGetIndex() const override { return m_index; }
    qint16 TapeGetDataFlag(qint32 row) const override;
    qint16 TapeGetSndFlag(qint32 row) const override;
    QString TapeGetText(qint32 row) const override;

    const QList<TapeRecord> &table() const { return m_table; }
    // The reading dictionary of the announcement folder, as the last load found it (read and
    // indexed off the interface thread: this waits until it is).
    const QList<QPair<QString, QString>> &dictionary() const;
    // How the names of the last load read 町, 東, 原 and 新田, learnt from its dictionary and its
    // lines' ruby (waits as dictionary() does); the engine is given them before it speaks.
    NameHabits nameHabits() const;
    // Why the last load's dictionary was refused (empty when it was not).
    QString dictionaryProblem() const { return m_dictionaryProblem; }
    SpeechEngine *engine() const { return m_engine.get(); }
    // True while the engine is being made (from the first announcement file loaded until it
    // arrives).
    bool engineStarting() const { return m_starting; }

    // The reading dictionary's file name in the announcement folder.
    static QString dictionaryFileName() { return QStringLiteral("yomi.csv"); }

signals:
    // Whether the engine can be used has been answered (at TapeInit; again, not ready, when the
    // engine could not be made after all).
    void engineAnswered(bool ready);
    // The folder's reading dictionary cannot be used (too large, unreadable): why, naming the file.
    void dictionaryRefused(const QString &message);

private:
    void startEngine();
    void engineArrived(std::unique_ptr<SpeechEngine> engine);
    void noEngine();
    void prepareRow(qint32 row);
    void groupEnable(bool on);
    void buttonsEnable(bool on);
    void caption(const QString &text);
    bool loadRows(const QString &file);
    void playBefore(const QString &file, const QString &slot);
    QString flagSound(qint32 row) const;
    bool isVista() const;

    SoundPort &m_sound;
    AnnouncementSounds m_sounds;
    EngineStarter &m_starter;
    QString m_osName;
    TapeGroup *m_group = nullptr;
    std::unique_ptr<SpeechEngine> m_engine;
    bool m_ready = false;
    bool m_starting = false;
    bool m_released = false;
    QList<TapeRecord> m_table;
    qint32 m_count = 0;
    qint32 m_index = 0;
    struct LoadedDictionary {
        QList<QPair<QString, QString>> entries;
        DictionaryIndex index;
        NameHabits habits;
    };
    const LoadedDictionary *readyDictionary(std::chrono::milliseconds wait) const;
    void giveHabits(const NameHabits &habits);
    std::optional<NameHabits> m_habitsGiven;
    std::shared_future<std::shared_ptr<const LoadedDictionary>> m_dictionary;
    QString m_dictionaryProblem;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kz::sound
