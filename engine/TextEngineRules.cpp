#include "TextEngineRules.h"

namespace znk {

QStringView textBeforeNul(QStringView text) noexcept
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.first(nul);
}

QByteArrayView textBeforeNul(QByteArrayView bytes) noexcept
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.first(nul);
}

bool cutAtNul(QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul < 0)
        return false;
    text.truncate(nul);
    return true;
}

bool needsMemoLineBreaks(QStringView text) noexcept
{
    // One pass that stops at the first break to change, rather than two counts compared.
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (!isMemoLineBreak(c))
            continue;
        if (c == u'\r' && i + 1 < n && u[i + 1] == u'\n') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString normalizeMemoLineBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isMemoLineBreak(c)) {
            out += QLatin1String("\r\n");
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

qsizetype memoCharacterCount(QStringView text) noexcept
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isMemoLineBreak(c)) {
            count += 2;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            ++count;
            if (i + 1 < text.size() && isSurrogatePair(c, text[i + 1].unicode()))
                ++i;
        }
    }
    return count;
}

qsizetype normalizedLength(QByteArrayView bytes) noexcept
{
    const qsizetype n = bytes.size();
    qsizetype length = n;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            else
                ++length;
        } else if (c == '\n') {
            ++length;
        }
    }
    return length;
}

QByteArray normalizeLineBreaks(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const qsizetype length = normalizedLength(bytes);
    if (length == n)
        return bytes.toByteArray();
    QByteArray out(length, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            *o++ = '\r';
            *o++ = '\n';
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
        } else {
            *o++ = c;
        }
    }
    return out;
}

} // namespace znk
