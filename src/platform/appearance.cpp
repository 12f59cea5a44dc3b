#include "platform/appearance.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QTranslator>

namespace kz {

void installReadablePalette()
{
    QPalette pal = QApplication::palette();
    // Qt's default disabled text is a pale grey that vanishes on the dialogs' light grey; this one
    // keeps 5 : 1 against it (&HC0C0C0), still apart from the enabled black.
    const QColor disabledText(0x48, 0x48, 0x48);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Light, QColor(0xF0, 0xF0, 0xF0));
    QApplication::setPalette(pal);
}

bool installQtTranslations()
{
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Ours, for what Debian's lacks; installed last, so it is asked first.
    auto *ours = new QTranslator(qApp);
    if (ours->load(QStringLiteral(":/translations/kazami_qt_ja.qm"))) QCoreApplication::installTranslator(ours);
    else delete ours;
    return true;
}

} // namespace kz
