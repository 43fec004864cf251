/*
 * Puts counts into Slovenian wording without touching any widget. The two captions take plain
 * digits, while the tooltip and the screen-reader text are cut from one shared list of lines, so
 * their figures and order agree.
 */
#include "TextRules.h"

#include <QStringList>

QString charactersCaption(qsizetype characters)
{
    return QStringLiteral("Število znakov: ") + QString::number(characters);
}

QString linesCaption(qsizetype lines)
{
    return QStringLiteral("Število vrstic: ") + QString::number(lines);
}

QString slovenianNumber(qsizetype n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    // Works from the right, so the places still to come do not shift: 1234567 gets dots at 4 and
    // then at 1, while 123 starts at 0 and gets none.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return n < 0 ? u'-' + digits : digits;
}

QString slovenianHundredths(qsizetype numerator, qsizetype denominator)
{
    // Adding half the denominator rounds the integer division half up: 2000 over 1500 is 200750 /
    // 1500 = 133, shown as 1,33. The denominator must not be zero.
    const qsizetype hundredths = (numerator * 100 + denominator / 2) / denominator;
    return slovenianNumber(hundredths / 100) + u',' + QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

namespace {

QStringList figureLines(const TextFigures &f)
{
    QStringList lines { QStringLiteral("Znakov s presledki: ") + slovenianNumber(f.characters),
                        QStringLiteral("Znakov brez presledkov: ") + slovenianNumber(f.nonWhiteSpace),
                        QStringLiteral("Besed: ") + slovenianNumber(f.words) };
    // With no selection the line is left out rather than shown as zero.
    if (f.selected)
        lines << QStringLiteral("Izbranih znakov: ") + slovenianNumber(*f.selected);
    lines << QStringLiteral("Normiranih strani: ") + slovenianHundredths(f.characters, kCharactersPerPage)
          << QStringLiteral("Avtorskih pol: ") + slovenianHundredths(f.characters, kCharactersPerSheet);
    return lines;
}

} // namespace

QString figuresHint(const TextFigures &figures) { return figureLines(figures).join(u'\n'); }

QString figuresDescription(const TextFigures &figures) { return figureLines(figures).mid(1).join(QStringLiteral(", ")); }
