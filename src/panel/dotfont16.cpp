#include "panel/dotfont16.h"

#include "platform/cp932.h"

#include <QFile>
#include <QImage>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_GZIP_H
#include FT_SYSTEM_H

#include <cstdlib>

#include <unordered_map>
#include <vector>

namespace kz {
namespace {

enum FaceId { GothicFull, GothicFullBold, MinchoFull, MinchoFullBold, Half, HalfBold, FaceCount };

struct FaceFile {
    const char *file;
    const char *registry; // the charset the codes are looked up in
};

// The 8 x 16 faces named "r" carry JIS X 0201 (ASCII with yen and overline, half-width kana);
// the "a" ones are ISO 8859-1 and have no kana.
constexpr FaceFile kFiles[FaceCount] = {
    {"shnmk16.pcf.gz", "JISX0208"},     {"shnmk16b.pcf.gz", "JISX0208"},
    {"shnmk16min.pcf.gz", "JISX0208"},  {"shnmk16minb.pcf.gz", "JISX0208"},
    {"shnm8x16r.pcf.gz", "JISX0201"},   {"shnm8x16rb.pcf.gz", "JISX0201"},
};

bool isLeadByte(quint8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The font file's contents, unpacked when gzipped. FreeType reads .pcf.gz itself, but a gzip
// stream restarts from the file's start on every backward seek, which makes each first glyph
// lookup cost about half a millisecond; from memory it costs next to nothing.
QByteArray readFontFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray packed = file.readAll();
    if (packed.size() < 18 || static_cast<quint8>(packed[0]) != 0x1F || static_cast<quint8>(packed[1]) != 0x8B) return packed;
    auto byte = [&](qsizetype i) { return static_cast<FT_ULong>(static_cast<quint8>(packed[packed.size() - 4 + i])); };
    FT_ULong size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24; // gzip's trailer
    if (size == 0 || size > 64u << 20) return {};
    FT_MemoryRec_ memory{};
    memory.alloc = [](FT_Memory, long n) { return std::malloc(static_cast<size_t>(n)); };
    memory.free = [](FT_Memory, void *p) { std::free(p); };
    memory.realloc = [](FT_Memory, long, long n, void *p) { return std::realloc(p, static_cast<size_t>(n)); };
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (FT_Gzip_Uncompress(&memory, reinterpret_cast<FT_Byte *>(out.data()), &size,
                           reinterpret_cast<const FT_Byte *>(packed.constData()), static_cast<FT_ULong>(packed.size())) != 0)
        return {};
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

} // namespace

struct DotFont16::Faces {
    QString folder;
    FT_Library lib = nullptr;
    bool libTried = false;
    FT_Face faces[FaceCount] = {};
    QByteArray data[FaceCount]; // the faces read from memory, which must outlive them
    bool tried[FaceCount] = {};
    // Misses are kept too, so a character the fonts lack costs one lookup only.
    std::unordered_map<quint32, std::optional<Glyph>> cache;

    ~Faces()
    {
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
        if (lib) FT_Done_FreeType(lib);
    }

    FT_Face face(FaceId id)
    {
        if (tried[id]) return faces[id];
        tried[id] = true;
        if (!libTried) {
            libTried = true;
            if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        }
        if (!lib) return nullptr;
        data[id] = readFontFile(folder + QLatin1Char('/') + QLatin1String(kFiles[id].file));
        FT_Face f = nullptr;
        if (data[id].isEmpty()
            || FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte *>(data[id].constData()),
                                  static_cast<FT_Long>(data[id].size()), 0, &f) != 0) {
            data[id].clear();
            return nullptr;
        }
        // The codes below are JIS codes; a file under this name with another charset is no use.
        const char *encoding = nullptr, *registry = nullptr;
        const bool charsetOk = FT_Get_BDF_Charset_ID(f, &encoding, &registry) == 0 && registry
                               && qstrnicmp(registry, kFiles[id].registry, qstrlen(kFiles[id].registry)) == 0;
        // FreeType leaves a non-Unicode PCF charmap unselected; its codes are the raw encodings
        // (row << 8 | cell for JIS X 0208, the byte for JIS X 0201).
        if (charsetOk && !f->charmap && f->num_charmaps > 0) FT_Set_Charmap(f, f->charmaps[0]);
        if (!charsetOk || !f->charmap || f->num_fixed_sizes < 1 || FT_Select_Size(f, 0) != 0) {
            FT_Done_Face(f);
            data[id].clear();
            return nullptr;
        }
        faces[id] = f;
        return f;
    }

