#pragma once
// English for a stop that has no English name, as multilingual signs in Japan write it: proper
// names in Hepburn (long vowels without marks, "n'" before a vowel), parted into words at the common
// parts of stop names (前 "-mae", 入口 "Iriguchi", 丁目 "n-chome", 町 "-machi", 通 "-dori", 橋 "-bashi"),
// common nouns translated where they end the name (駅 "Station", 市役所 "City Hall", 公園 "Park"),
// katakana loanwords in English part by part, Latin letters and digits as written
// ("東室蘭駅西口" Higashi-Muroran Station West Exit, "南公園前" Minami Koen-mae, "NHK前" NHK-mae).
#include <QString>

namespace kz::lcd {

// Kana (hiragana or katakana) to lower-case Hepburn. Characters that are not kana pass unchanged.
QString hepburn(const QString &kana);

// The English fallback of a name from its reading (kana of either kind, half-width too; ー may stand
// for a long vowel). The parts are found in the reading; a reading they cannot be found in is read
// as one word, parted only at the name's katakana and the reading's spaces. Empty when the reading
// is empty.
QString romanisedName(const QString &name, const QString &reading);

} // namespace kz::lcd
