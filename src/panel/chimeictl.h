#pragma once
// The vertical dot-matrix strip that shows a stop's name; names of seven or more units scroll.
#include <QImage>
#include <QWidget>

class QTimer;

namespace kz {

class ChimeiCtl_B : public QWidget {
    Q_OBJECT
public:
    explicit ChimeiCtl_B(QWidget *parent = nullptr);

    // Shows a name; returns at once. A name of seven or more units scrolls, driven by a timer,
    // until the next SetChimei. The empty text clears the strip and ends a running scroll.
    void SetChimei(const QString &text);
    void DrawDot16(int x, int y, QString &unit);
    void Refresh();

    quint32 BackColor() const;
    void setBackColor(quint32 c);       // erases the strip's drawing
    quint32 ForeColor() const;
    void setForeColor(quint32 c);
    qint16 Speed() const;               // 1/200 pixel per pass
    void setSpeed(qint16 v);
    qint32 ScrollStartWait() const;     // ms before every pass
    void setScrollStartWait(qint32 v);
    qint16 Mode() const;
    void setMode(qint16 v);
    qint16 Appearance() const;
    void setAppearance(qint16 v);
    qint16 FontMode() const;
    void setFontMode(qint16 v);
    bool FontBold() const;
    void setFontBold(bool v);

    // State for tests and the panel.
    bool isScrolling() const;
    const QImage &strip() const;        // the strip's drawing (Picture1)
    int stripTop() const;               // top of the strip inside the visible window
    int windowHeight() const;           // height of the visible window (Picture2)

    // Units of a name: full-width characters one each, two half-width characters sharing one.
    static QStringList units(const QString &text);

    QList<QPair<QString, QVariant>> writeProperties() const;
    void readProperties(const QList<QPair<QString, QVariant>> &props);

signals:
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace kz
