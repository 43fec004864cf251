#include "TextRules.h"

#include "TextLength.h"

qsizetype characterCount(QStringView text) noexcept
{
    return codePointCount(text);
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
