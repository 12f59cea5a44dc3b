#pragma once
// English for a stop that has no English name: the Hepburn romanisation of its reading, as signs
// in Japan write it (long vowels without marks, "n'" before a vowel), in title case, with the
// katakana words of the name that are common loanwords on bus stops in their English form
// ("東町ターミナル", "ひがしまちターミナル" reads "Higashimachi Terminal").
#include <QString>

namespace kz::lcd {

// Kana (hiragana or katakana) to lower-case Hepburn. Characters that are not kana pass unchanged.
QString hepburn(const QString &kana);

// The English fallback of a name from its reading. The name splits the reading into words where it
// changes between katakana and other characters, and at spaces and "・"; each word is capitalised.
// Empty when the reading is empty.
QString romanisedName(const QString &name, const QString &reading);

} // namespace kz::lcd
