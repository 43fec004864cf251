#include "ReferenceCounts.h"

#include "Controls.h"

#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

namespace znk::test {

qsizetype referenceCharacters(const QString &text) { return text.toUcs4().size(); }

qsizetype referenceRows(const QString &text, const QFont &font, qreal rowWidth)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype rows = 0;
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        qsizetype lineRows = 0;
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(rowWidth);
            ++lineRows;
        }
        layout.endLayout();
        rows += std::max<qsizetype>(1, lineRows);
    }
    return rows;
}

qsizetype referenceLineCount(const TMemo &memo)
{
    const QString text = memo.Text();
    const qsizetype rows = referenceRows(text, memo.Widget()->font(), memo.RowWidth());
    const bool lastRowEmpty = text.isEmpty() || text.endsWith(QStringLiteral("\r\n"));
    return lastRowEmpty ? rows - 1 : rows;
}

} // namespace znk::test
