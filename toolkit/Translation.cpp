#include "Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace znk {

bool installQtTranslation(QCoreApplication &application, const QLocale &locale)
{
    // Debian's Qt 6 has no qtbase_sl; its full legacy catalogue "qt_sl" holds the Qt Base texts.
    auto *translator = new QTranslator(&application);
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && application.installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace znk
