#include "settings/optionrecords.h"

#include "settings/optionvalues.h"
#include "platform/cp932.h"

#include <QtEndian>

#include <algorithm>


namespace kz {
namespace settingslayout {
namespace {

// File order of the option buttons of PanelInfo (fields 7 to 14).
constexpr std::array<int, 8> kOption3Order = {0, 1, 7, 6, 3, 2, 4, 5};

// Appends fields back to back with no padding or tags, so the order of the calls is the whole
// format.
class Writer {
public:
    void i16(qint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_out.append(b, 2);
    }
    void i32(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void text(const QString &t) { m_out.append(encodeText(t)); }
    // The overload is picked by the field's declared type: changing a record member from qint16 to
    // qint32 would widen it in the file and shift everything after it.
    void field(qint16 v) { i16(v); }
    void field(qint32 v) { i32(v); }
    void field(const QString &t) { text(t); }
    const QByteArray &bytes() const { return m_out; }
    void bytes(const QByteArray &b) { m_out.append(b); }

private:
    QByteArray m_out;
};

// Reads fields in order; once a field runs past the end every later read fails too.
class Reader {
public:
    explicit Reader(const QByteArray &in) : m_in(in) {}
    bool ok() const { return m_ok; }
    qint16 i16()
    {
        if (!take(2)) return 0;
        return qFromLittleEndian<qint16>(m_in.constData() + m_pos - 2);
    }
    qint32 i32()
    {
        if (!take(4)) return 0;
        return qFromLittleEndian<qint32>(m_in.constData() + m_pos - 4);
    }
    void field(qint16 &v) { v = i16(); }
    void field(qint32 &v) { v = i32(); }
    void field(QString &t) { t = text(); }
    QString text()
    {
        if (!take(2)) return QString();
        const quint16 n = qFromLittleEndian<quint16>(m_in.constData() + m_pos - 2);
        // A cut text is looked at as far as it goes.
        noteControlBytes(m_pos, std::min<qsizetype>(n, m_in.size() - m_pos));
        if (!take(n)) return QString();
        return cp932::decode(m_in.mid(m_pos - n, n));
    }
    // A text held a line break, a NUL or another control byte: no path, file name or date does,
    // and none occurs inside a code-page-932 character.
    bool sawControlBytes() const { return m_control; }

private:
    void noteControlBytes(qsizetype from, qsizetype n)
    {
        for (qsizetype i = from; i < from + n && !m_control; ++i) {
            const auto b = quint8(m_in.at(i));
            m_control = b < 0x20 || b == 0x7F;
        }
    }
    bool take(qsizetype n)
    {
        if (!m_ok || m_in.size() - m_pos < n) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }
    const QByteArray &m_in;
    qsizetype m_pos = 0;
    bool m_ok = true;
    bool m_control = false;
};

// Each record's fields in the file's order, each bound to the option it mirrors: the one place
// where the layout is written. The writer and the reader visit the fields; the copies to and from
// the options (GetOptionInfo, SetOptionInfo) visit the bindings.
using OV = OptionValues;

template <typename V> void pathFields(V &v, PathInfo &r)
{
    for (int i = 0; i < 2; ++i) v(r.Text2[size_t(i)], i, &OV::Text2, &OV::setText2);
}

template <typename V> void panelFields(V &v, PanelInfo &r)
{
    v(r.Check1, &OV::Check1, &OV::setCheck1);
    for (int i = 0; i < 3; ++i) v(r.Command5[size_t(i)], i, &OV::Command5, &OV::setCommand5);
    v(r.Combo2, &OV::Combo2, &OV::setCombo2);
    v(r.Check2, &OV::Check2, &OV::setCheck2);
    // The third value in the file belongs to index 7: it is stored in Option3[7] and set through
    // setOption3(7, ...).
    for (int i : kOption3Order) v(r.Option3[size_t(i)], i, &OV::Option3, &OV::setOption3);
    for (int i = 0; i < 3; ++i) v(r.txtSelectPanel[size_t(i)], i, &OV::txtSelectPanel, &OV::setTxtSelectPanel);
}

template <typename V> void degitFields(V &v, DegitInfo &r)
{
    for (int i = 0; i < 3; ++i) v(r.Command8[size_t(i)], i, &OV::Command8, &OV::setCommand8);
    // Check boxes and lists interleaved: the order in which a load enables the lists.
    auto check = [&](int i) { v(r.Check3[size_t(i)], i, &OV::Check3, &OV::setCheck3); };
    auto list = [&](int i) { v(r.Combo4[size_t(i)], i, &OV::Combo4, &OV::setCombo4); };
    // After the 12 bytes of colours, Check3[0] is at offset 12, Combo4[0] at 14 and Check3[4] at
    // 16. List 4 comes before list 3.
    check(0); list(0); check(4); check(1); list(1); check(2); list(2); check(3); list(4); list(3);
}

template <typename V> void chimeiFields(V &v, ChimeiInfo &r)
{
    for (int i = 0; i < 2; ++i) v(r.Command9[size_t(i)], i, &OV::Command9, &OV::setCommand9);
    v(r.Combo3, &OV::Combo3, &OV::setCombo3);
    v(r.Check4, &OV::Check4, &OV::setCheck4);
}

template <typename V> void soundFields(V &v, SoundInfo &r)
{
    // Index 2 is never visited: decoding keeps what the record held there, and GetOptionInfo
    // leaves it empty.
    auto sound = [&](int i) { v(r.txtSelectSound[size_t(i)], i, &OV::txtSelectSound, &OV::setTxtSelectSound); };
    sound(0);
    sound(1);
    for (int i = 0; i < 2; ++i) v(r.Option2[size_t(i)], i, &OV::Option2, &OV::setOption2);
    for (int i = 0; i < 2; ++i) v(r.Option6[size_t(i)], i, &OV::Option6, &OV::setOption6);
    sound(7);
    v(r.Combo1, &OV::Combo1, &OV::setCombo1);
    for (int i = 8; i <= 10; ++i) sound(i);
    // Option2 is split in the file: 0 and 1 come near the start, 2 and 3 only after sounds 8 to
    // 10.
    for (int i = 2; i < 4; ++i) v(r.Option2[size_t(i)], i, &OV::Option2, &OV::setOption2);
    for (int i = 0; i < 2; ++i) v(r.Option7[size_t(i)], i, &OV::Option7, &OV::setOption7);
    for (int i = 3; i <= 6; ++i) sound(i);
}

template <typename V> void seirikenFields(V &v, SeirikenInfo &r)
{
    v(r.chkUseSeiriPrev, &OV::chkUseSeiriPrev, &OV::setChkUseSeiriPrev);
    v(r.txtSeiriPlgDir, &OV::txtSeiriPlgDir, &OV::setTxtSeiriPlgDir);
    for (int i = 0; i < 3; ++i) v(r.Option4[size_t(i)], i, &OV::Option4, &OV::setOption4);
    v(r.Label10, &OV::Label10, &OV::setLabel10);
}

// This record and the three below carry no bindings, so only FieldIO can visit them; they are not
// options.
template <typename V> void ctrlFields(V &v, CtrlDataInfo &r)
{
    v(r.EntryFrame);
    v(r.HScroll0);
    v(r.HScroll1);
    v(r.Check2);
    v(r.Check4);
    v(r.Left);
    v(r.Top);
}

template <typename V> void formFields(V &v, FormInfo &r)
{
    v(r.Left);
    v(r.Top);
}

template <typename V> void custFields(V &v, CustColors &r)
{
    for (qint32 &c : r) v(c);
}

template <typename V> void cellFields(V &v, DegitCellInfo &r)
{
    v(r.Shift);
    v(r.ZeroMode);
    v(r.FillZero);
}

// Writes or reads a field; the bindings are not needed for the bytes.
template <typename IO> struct FieldIO {
    IO &io;
    void operator()(qint16 &f) { io.field(f); }
    void operator()(qint32 &f) { io.field(f); }
    void operator()(QString &f) { io.field(f); }
    // Drops the bindings and forwards to the one-argument overload for the field's type.
    template <typename T, typename G, typename S> void operator()(T &f, G, S) { (*this)(f); }
    template <typename T, typename G, typename S> void operator()(T &f, int, G, S) { (*this)(f); }
};

// Copies the options into the fields.
struct FromOptions {
    const OptionValues &v;
    // The cast narrows whatever the getter returns to the type the file stores.
    template <typename T, typename G, typename S> void operator()(T &f, G get, S) { f = static_cast<T>((v.*get)()); }
    template <typename T, typename G, typename S> void operator()(T &f, int i, G get, S)
    {
        f = static_cast<T>((v.*get)(i));
    }
};

// Sets the options from the fields, in the fields' order, as a user's clicks would.
struct ToOptions {
    OptionValues &v;
    template <typename T, typename G, typename S> void operator()(T &f, G, S set) { (v.*set)(f); }
    template <typename T, typename G, typename S> void operator()(T &f, int i, G, S set) { (v.*set)(i, f); }
};

template <typename V> void optionFields(V &v, OptionInfo &r)
{
    pathFields(v, r.path);
    panelFields(v, r.panel);
    degitFields(v, r.degit);
    chimeiFields(v, r.chimei);
    soundFields(v, r.sound);
    seirikenFields(v, r.seiriken);
}

// Reads one record and stores it only when it was there whole.
template <typename T, typename Fields>
bool readWhole(Reader &in, T &target, Fields fields)
{
    // Works on a copy of the target, so a record cut off halfway changes nothing, and a field the
    // visitor skips keeps its earlier value.
    T value = target;
    FieldIO<Reader> io{in};
    fields(io, value);
    if (!in.ok()) return false;
    target = std::move(value);
    return true;
}

template <typename T, typename Fields>
void writeRecord(Writer &w, const T &record, Fields fields)
{
    // The visitors take non-const references because reading shares them, so a const record is
    // copied first.
    T copy = record;
    FieldIO<Writer> io{w};
    fields(io, copy);
}

// A function template cannot be passed as an argument by itself; the generic lambda wraps it and
// lets the visitor and record types be deduced at the call.
#define KZ_FIELDS(fn) [](auto &v, auto &r) { fn(v, r); }

} // namespace

QByteArray encodeText(const QString &text)
{
    QByteArray bytes = cp932::encode(text);
    // The slow path below runs only for texts that are too long; others are encoded in one go.
    if (bytes.size() > kMaxTextBytes) {
        // Keep whole characters only, so the stored text never ends in half a character.
        bytes.clear();
        for (qsizetype i = 0; i < text.size();) {
            // A surrogate pair is encoded as one unit, since neither half is a character alone.
            const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            const QByteArray one = cp932::encode(text.mid(i, len));
            // Stops at the first character that does not fit instead of trying shorter ones, so
            // the result is a true prefix. With 32766 bytes kept, a two-byte character would make
            // 32768 and ends the text there.
            if (bytes.size() + one.size() > kMaxTextBytes) break;
            bytes.append(one);
            i += len;
        }
    }
    QByteArray out;
    char b[2];
    qToLittleEndian(static_cast<quint16>(bytes.size()), b);
    out.append(b, 2);
    out.append(bytes);
    return out;
}

QByteArray encode(const SettingsRecords &r)
{
    Writer w;
    // The options come first, which is what lets a file from encodeOptions be read by decode.
    w.bytes(encodeOptions(r.option));
    writeRecord(w, r.ctrl, KZ_FIELDS(ctrlFields));
    writeRecord(w, r.form, KZ_FIELDS(formFields));
    writeRecord(w, r.cust, KZ_FIELDS(custFields));
    w.i16(kCellCount);
    for (const DegitCellInfo &c : r.cells) writeRecord(w, c, KZ_FIELDS(cellFields));
    return w.bytes();
}

QByteArray encodeOptions(const OptionInfo &o)
{
    Writer w;
    writeRecord(w, o.path, KZ_FIELDS(pathFields));
    writeRecord(w, o.panel, KZ_FIELDS(panelFields));
    writeRecord(w, o.degit, KZ_FIELDS(degitFields));
    writeRecord(w, o.chimei, KZ_FIELDS(chimeiFields));
    writeRecord(w, o.sound, KZ_FIELDS(soundFields));
    writeRecord(w, o.seiriken, KZ_FIELDS(seirikenFields));
    return w.bytes();
}

bool decode(const QByteArray &bytes, SettingsRecords &r)
{
    Reader in(bytes);
    // && runs left to right and stops at the first failure, so this chain is the file order and
    // must match encode. Records before the failure are already stored: an options-only file fills
    // all six option records, then fails at ctrl and returns false.
    const bool whole = readWhole(in, r.option.path, KZ_FIELDS(pathFields)) &&
                       readWhole(in, r.option.panel, KZ_FIELDS(panelFields)) &&
                       readWhole(in, r.option.degit, KZ_FIELDS(degitFields)) &&
                       readWhole(in, r.option.chimei, KZ_FIELDS(chimeiFields)) &&
                       readWhole(in, r.option.sound, KZ_FIELDS(soundFields)) &&
                       readWhole(in, r.option.seiriken, KZ_FIELDS(seirikenFields)) &&
                       readWhole(in, r.ctrl, KZ_FIELDS(ctrlFields)) && readWhole(in, r.form, KZ_FIELDS(formFields)) &&
                       readWhole(in, r.cust, KZ_FIELDS(custFields));
    if (!whole) return false;
    (void)in.i16(); // the cell count: written as 40, never trusted
    if (!in.ok()) return false;
    // The loop follows the array, not the count read: a count of 12 still reads 40 cells of 6
    // bytes, 240 in all. Bytes after the last cell are ignored.
    for (DegitCellInfo &cell : r.cells)
        if (!readWhole(in, cell, KZ_FIELDS(cellFields))) return false;
    return true;
}

bool isForeign(const QByteArray &bytes)
{
    Reader in(bytes);
    SettingsRecords r;
    const bool panelWhole = readWhole(in, r.option.path, KZ_FIELDS(pathFields)) &&
                            readWhole(in, r.option.panel, KZ_FIELDS(panelFields));
    // The rest of the options, for their texts.
    (void)(readWhole(in, r.option.degit, KZ_FIELDS(degitFields)) && readWhole(in, r.option.chimei, KZ_FIELDS(chimeiFields)) &&
           readWhole(in, r.option.sound, KZ_FIELDS(soundFields)) &&
           readWhole(in, r.option.seiriken, KZ_FIELDS(seirikenFields)));
    if (in.sawControlBytes()) return true;
    if (!panelWhole) return false;
    // Check boxes are 0, 1 (or 2, greyed) and option buttons 0 or -1 in every file ever written.
    const PanelInfo &p = r.option.panel;
    auto check = [](qint16 v) { return v >= 0 && v <= 2; };
    auto option = [](qint16 v) { return v == 0 || v == -1; };
    if (!check(p.Check1) || !check(p.Check2)) return true;
    for (qint16 v : p.Option3)
        if (!option(v)) return true;
    return false;
}

} // namespace settingslayout

OptionInfo GetOptionInfo(const OptionValues &values)
{
    OptionInfo r;
    settingslayout::FromOptions from{values};
    settingslayout::optionFields(from, r);
    return r;
}

void SetOptionInfo(OptionValues &values, const OptionInfo &info, BacklightPort *backlight)
{
    // The visitors need a non-const record, though ToOptions only reads from it.
    OptionInfo r = info;
    settingslayout::ToOptions to{values};
    // The records are visited one by one here, not through optionFields, because the backlight has
    // to be reapplied between the panel and the digit options. A new option record must be added
    // in both places.
    settingslayout::pathFields(to, r.path);
    settingslayout::panelFields(to, r.panel);
    // The panel picture and the label colours follow the panel options just set.
    if (backlight) backlight->reapply();
    settingslayout::degitFields(to, r.degit);
    settingslayout::chimeiFields(to, r.chimei);
    settingslayout::soundFields(to, r.sound);
    settingslayout::seirikenFields(to, r.seiriken);
}

} // namespace kz
