// Edit sequences on the text store, the memo's row index and the one-line field's x positions:
// after every edit the store holds exactly what a plain string edited alike holds, with the
// counts of a count from scratch, and the rows and x positions kept through the edits are those
// of the same text laid out afresh.

#include "FieldFont.h"
#include "FuzzCheck.h"
#include "LineMetrics.h"
#include "RowIndex.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace znk;
using znk::test::fieldFont;

namespace {

// Pieces that join and part pairs, graphemes and words; an input byte picks one, or gives a raw unit.
const QString kAtoms[] = {
    QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"), QString(QChar(0xd83d)), QString(QChar(0xde00)),
    QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("word "), QStringLiteral("\t"), QStringLiteral("\u0301"),
    QStringLiteral("שלום"), QStringLiteral("漢"), QString(QChar(0)), QStringLiteral("\u2028"), QStringLiteral("m").repeated(70),
    QStringLiteral("(\""), QStringLiteral("!"), QStringLiteral("5,"), QStringLiteral("\u200d"), QStringLiteral("\u3000"),
};

qsizetype characters(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

bool isGraphemeBoundary(const QString &text, qsizetype p)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(p);
    return finder.isAtBoundary();
}

void checkRows(const RowIndex &index, const TextStore &store, const QString &text)
{
    TextStore fresh(text);
    RowIndex whole(fresh, index.font(), index.width());
    FUZZ_CHECK(index.rowCount() == whole.rowCount());
    qsizetype expectedStart = 0;
    qsizetype line = 0;
    for (qsizetype i = 0; i < index.rowCount(); ++i) {
        const Row row = index.row(i);
        FUZZ_CHECK(row == whole.row(i));
        // Rows tile the text: each starts where the one before ended, or after its CR LF.
        FUZZ_CHECK(row.start == expectedStart && row.line == line);
        FUZZ_CHECK(row.length > 0 || row.lastOfLine);
        FUZZ_CHECK(isGraphemeBoundary(text, row.start) || row.start == 0);
        FUZZ_CHECK(index.rowOfPosition(row.start) == i);
        expectedStart = row.start + row.length;
        if (row.lastOfLine) {
            FUZZ_CHECK(expectedStart == store.lineEnd(line));
            expectedStart += 2;
            ++line;
        }
    }
    FUZZ_CHECK(line == store.hardLineCount());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_text_edits";
    static char *argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
    return 0;
}

// Input: a width byte, then edits of 4 bytes (where, how many removed, what, how many times)
// each; "what" below the atoms' count is an atom, above it a raw UTF-16 unit with the next byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const qreal width = data[0] < 8 ? qreal(1 + data[0]) : qreal(data[0]) * 4;
    static const QFont font = fieldFont();
    TextStore store;
    RowIndex rows(store, font, width);
    LineMetrics line(store, font);
    QString text;
    for (std::size_t i = 1; i + 4 <= size && i < 1 + 4 * 48; i += 4) {
        const qsizetype pos = text.isEmpty() ? 0 : qsizetype(data[i]) * text.size() / 255;
        const qsizetype removed = std::min<qsizetype>(data[i + 1] % 16 == 15 ? data[i + 1] * 8 : data[i + 1] % 16, text.size() - pos);
        const std::uint8_t what = data[i + 2];
        QString inserted;
        if (what < std::size(kAtoms))
            inserted = kAtoms[what].repeated(1 + data[i + 3] % 4);
        else if (what >= 128)
            inserted = QString(QChar(char16_t(what << 8 | data[i + 3])));
        if (text.size() - removed + inserted.size() > 4000)
            break;
        const TextEdit edit = store.replace(pos, removed, inserted);
        text.replace(pos, removed, inserted);
        FUZZ_CHECK(edit.position == pos && edit.removed == removed && edit.inserted == inserted.size());
        rows.onEdit(edit);
        line.onEdit(edit);
        FUZZ_CHECK(store.units() == text.size());
        FUZZ_CHECK(store.characters() == characters(text));
        FUZZ_CHECK(store.lineBreakCount() == text.count(QStringLiteral("\r\n")));
        FUZZ_CHECK(store.counts() == znk::countText(text));
        FUZZ_CHECK(store.checkInvariants());
    }
    FUZZ_CHECK(store.equals(text) && store.text() == text);
    for (qsizetype l = 0; l < store.hardLineCount(); ++l)
        FUZZ_CHECK(store.lineOf(store.lineStart(l)) == l);
    for (qsizetype u = 0; u <= text.size(); u += 7)
        FUZZ_CHECK(store.characterIndexOf(u) == characters(text.first(u)));
    checkRows(rows, store, text);
    TextStore fresh(text);
    LineMetrics whole(fresh, font);
    FUZZ_CHECK(line.width() == whole.width());
    double previous = 0;
    for (qsizetype u = 0; u <= text.size(); ++u) {
        if (!isGraphemeBoundary(text, u))
            continue;
        const double x = line.xOfPosition(u);
        FUZZ_CHECK(x >= previous);
        previous = x;
    }
    return 0;
}
