#include "japaneselocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vela::app {

void useJapanese(QCoreApplication &application)
{
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    // qt_ja names the catalogues of Qt's modules (qtbase_ja …); without them Qt's texts stay
    // English, which is no reason not to start.
    auto *qt = new QTranslator(&application);
    if (qt->load(japanese,
                 QStringLiteral("qt"),
                 QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(qt);
}

} // namespace vela::app
