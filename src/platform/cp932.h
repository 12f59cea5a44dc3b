#pragma once
// Code page 932 (Windows-31J), the encoding of every file the board exchanges with its users.
// Uses the Windows mapping (0x8160 is U+FF5E), never plain Shift_JIS.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kz::cp932 {

// Encodes text. A character the code page cannot hold becomes '?' and *ok is set to false.
QByteArray encode(const QString &text, bool *ok = nullptr);

// True when every character of the text has a code-page-932 form.
bool canEncode(const QString &text);

// Decodes bytes. Decoding stops at the first byte sequence that is not valid code page 932;
// *validBytes (if given) receives the number of bytes decoded, so callers can tell a clean decode
// (validBytes == bytes.size()) from a cut one.
QString decode(const QByteArray &bytes, qsizetype *validBytes = nullptr);

// One character the code page cannot hold and what stands in for it.
struct Substitution {
    QString from;
    QString to;
};

// The text with every character the code page cannot hold replaced by the nearest that it can: a
// known variant (𠮷 to 吉, 鷗 to 鴎, ゔ to ヴ, dashes), else its compatibility form (NFKC), else the
// letter without its accents, else 〓, the printer's mark for a missing character. Nothing is dropped.
// Each replacement is listed once in *changes, in order.
QString nearest(const QString &text, QList<Substitution> *changes = nullptr);

// Half-width katakana in code page 932 are single bytes A1..DF, and pairs of them are often
// well-formed UTF-8 too (ﾃｽ is C3 BD, "ý"). Japanese text in UTF-8 is made of three-byte
// characters, so bytes whose every non-ASCII character would be a two-byte one in UTF-8, and which
// read in full as code page 932, are code page 932. Used on bytes that are valid UTF-8 without a BOM.
bool looksLikeHalfWidthKana(const QByteArray &bytes);

// Number of bytes the text takes in code page 932 (unrepresentable characters count as one byte).
qsizetype byteLength(const QString &text);

} // namespace kz::cp932
