#pragma once
// The Shinonome 16-dot bitmap fonts, the dot shapes real LED boards show: full-width characters
// from the 16 x 16 JIS X 0208 faces (Gothic, Mincho, each regular and bold), half-width ones from
// the 8 x 16 JIS X 0201 faces (Gothic only; the family has no half-width Mincho).
#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QImage;

namespace kz {

class DotFont16 {
public:
    enum class Family { Gothic, Mincho };

    // One glyph in its cell, rows top to bottom; bit 15 of a row is the leftmost dot.
    struct Glyph {
        int width = 16; // 16 for full-width, 8 for half-width
        std::array<quint16, 16> rows{};
    };

    // Fonts are looked for in the given folder (the X11 misc font folder by default) and opened
    // on first use; a missing file means no glyphs from that face.
    explicit DotFont16(const QString &folder = QStringLiteral("/usr/share/fonts/X11/misc"));
    ~DotFont16();
    DotFont16(const DotFont16 &) = delete;
    DotFont16 &operator=(const DotFont16 &) = delete;

    // The instance the strip draws with.
    static DotFont16 &shared();

    // The glyph of one code-page-932 character: a single byte (0x00..0xFF) or a lead/trail pair
    // (lead byte << 8 | trail byte). Nothing when the fonts do not hold it.
    std::optional<Glyph> glyph(quint16 cp932Code, Family family, bool bold);

    // Draws the text's glyphs side by side from (dx, dy) in black into a 16 x 16 work image,
    // clipped to the image. Draws nothing and returns false when any character has no glyph.
    bool drawText(const QString &text, Family family, bool bold, int dx, int dy, QImage &work);

    // JIS X 0208 row/cell code (0x2121..0x7E7E) of a double-byte Shift_JIS code, or 0 when the
    // code lies outside the JIS X 0208 rows (CP932's IBM extensions, user-defined area).
    static quint16 sjisToJis(quint16 sjis);

private:
    struct Faces;
    std::unique_ptr<Faces> d;
};

} // namespace kz
