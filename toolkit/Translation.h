// Qt's own texts (a scroll bar's menu, the standard dialogs) in the user's language, from the
// catalogue Qt's translations package installs, where it has one for that language.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace znk {

// Installs Qt's catalogue for `locale` ("qt_sl" for Slovenian) on `application`; false when
// there is none (Qt's texts then stay English).
bool installQtTranslation(QCoreApplication &application, const QLocale &locale = QLocale());

} // namespace znk
