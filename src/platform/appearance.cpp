#include "platform/appearance.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPalette>
#include <QTranslator>

namespace kz {

void installReadablePalette()
{
    QPalette pal = QApplication::palette();
    // Qt's default disabled text is a pale grey that vanishes on the dialogs' light grey.
    const QColor disabledText(0x5A, 0x5A, 0x5A);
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
    return true;
}

} // namespace kz
