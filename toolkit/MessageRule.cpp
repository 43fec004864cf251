#include "MessageRule.h"

QString exceptionDisplayText(const QString &message)
{
    QString shown = message;
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    if (!message.isEmpty() && message.back().unicode() > u'.')
        shown += u'.';
    return shown;
}
