#pragma once
// The MeCab side of the reading: NAIST-jdic (else the IPA dictionary) with the bus words of our own
// user dictionary (data/bus.csv, compiled at build time against each) gives the pronunciation of
// what readingrules.h does not read itself. One reader may be used from several threads; a call holds it alone.
#include "sound/readingrules.h"

#include <QString>

#include <memory>
#include <mutex>

namespace kz::sound {

class MecabReader {
public:
    // Null (with *error, in Japanese) when MeCab or its dictionary cannot be opened. The tagger
    // itself (and the dictionary it touches) is opened with the first line read.
    static std::unique_ptr<MecabReader> create(QString *error = nullptr);
    ~MecabReader();

    // Where Debian's UTF-8 IPA dictionary is (empty when it is not there).
    static QString debianDictionary();
    // NAIST-jdic as the build prepares it (Debian's, with the dicrc libmecab needs): beside the
    // program or in the build tree; empty when it is not there.
    static QString naistDictionary();
    // The system dictionary the reader reads with: KZ_READING_DICTIONARY (a MeCab dictionary
    // folder), else NAIST-jdic, which reads names better, else Debian's IPA dictionary; empty when
    // none is there.
    static QString readingDictionary();
    // Whether MeCab has a dictionary to open (Debian's, or a mecabrc), without opening it.
    static bool dictionaryFound();
    // The compiled bus dictionary made for readingDictionary(): beside the program (installed or
    // in the build tree), or KZ_BUS_DICTIONARY; empty when none is found, and the reader then does
    // without it.
    static QString busDictionary();
    // Whether a compiled user dictionary is whole and made for this system dictionary.
    static bool fitsSystemDictionary(const QString &userDictionary, const QString &systemDictionary);

    // The katakana reading of a line of announcement text as the voice says it (ruby honoured;
    // apply the user's reading dictionary first with applyDictionary): チョーメ, オーツボ.
    QString read(const QString &text);
    // The same reading as the words are spelled in kana, for the eye: a board's kana and the
    // romanisation's input (本町2丁目 ホンマチニチョウメ, 大坪 オオツボ, 病院 ビョウイン; katakana
    // words keep their ー: ターミナル). MeCab's reading field where read() takes its pronunciation.
    QString spelledReading(const QString &text);

    // How the names in use read 町, 東, 原 and 新田 (learnt from the readings a feed or a folder
    // gives, see learnNameHabits): read() and spelledReading() follow them for the words MeCab
    // reads; none at first.
    void setNameHabits(const NameHabits &habits);
    NameHabits nameHabits();

private:
    MecabReader() = default;
    bool ensureTagger();
    QString pronounce(const QString &run, reading::Style style);
    QString pronounceUnknown(const QString &surface, reading::Style style);

    std::mutex m_mutex;
    NameHabits m_habits;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kz::sound
