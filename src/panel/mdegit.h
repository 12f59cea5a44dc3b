#pragma once
// The seven-segment digit cell: Keta digit positions whose unlit segments show faintly as "8"s,
// with the value's lit digits drawn over them, right-aligned.
#include <QImage>
#include <QVariant>
#include <QWidget>

namespace kz {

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
    qint32 ShowSetDlg();

    // The picture the cell shows now (what DrawDegit last produced).
    const QImage &picture() const;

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
    struct Private;
    // Plain fields; the implementation keeps them here so the header stays the interface.
    quint32 m_baseFore = 0x969696;
    quint32 m_degitFore = 0x72D2F8;
    quint32 m_back = 0x808080;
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
    QImage m_picture;
};

} // namespace kz
