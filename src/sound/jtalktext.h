#pragma once
// What Open JTalk is given: the original text, with only the words whose reading differs from the
// one Open JTalk would give written as katakana, so that our reading is said and Open JTalk still
// puts its accent on the words it knows.
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace kz::sound {

// A word as Open JTalk's dictionary cuts the text; `reading` is its pronunciation in katakana,
// empty when the dictionary gives none (numbers, letters, symbols, unknown words).
struct JTalkWord {
    QString surface;
    QString reading;
    bool prefix = false; // a prefix (お, ご, 各 ...)
};

// The text for Open JTalk (pure): the words aligned with our reading of the whole text, those that
// agree kept as written, every stretch that does not replaced by our reading of it.
QString mixedText(const std::vector<JTalkWord> &words, const QString &ourReading);

// The same spelling of a sound for both readings: ヲ as オ, ヅ as ズ, ヂ as ジ, a long vowel (ー, or
// ウ after an o, イ after an e) as the vowel before it; one character for one, so that a stretch
// matched in it is the same stretch of the reading.
QString alignKey(const QString &katakana);

// Open JTalk's dictionary read with MeCab, as open_jtalk cuts a text. One reader may be used from
// several threads; a call holds it alone.
class JTalkWords {
public:
    // Null when MeCab or the dictionary cannot be opened.
    static std::unique_ptr<JTalkWords> create(const QString &dictionary);
    ~JTalkWords();
    std::vector<JTalkWord> words(const QString &text);

private:
    JTalkWords() = default;
    std::mutex m_mutex;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kz::sound
