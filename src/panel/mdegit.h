#pragma once
// The seven-segment digit cell: Keta digit positions whose unlit segments show faintly as "8"s,
// with the value's lit digits drawn over them, right-aligned.
#include <QImage>
#include <QVariant>
#include <QWidget>

class QPainter;

#include "platform/boardcolours.h"

namespace kz {

namespace companion { class Dialogs; }

// The cell's value rules and glyphs, usable without a widget.
namespace degit {

// A number held in the variant (any integer or floating type), or text that reads as a number.
// Leading and trailing spaces are allowed; " " and "" are not numbers.
bool readsAsNumber(const QVariant &v, double *out = nullptr);

// The text a cell shows for a value: zero rule, zero filling and shifting applied, before the
// last Keta characters are taken.
QString cellText(const QVariant &value, qint16 zeroMode, qint16 fillZero, qint16 shift);

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
enum Segment : quint8 { SegA = 1, SegB = 2, SegC = 4, SegD = 8, SegE = 16, SegF = 32, SegG = 64, SegAll = 127 };
// Segments that a character lights ('0'..'9', '-'); every other character lights none.
quint8 segmentsOf(QChar c);

// Draws one glyph of the given style into the digit position box (one advance wide).
void drawGlyph(QPainter &p, const QRectF &box, QChar c, qint16 style, bool bold);
// Centre of a segment in a position box, where a lit segment is certain to be fully painted.
QPointF segmentCentre(const QRectF &box, int segmentIndex, qint16 style, bool bold);

} // namespace degit

class M_Degit : public QWidget {
    Q_OBJECT
public:
    explicit M_Degit(QWidget *parent = nullptr);

    // Colours are 0x00BBGGRR.
    quint32 BaseForeColor() const;
    void setBaseForeColor(quint32 c);   // repaints
    quint32 DegitForeColor() const;
    void setDegitForeColor(quint32 c);  // repaints
    quint32 BackColor() const;
    void setBackColor(quint32 c);       // repaints

    qint16 FillZero() const;
    void setFillZero(qint16 v);         // above Keta -> Keta; no repaint
    qint16 ZeroMode() const;
    void setZeroMode(qint16 v);         // 4 and above -> 0; no repaint
    qint16 Shift() const;
    void setShift(qint16 v);            // limited to 0..Keta-1; no repaint
    qint16 Keta() const;
    void setKeta(qint16 v);             // <=0 or >=16 -> 4; resizes; repaints
    qint16 DegitSize() const;
    void setDegitSize(qint16 v);        // not 1..3 -> 0; resizes; repaints
    qint16 DegitStyle() const;
    void setDegitStyle(qint16 v);       // repaints
    QVariant Value() const;             // exactly as set: invalid QVariant = empty, int/double number, QString text
    void setValue(const QVariant &v);   // repaints
    bool UserSet() const;
    void setUserSet(bool v);

    void ResetDegit(bool lit);
    qint32 ShowSetDlg(companion::Dialogs &dialogs);

    // The picture the cell shows now (what DrawDegit last produced).
    const QImage &picture() const;
    // Which segments of digit position p (0 = leftmost) are lit in the picture, read from its pixels.
    quint8 litSegments(int p) const;
    // The lit segments of every position as text, one character per position: the digit or '-'
    // whose segments are lit, ' ' for none, '?' for any other pattern.
    QString litText() const;

    // Whole-number zoom (1..4) of the cell on the panel: the picture stays at its own size and is
    // shown with every pixel as a square of zoom x zoom.
    int zoom() const { return m_zoom; }
    void setZoom(int zoom);

    // Size of one digit position and the height of a size class, in pixels.
    static QSize positionSize(qint16 degitSize);

    int extraSpacing() const { return m_extraSpacing; }
    bool bold() const { return m_bold; }

    // Persisted properties as key/value pairs in their order; values equal to the default left out.
    QList<QPair<QString, QVariant>> writeProperties() const;
    void readProperties(const QList<QPair<QString, QVariant>> &props); // stores directly, no clamps, no repaint

signals:
    void DblClick();
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    void DrawDegit(const QVariant &value);
    void resizeToClass();
    template <typename V> void properties(V &v);

    quint32 m_baseFore = boardcolours::kCellUnlit;
    quint32 m_degitFore = boardcolours::kCellLit;
    quint32 m_back = boardcolours::kCellBack;
    qint16 m_fillZero = 0;
    qint16 m_zeroMode = 0;
    qint16 m_shift = 0;
    qint16 m_keta = 4;
    qint16 m_degitSize = 0;
    qint16 m_degitStyle = 0;
    QVariant m_value = QVariant::fromValue<qint16>(0);
    bool m_userSet = true;
    int m_extraSpacing = 0;
    bool m_bold = true;
    int m_zoom = 1;
    void renderPicture() const;
    mutable QImage m_picture;
    mutable bool m_pictureStale = false; // no picture until the first DrawDegit
    QString m_shownText;
};

} // namespace kz
