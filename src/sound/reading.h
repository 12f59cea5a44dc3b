#pragma once
// Reading Japanese text aloud: what the voice is given is katakana, with "、" and "。" as pauses.
// Numbers with their counters, Latin letters, symbols, ruby and the user's reading dictionary are
// read here; MeCab with the IPA dictionary gives the pronunciation of the rest.
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>

namespace kz::sound {

using ReadingDictionary = QList<QPair<QString, QString>>; // word, reading in kana

// Marks the dictionary's words in the text with ruby (｜word《reading》), longest word first and
// never inside ruby the text already has.
QString applyDictionary(const QString &text, const ReadingDictionary &dictionary);

namespace reading {
// Hiragana to katakana; everything else as it is.
QString toKatakana(const QString &text);
// A plain number (0 to 10^16 - 1).
QString number(qint64 n);
// A number with the counter that follows it ("丁目", "分", "本" ...); empty when `counter` is no
// counter this reader knows.
QString counted(qint64 n, const QString &counter);
// The counters known, longest first.
const QStringList &counters();
// Latin letters as a Japanese speaker spells them ("JR" ジェイアール).
QString letters(const QString &latin);
} // namespace reading

// The MeCab side. One reader may be used from several threads; a call holds it alone.
class Reader {
public:
    // Null (with *error) when MeCab or its dictionary cannot be opened.
    static std::unique_ptr<Reader> create(QString *error = nullptr);
    ~Reader();

    // Where Debian's UTF-8 IPA dictionary is (empty when it is not there).
    static QString debianDictionary();
    // Whether MeCab has a dictionary to open (Debian's, or a mecabrc), without opening it.
    static bool dictionaryFound();

    // The katakana reading of a line of announcement text (ruby honoured; apply the dictionary
    // first with applyDictionary).
    QString read(const QString &text);

private:
    Reader() = default;
    bool ensureTagger();
    QString pronounce(const QString &chunk);
    QString pronounceUnknown(const QString &surface);

    std::mutex mutex_;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kz::sound
