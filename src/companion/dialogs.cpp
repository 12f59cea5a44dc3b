// The companion library's dialogs: plain Qt dialogs with Japanese captions.
#include "companion/companion.h"

#include "platform/appinfo.h"
#include "platform/boxtext.h"
#include "platform/colour.h"
#include "platform/fonts.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kz::companion {
namespace {

// The file choosers' size and date columns in Japanese: Qt writes them in the system locale's
// words ("12.06 KiB", "24 Jan 2023"), which no translation reaches.
class JapaneseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Replaces only the displayed text of columns 1 (size) and 3 (date). Every other role or
    // column gets the base proxy's answer unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The cast is null while no source model is set, or when the source is of another type;
        // the base class then answers.
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        // The index belongs to this proxy, while the file system model's queries take indexes of
        // its own, so it is mapped first.
        const QModelIndex source = mapToSource(index);
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        switch (index.column()) {
        case 1:
            // A folder shows an empty size cell. For a file the units step by 1024 with one
            // decimal, so 1536 bytes show as 1.5 of the 1024-byte unit.
            return files->isDir(source) ? QString()
                                        : japanese.formattedDataSize(files->size(source), 1,
                                                                     QLocale::DataSizeTraditionalFormat);
        case 3:
            return japanese.toString(files->lastModified(source), QStringLiteral("yyyy/MM/dd H:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// A chooser of Qt's own (the desktop's native one where there is one, which speaks the
// desktop's language).
QString chooseWith(QFileDialog &dlg)
{
    // The dialog is the proxy's parent and deletes it, so nothing has to be freed here.
    dlg.setProxyModel(new JapaneseFileColumns(&dlg));
    // The type column as wide as its texts (「ファイル フォルダー」, 「hy3 ファイル」): Qt's fixed width cuts them.
    if (auto *details = dlg.findChild<QTreeView *>(QStringLiteral("treeView")))
        details->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    if (dlg.exec() != QDialog::Accepted) return QString();
    // Both callers set a mode that selects a single entry, so the first is the answer; value(0)
    // gives an empty string should the list be empty.
    return dlg.selectedFiles().value(0);
}

// Renames only the buttons the box was built with: button() returns null for a missing one, as for
// Cancel in the information box.
void japaneseButtons(QDialogButtonBox *box)
{
    if (auto *ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    if (auto *cancel = box->button(QDialogButtonBox::Cancel)) cancel->setText(QStringLiteral("キャンセル"));
}

} // namespace

// The three values are read to fill the controls and written back only after OK, so cancelling
// returns 0 and leaves the caller's values as they were.
qint32 QtDialogs::Call_dlg100(QWidget *owner, qint16 keta, qint16 &zeroMode, qint16 &shift, qint16 &fillZero)
{

    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("デジタル数字の設定"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *note = new QLabel(QStringLiteral("この設定は全てのコマに適用されます（%1桁）。").arg(keta));
    layout->addWidget(note);
    auto *form = new QFormLayout;
    auto *mode = new QComboBox;
    mode->addItems({QStringLiteral("0と空欄は表示しない"), QStringLiteral("0と空欄は「0」と表示する"),
                    QStringLiteral("-1は「0」、0は表示しない"), QStringLiteral("-1、0、空欄は「0」と表示する")});
    // The entry's position is the mode itself and is stored back as such, so the order of the
    // texts above must stay. A value outside 0 to 3 starts at the first entry.
    mode->setCurrentIndex(zeroMode >= 0 && zeroMode < 4 ? zeroMode : 0);
    auto *shiftBox = new QSpinBox;
    // The shift stops one short of the width: 5 positions allow 0 to 4. The qMax keeps the upper
    // limit from going below 0 when keta is 0.
    shiftBox->setRange(0, qMax(0, keta - 1));
    // A stored value beyond the range is shown at its limit, and OK then stores the limit: a shift
    // of 9 with 5 positions comes back as 4.
    shiftBox->setValue(qBound<int>(0, shift, qMax(0, keta - 1)));
    shiftBox->setSuffix(QStringLiteral(" 桁"));
    auto *fillBox = new QSpinBox;
    // Unlike the shift, filling may take the full width, so the upper limit is keta itself.
    fillBox->setRange(0, qMax<int>(0, keta));
    fillBox->setValue(qBound<int>(0, fillZero, qMax<int>(0, keta)));
    fillBox->setSuffix(QStringLiteral(" 桁"));
    // A spin box shows this text in place of its minimum, here 0, so 0 reads as no filling.
    fillBox->setSpecialValueText(QStringLiteral("ゼロ埋めしない"));
    form->addRow(QStringLiteral("ゼロの表示："), mode);
    form->addRow(QStringLiteral("桁ずらし（左へ）："), shiftBox);
    form->addRow(QStringLiteral("ゼロ埋め（最小桁数）："), fillBox);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    japaneseButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted) return 0;
    zeroMode = static_cast<qint16>(mode->currentIndex());
    shift = static_cast<qint16>(shiftBox->value());
    fillZero = static_cast<qint16>(fillBox->value());
    return 1;
}

qint32 QtDialogs::Call_dlg110(QWidget *owner, qint32 kind, const QString &text)
{
    // The kind changes nothing: every kind gets the same box with a single OK button.
    Q_UNUSED(kind);
    QDialog dlg(owner);
    dlg.setWindowTitle(appinfo::kTitle);
    // As the message boxes: one Japanese face, no line left with one or two characters.
    const QFont font = boxFont();
    dlg.setFont(font);
    auto *layout = new QVBoxLayout(&dlg);
    auto *label = new QLabel(wrapForBox(text, font, boxLineWidth(font)));
    // Without this the label would guess the format, and text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    japaneseButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    dlg.exec();
    // The result is 1 however the box was closed, by OK or otherwise.
    return 1;
}

qint32 QtDialogs::Call_dlg111(QWidget *owner, DateRecord &date)
{
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("日付の選択"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *calendar = new QCalendarWidget;
    // Japanese month and day names with Sunday first, as a Japanese calendar is printed,
    // whatever the locale of the system.
    calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // The week's first day before the selection: set after it, it moves the highlight one cell
    // off the selected date. Nothing chosen yet: today.
    QDate start(date.year, date.month, date.day);
    // A new DateRecord holds 0/0/0, which is no valid QDate, and neither is a date such as
    // 2023/2/30; both open on today.
    if (!start.isValid()) start = QDate::currentDate();
    calendar->setSelectedDate(start);
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    japaneseButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Activating a date, by double-click or Enter, confirms it just as OK does.
    QObject::connect(calendar, &QCalendarWidget::activated, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    // The record is written only past this point, so a cancelled chooser leaves it unchanged.
    if (dlg.exec() != QDialog::Accepted) return 0;
    const QDate d = calendar->selectedDate();
    date.year = static_cast<qint16>(d.year());
    date.month = static_cast<qint16>(d.month());
    date.day = static_cast<qint16>(d.day());
    return 1;
}

QString QtDialogs::Kz3FileDlg(QWidget *owner, qint32 flags, const QString &filter, const QString &initialName,
                   const QString &title)
{
    // The flags have no effect; the dialog below always picks one existing file to open.
    Q_UNUSED(flags);
    QStringList filters;
    for (const auto &[description, pattern] : parseFilter(filter)) {
        // Patterns arrive separated by semicolons, while Qt expects spaces: "*.a;*.b" becomes "*.a
        // *.b".
        const QString patterns = QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses. A description already holding them, such as
        // "Text (*.txt)", stays as it is; a bare "Text" becomes "Text (*.txt)".
        filters << (description.contains(QLatin1Char('(')) && description.contains(patterns)
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    filters << QStringLiteral("すべてのファイル (*)");
    QFileDialog dlg(owner, title, initialName);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setNameFilters(filters);
    return chooseWith(dlg);
}

QString QtDialogs::Kz3FolderDlg(QWidget *owner, const QString &prompt)
{
    QFileDialog dlg(owner, prompt);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    return chooseWith(dlg);
}

qint32 QtDialogs::Kz3ChooseColor(QWidget *owner, quint32 &colour, CustomColours &custom)
{
    // The chooser offers sixteen custom places; the seventeenth colour is kept as it is.
    const int places = qMin(QColorDialog::customCount(), static_cast<int>(custom.size()));
    // The custom colours are static in QColorDialog, shared by the whole program, so the caller's
    // set is loaded before the dialog is made.
    for (int i = 0; i < places; ++i) QColorDialog::setCustomColor(i, fromBgr(static_cast<quint32>(custom[static_cast<size_t>(i)])));
    QColorDialog dlg(fromBgr(colour), owner);
    dlg.setWindowTitle(QStringLiteral("色の設定"));
    const bool chosen = dlg.exec() == QDialog::Accepted;
    // The custom colours are copied back before the result is tested, so changes to them reach the
    // caller even when no colour is chosen.
    for (int i = 0; i < places; ++i)
        custom[static_cast<size_t>(i)] = static_cast<qint32>(toBgr(QColorDialog::customColor(i)));
    if (!chosen) return 0;
    // Reached only after OK; on cancel the caller's colour keeps its value.
    colour = toBgr(dlg.selectedColor());
    return 1;
}

} // namespace kz::companion
