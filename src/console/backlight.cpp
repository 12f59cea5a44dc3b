/*
 * Puts one of three backlight states on the panel. ApplyBacklight records and announces the state,
 * takes its colour and picture from the options and hands them to the panel. loadPicture reports
 * an unreadable picture by throwing a KzError, which ApplyBacklight catches and shows in a message
 * box with the text from errorText.
 */
#include "console/backlight.h"

#include "panel/form1.h"
#include "platform/colour.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "settings/optionvalues.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>

namespace kz {
namespace {

QPixmap loadPicture(const QString &path)
{
    QImageReader reader(path);
    // The content decides the format, so a PNG file named .bmp still loads.
    reader.setDecideFormatFromContent(true);
    const QImage img = reader.read();
    if (img.isNull()) {
        switch (reader.error()) {
        case QImageReader::FileNotFoundError: throw KzError(err::FileNotFound);
        case QImageReader::DeviceError: throw KzError(err::PathFileAccess);
        default: throw KzError(err::InvalidPicture);
        }
    }
    return QPixmap::fromImage(img);
}

} // namespace

Backlight::Backlight(const OptionValues &options, Form1 &panel, MessageBoxes &boxes, QObject *parent)
    : QObject(parent), m_options(options), m_panel(panel), m_boxes(boxes)
{
}

bool Backlight::FileExists(const QString &path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// A number without a case of its own gives the code alone, with no explanation after it.
QString Backlight::errorText(int number)
{
    QString suffix;
    switch (number) {
    case err::OutOfMemory: case err::OutOfStack: case err::Internal:
        suffix = QStringLiteral("　内部的なエラーです。ミナカゼへ報告してください。エラー場所：frmCtl.Option4_Click()");
        break;
    case err::FileNotFound: case err::PathFileAccess: case err::PathNotFound:
        suffix = QStringLiteral("　画像ファイルが見つからないか、指定している場所が不正です。");
        break;
    case err::DeviceIo: case err::DeviceUnavailable:
        suffix = QStringLiteral("　デバイスエラーもしくは準備が出来ていません。");
        break;
    case err::InvalidPicture:
        suffix = QStringLiteral("　指定した画像の内容が不正です。この部分では扱えません。");
        break;
    default: break;
    }
    return QStringLiteral("エラーです。\r\n\r\nエラーコード：%1%2").arg(number).arg(suffix);
}

void Backlight::ApplyBacklight(int state)
{
    state = qBound(0, state, 2);
    // The signal goes out on a real change only, but the picture and colour below are set on every
    // call, so calling again with the same state brings in changed options.
    if (state != m_state) {
        m_state = state;
        emit stateChanged(state);
    }
    quint32 colour = 0;
    int error = 0;
    try {
        // Fetched before the picture is tried, so that a picture that fails to load still leaves
        // the label with the colour of the new state.
        colour = m_options.ticketNumberColour(state);
        if (m_options.userPanelPicture(state)) {
            const QString file = m_options.userPanelFile(state);
            // A path that names no file is passed over without a message, and the panel keeps its
            // picture.
            if (FileExists(file)) m_panel.setPicture(loadPicture(file));
        } else {
            m_panel.setPicture(m_panel.imgRes(state));
        }
    } catch (const KzError &e) {
        error = e.number();
    }
    if (error != 0) m_boxes(errorText(error), QStringLiteral("エラー"), MbIcon::Critical);

    m_panel.setLabelColour(colour);
}

} // namespace kz
