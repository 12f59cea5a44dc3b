#include "settings/optionrecords.h"

#include "panel/form1.h"
#include "platform/cp932.h"

#include <QtEndian>

#include <cmath>

namespace kz {
namespace settingslayout {
namespace {

// File order of the option buttons of PanelInfo (fields 7 to 14).
constexpr std::array<int, 8> kOption3Order = {0, 1, 7, 6, 3, 2, 4, 5};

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
    const QByteArray &bytes() const { return m_out; }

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
    QString text()
    {
        if (!take(2)) return QString();
        const quint16 n = qFromLittleEndian<quint16>(m_in.constData() + m_pos - 2);
        if (!take(n)) return QString();
        return cp932::decode(m_in.mid(m_pos - n, n));
    }

private:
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
};

void writePath(Writer &w, const PathInfo &r)
{
    w.text(r.Text2[0]);
    w.text(r.Text2[1]);
}
PathInfo readPath(Reader &in)
{
    PathInfo r;
    r.Text2[0] = in.text();
    r.Text2[1] = in.text();
    return r;
}

void writePanel(Writer &w, const PanelInfo &r)
{
    w.i16(r.Check1);
    for (qint32 c : r.Command5) w.i32(c);
    w.i16(r.Combo2);
    w.i16(r.Check2);
    for (int i : kOption3Order) w.i16(r.Option3[static_cast<size_t>(i)]);
    for (const QString &t : r.txtSelectPanel) w.text(t);
}
PanelInfo readPanel(Reader &in)
{
    PanelInfo r;
    r.Check1 = in.i16();
    for (qint32 &c : r.Command5) c = in.i32();
    r.Combo2 = in.i16();
    r.Check2 = in.i16();
    for (int i : kOption3Order) r.Option3[static_cast<size_t>(i)] = in.i16();
    for (QString &t : r.txtSelectPanel) t = in.text();
    return r;
}

void writeDegit(Writer &w, const DegitInfo &r)
{
    for (qint32 c : r.Command8) w.i32(c);
    w.i16(r.Check3[0]);
    w.i16(r.Combo4[0]);
    w.i16(r.Check3[4]);
    w.i16(r.Check3[1]);
    w.i16(r.Combo4[1]);
    w.i16(r.Check3[2]);
    w.i16(r.Combo4[2]);
    w.i16(r.Check3[3]);
    w.i16(r.Combo4[4]);
    w.i16(r.Combo4[3]);
}
DegitInfo readDegit(Reader &in)
{
    DegitInfo r;
    for (qint32 &c : r.Command8) c = in.i32();
    r.Check3[0] = in.i16();
    r.Combo4[0] = in.i16();
    r.Check3[4] = in.i16();
    r.Check3[1] = in.i16();
    r.Combo4[1] = in.i16();
    r.Check3[2] = in.i16();
    r.Combo4[2] = in.i16();
    r.Check3[3] = in.i16();
    r.Combo4[4] = in.i16();
    r.Combo4[3] = in.i16();
    return r;
}

void writeChimei(Writer &w, const ChimeiInfo &r)
{
    w.i32(r.Command9[0]);
    w.i32(r.Command9[1]);
    w.i16(r.Combo3);
    w.i16(r.Check4);
}
ChimeiInfo readChimei(Reader &in)
{
    ChimeiInfo r;
    r.Command9[0] = in.i32();
    r.Command9[1] = in.i32();
    r.Combo3 = in.i16();
    r.Check4 = in.i16();
    return r;
}

void writeSound(Writer &w, const SoundInfo &r)
{
    w.text(r.txtSelectSound[0]);
    w.text(r.txtSelectSound[1]);
    w.i16(r.Option2[0]);
    w.i16(r.Option2[1]);
    w.i16(r.Option6[0]);
    w.i16(r.Option6[1]);
    w.text(r.txtSelectSound[7]);
    w.i16(r.Combo1);
    for (int i = 8; i <= 10; ++i) w.text(r.txtSelectSound[static_cast<size_t>(i)]);
    w.i16(r.Option2[2]);
    w.i16(r.Option2[3]);
    w.i16(r.Option7[0]);
    w.i16(r.Option7[1]);
    for (int i = 3; i <= 6; ++i) w.text(r.txtSelectSound[static_cast<size_t>(i)]);
}
SoundInfo readSound(Reader &in)
{
    SoundInfo r;
    r.txtSelectSound[0] = in.text();
    r.txtSelectSound[1] = in.text();
    r.Option2[0] = in.i16();
    r.Option2[1] = in.i16();
    r.Option6[0] = in.i16();
    r.Option6[1] = in.i16();
    r.txtSelectSound[7] = in.text();
    r.Combo1 = in.i16();
    for (int i = 8; i <= 10; ++i) r.txtSelectSound[static_cast<size_t>(i)] = in.text();
    r.Option2[2] = in.i16();
    r.Option2[3] = in.i16();
    r.Option7[0] = in.i16();
    r.Option7[1] = in.i16();
    for (int i = 3; i <= 6; ++i) r.txtSelectSound[static_cast<size_t>(i)] = in.text();
    return r;
}

void writeSeiriken(Writer &w, const SeirikenInfo &r)
{
    w.i16(r.chkUseSeiriPrev);
    w.text(r.txtSeiriPlgDir);
    for (qint16 v : r.Option4) w.i16(v);
    w.text(r.Label10);
}
SeirikenInfo readSeiriken(Reader &in)
{
    SeirikenInfo r;
    r.chkUseSeiriPrev = in.i16();
    r.txtSeiriPlgDir = in.text();
    for (qint16 &v : r.Option4) v = in.i16();
    r.Label10 = in.text();
    return r;
}

void writeCtrl(Writer &w, const CtrlDataInfo &r)
{
    w.i16(r.EntryFrame);
    w.i32(r.HScroll0);
    w.i32(r.HScroll1);
    w.i16(r.Check2);
    w.i16(r.Check4);
    w.i32(r.Left);
    w.i32(r.Top);
}
CtrlDataInfo readCtrl(Reader &in)
{
    CtrlDataInfo r;
    r.EntryFrame = in.i16();
    r.HScroll0 = in.i32();
    r.HScroll1 = in.i32();
    r.Check2 = in.i16();
    r.Check4 = in.i16();
    r.Left = in.i32();
    r.Top = in.i32();
    return r;
}

// Reads one record and stores it only when it was there whole.
template <typename T, typename F>
bool readWhole(Reader &in, T &target, F read)
{
    T value = read(in);
    if (!in.ok()) return false;
    target = std::move(value);
    return true;
}

} // namespace

QByteArray encodeText(const QString &text)
{
    QByteArray bytes = cp932::encode(text);
    if (bytes.size() > kMaxTextBytes) {
        // Keep whole characters only, so the stored text never ends in half a character.
        bytes.clear();
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            const QByteArray one = cp932::encode(text.mid(i, len));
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
    writePath(w, r.option.path);
    writePanel(w, r.option.panel);
    writeDegit(w, r.option.degit);
    writeChimei(w, r.option.chimei);
    writeSound(w, r.option.sound);
    writeSeiriken(w, r.option.seiriken);
    writeCtrl(w, r.ctrl);
    w.i32(r.form.Left);
    w.i32(r.form.Top);
    for (qint32 c : r.cust) w.i32(c);
    w.i16(kCellCount);
    for (const DegitCellInfo &c : r.cells) {
        w.i16(c.Shift);
        w.i16(c.ZeroMode);
        w.i16(c.FillZero);
    }
    return w.bytes();
}

bool decode(const QByteArray &bytes, SettingsRecords &r)
{
    Reader in(bytes);
    const bool whole = readWhole(in, r.option.path, readPath) && readWhole(in, r.option.panel, readPanel) &&
                       readWhole(in, r.option.degit, readDegit) && readWhole(in, r.option.chimei, readChimei) &&
                       readWhole(in, r.option.sound, readSound) &&
                       readWhole(in, r.option.seiriken, readSeiriken) && readWhole(in, r.ctrl, readCtrl) &&
                       readWhole(in, r.form, [](Reader &rd) {
                           FormInfo f;
                           f.Left = rd.i32();
                           f.Top = rd.i32();
                           return f;
                       }) &&
                       readWhole(in, r.cust, [](Reader &rd) {
                           CustColors c{};
                           for (qint32 &v : c) v = rd.i32();
                           return c;
                       });
    if (!whole) return false;
    (void)in.i16(); // the cell count: written as 40, never trusted
    if (!in.ok()) return false;
    for (DegitCellInfo &cell : r.cells) {
        if (!readWhole(in, cell, [](Reader &rd) {
                DegitCellInfo c;
                c.Shift = rd.i16();
                c.ZeroMode = rd.i16();
                c.FillZero = rd.i16();
                return c;
            }))
            return false;
    }
    return true;
}

} // namespace settingslayout

FormInfo GetFormInfo(const Form1 &panel)
{
    const QPoint p = panel.pos();
    return FormInfo{p.x() * 15, p.y() * 15};
}

void SetFormInfo(Form1 &panel, const FormInfo &info)
{
    panel.move(static_cast<int>(std::lround(info.Left / 15.0)), static_cast<int>(std::lround(info.Top / 15.0)));
}

} // namespace kz
