#include "TextRules.h"

QString charactersCaption(qsizetype characters)
{
    return QStringLiteral("Število znakov: ") + QString::number(characters);
}

QString linesCaption(qsizetype lines)
{
    return QStringLiteral("Število vrstic: ") + QString::number(lines);
}
