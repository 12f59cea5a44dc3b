#pragma once
// Reading Japanese text aloud, the rules that need no dictionary: what the voice is given is
// katakana, with "、" and "。" as pauses. Numbers with their counters, Latin letters, symbols, ruby
// and the user's reading dictionary are read here; the words between them are handed to a
// pronouncer (MeCab in the program, see mecabreader.h), whose words are joined by the context
// rules below.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kz::sound {

using ReadingDictionary = QList<QPair<QString, QString>>; // word, reading in kana

// A reading dictionary made ready once for many lines: its words folded as the text is (NFKC),
// by their first character, longest first. Making it costs what the dictionary's size costs;
// applying it then costs the line's length, not the dictionary's.
class DictionaryIndex {
public:
    DictionaryIndex() = default;
    explicit DictionaryIndex(const ReadingDictionary &dictionary);
    bool isEmpty() const { return m_words.isEmpty(); }
    qsizetype size() const { return m_size; }
    // The entries that may start at text[i], longest first.
    const QList<QPair<QString, QString>> *startingWith(QChar c) const;

private:
    QHash<QChar, QList<QPair<QString, QString>>> m_words;
    qsizetype m_size = 0;
};

// Marks the dictionary's words in the text with ruby (｜word《reading》), longest word first and
// never inside ruby the text already has.
QString applyDictionary(const QString &text, const DictionaryIndex &dictionary);
// The same for one line (the index is made each time: for many lines make it once).
QString applyDictionary(const QString &text, const ReadingDictionary &dictionary);

// How the names of one place read the words that are read more than one way: 町 マチ or チョウ,
// 東 ヒガシ or トウ, 原 ハラ or ワラ, 新田 シンデン or ニッタ. Learnt from the names a feed or a
// folder gives readings for, and used for its names without (see learnNameHabits).
struct NameHabits {
    QHash<QString, QString> readings; // word -> its reading in katakana, as spelled
    bool isEmpty() const { return readings.isEmpty(); }
    bool operator==(const NameHabits &o) const { return readings == o.readings; }
};

// Learns the habits from names with their readings (a feed's, a yomi.csv's, an announcement's
// ruby): a word takes the reading the names that hold it give it, when at least two give it and it
// outnumbers the others two to one. A dictionary line "*町,ちょう" sets the word's habit outright.
NameHabits learnNameHabits(const ReadingDictionary &known);
// The pairs name, reading of the ruby in a text (｜本町通《ほんまちどおり》, 東町《ひがしまち》).
ReadingDictionary rubyPairs(const QString &text);

namespace reading {

// Longer lines are cut: one announcement is a sentence or two.
inline constexpr qsizetype kMaxText = 4096;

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
// A Latin name said as a word (Suica スイカ, PASMO パスモ, Wi-Fi ワイファイ); empty for others,
// which are spelled.
QString latinWord(const QString &latin);
// A long o written as the voice says it long: オ-row kana + ウ becomes オ-row kana + ー (espeak-ng
// reads チョウ as [tɕo ɯ], チョー as [tɕoː]). For readings made here, from ruby and from the user's
// dictionary; the pronouncer's own readings already write ー where the sound is long.
QString lengthened(const QString &kana);

// A reading as it sounds, for comparing readings: pauses and blanks dropped, hiragana as katakana,
// long vowels in one spelling (トウ and トー, ジュウ and ジュー, ケイ and ケー sound alike).
QString soundKey(const QString &kana);

// What a reading is for. Spoken: for the voice, long vowels as they sound (チョーメ, オーツボ) and
// particles as said (は ワ). Spelled: for the eye (a board's kana, the romanisation's input), the
// words as they are spelled in kana (チョウメ, オオツボ, ビョウイン, は ハ); katakana words keep the
// ー they are written with (コーヒー, ターミナル), and readings given as ruby or by a dictionary stay
// as given.
enum class Style { Spoken, Spelled };

// The words whose habit is learnt (see learnNameHabits), and the readings each may take.
const QList<QPair<QString, QStringList>> &habitWords();

// One word as the pronouncer found it.
struct Word {
    QString surface;
    QString pron;          // katakana as it sounds; empty when the pronouncer does not know the word
    QString pos;           // part of speech ("名詞", "助詞", "記号" ...)
    QString pos1;          // its first subdivision ("接尾", "係助詞" ...)
    QString inflection;    // conjugated form ("基本形", "連用形" ...), "*" for none
    QString spelling = {}; // katakana as it is spelled (MeCab's reading field); empty: as pron
};
// The pronunciation of a run of words, with the context rules where the pronouncer's best path is
// not what a bus says (方 after の or な before a particle is カタ; 前 after a noun is マエ). An
// unknown word is read by `unknown`; symbols are dropped but for the pauses.
// With habits, a word that ends in one of the habit words (栄町, 東) and that the pronouncer
// reads another of that word's ways (サカエマチ) takes the habit's (サカエチョウ).
QString joinWords(const std::vector<Word> &words, const std::function<QString(const QString &)> &unknown,
                  Style style = Style::Spoken, const NameHabits &habits = {});

// A line of text into what the voice is given: ruby honoured, numbers, letters and symbols read
// here, the rest of each run handed to `pronounce`; pauses never doubled, none at the start or end.
// With Style::Spelled the readings made here are left as spelled (`pronounce` should then spell too).
using Pronounce = std::function<QString(const QString &run)>;
QString readText(const QString &text, const Pronounce &pronounce, Style style = Style::Spoken);

} // namespace reading

} // namespace kz::sound
