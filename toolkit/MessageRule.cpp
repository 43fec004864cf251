#include "MessageRule.h"

namespace {

// A character that shows as nothing, breaks the line or turns the text around: a control, a
// format character (zero-width characters and every bidirectional control among them), a line
// or paragraph separator, or half of a surrogate pair standing alone.
bool hidesItself(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

void appendCode(QString &shown, char32_t code)
{
    shown += u'\u27E8';
    shown += QStringLiteral("U+%1").arg(uint(code), 4, 16, QChar(u'0')).toUpper();
    shown += u'\u27E9';
}

} // namespace

QString exceptionDisplayText(const QString &message)
{
    QString shown;
    shown.reserve(message.size() + 1);
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message.at(i);
        char32_t code = c.unicode();
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < message.size() && message.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, message.at(i + 1));
            units = 2;
        }
        if (code < 0x20)
            shown += QChar(char16_t(0x2400 + code));
        else if (code == 0x7F)
            shown += QChar(char16_t(0x2421));
        else if (hidesItself(code))
            appendCode(shown, code);
        else
            shown += QStringView(message).sliced(i, units);
        i += units - 1;
    }
    if (!message.isEmpty() && message.back().unicode() > u'.')
        shown += u'.';
    return shown;
}