    std::optional<Glyph> load(FaceId id, quint16 code, int width)
    {
        FT_Face f = face(id);
        if (!f) return std::nullopt;
        const FT_UInt index = FT_Get_Char_Index(f, code);
        if (index == 0 || FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return std::nullopt;
        const FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        Glyph g;
        g.width = width;
        // Row 0 of the cell is the font's ascent line (ascent 14 + descent 2 fill the 16 rows).
        const int top = static_cast<int>(f->size->metrics.ascender >> 6) - slot->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r) {
            const int y = top + static_cast<int>(r);
            if (y < 0 || y >= 16) continue;
            const unsigned char *line = bm.buffer + static_cast<qsizetype>(r) * bm.pitch;
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = slot->bitmap_left + static_cast<int>(c);
                if (x < 0 || x >= width) continue;
                const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (line[c / 8] & (0x80 >> (c % 8))) != 0
                                                                     : line[c] >= 128;
                if (on) g.rows[y] |= static_cast<quint16>(0x8000 >> x);
            }
        }
        return g;
    }
};

DotFont16::DotFont16(const QString &folder) : d(std::make_unique<Faces>())
{
    d->folder = folder;
}

DotFont16::~DotFont16() = default;

DotFont16 &DotFont16::shared()
{
    static DotFont16 fonts;
    return fonts;
}

quint16 DotFont16::sjisToJis(quint16 sjis)
{
    int s1 = sjis >> 8, s2 = sjis & 0xFF;
    if (!isLeadByte(static_cast<quint8>(s1)) || s2 < 0x40 || s2 == 0x7F || s2 > 0xFC) return 0;
    s1 = (s1 - (s1 <= 0x9F ? 0x70 : 0xB0)) * 2;
    if (s2 < 0x9F) {
        s1 -= 1;
        s2 -= s2 >= 0x80 ? 0x20 : 0x1F;
    } else {
        s2 -= 0x7E;
    }
    if (s1 < 0x21 || s1 > 0x7E) return 0;
    return static_cast<quint16>(s1 << 8 | s2);
}

std::optional<DotFont16::Glyph> DotFont16::glyph(quint16 cp932Code, Family family, bool bold)
{
    FaceId id;
    quint16 code;
    int width;
    if (cp932Code > 0xFF) {
        code = sjisToJis(cp932Code);
        if (code == 0) return std::nullopt;
        id = family == Family::Mincho ? (bold ? MinchoFullBold : MinchoFull) : (bold ? GothicFullBold : GothicFull);
        width = 16;
    } else {
        // Printable JIS X 0201 only; the faces also carry control-code shapes the board never shows.
        if (!((cp932Code >= 0x20 && cp932Code <= 0x7E) || (cp932Code >= 0xA1 && cp932Code <= 0xDF))) return std::nullopt;
        code = cp932Code;
        id = bold ? HalfBold : Half;
        width = 8;
    }
    const quint32 key = static_cast<quint32>(id) << 16 | code;
    auto it = d->cache.find(key);
    if (it == d->cache.end()) it = d->cache.emplace(key, d->load(id, code, width)).first;
    return it->second;
}

bool DotFont16::drawText(const QString &text, Family family, bool bold, int dx, int dy, QImage &work)
{
    bool ok = true;
    const QByteArray bytes = cp932::encode(text, &ok);
    if (!ok) return false;
    std::vector<Glyph> glyphs;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = static_cast<quint8>(bytes[i]);
        quint16 code = b;
        if (isLeadByte(b) && i + 1 < bytes.size()) code = static_cast<quint16>(b << 8 | static_cast<quint8>(bytes[++i]));
        const std::optional<Glyph> g = glyph(code, family, bold);
        if (!g) return false;
        glyphs.push_back(*g);
    }
    const QRgb black = qRgb(0, 0, 0);
    int left = dx;
    for (const Glyph &g : glyphs) {
        for (int r = 0; r < 16; ++r) {
            const int y = dy + r;
            if (y < 0 || y >= work.height() || g.rows[r] == 0) continue;
            for (int c = 0; c < g.width; ++c) {
                const int x = left + c;
                if (x >= 0 && x < work.width() && (g.rows[r] & (0x8000 >> c))) work.setPixel(x, y, black);
            }
        }
        left += g.width;
    }
    return true;
}

} // namespace kz
