#include "TextRules.h"

qsizetype characterCount(QStringView text) noexcept
{
    qsizetype pairs = 0;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && QChar::isLowSurrogate(p[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    return n - pairs;
}

qsizetype lineCountFromRows(qsizetype rows, bool lastRowEmpty) noexcept
{
    if (rows <= 0)
        return 0;
    return lastRowEmpty ? rows - 1 : rows;
}

bool endsWithEmptyRow(QStringView text) noexcept
{
    return text.isEmpty() || text.back() == u'\n' || text.back() == u'\r';
}

QString charactersCaption(qsizetype characters)
{
    return QStringLiteral("Število znakov: ") + QString::number(characters);
}

QString linesCaption(qsizetype lines)
{
    return QStringLiteral("Število vrstic: ") + QString::number(lines);
}
