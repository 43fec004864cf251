// The field's two layouts on their own, over a plain control and no widget: the width pushed in
// re-wraps the rows, a point over a caret hits that caret's position, the rows shown follow the
// top row and the scroll, an edit or a new area drops whatever was shaped before it, and an edit
// reports the rows it changed, so that the widget repaints those and the others stay as painted.

#include "FieldControl.h"
#include "FieldFont.h"
#include "LineLayout.h"
#include "LineMetrics.h"
#include "WrappedLayout.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace znk;
using znk::test::fieldFont;

namespace {

std::unique_ptr<FieldLayout> makeLayout(bool wrapped, FieldControl &control)
{
    std::unique_ptr<FieldLayout> layout;
    if (wrapped)
        layout = std::make_unique<WrappedLayout>(control, fieldFont());
    else
        layout = std::make_unique<LineLayout>(control, fieldFont());
    control.setLayout(layout.get());
    return layout;
}

void addKinds()
{
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("one line") << false;
    QTest::newRow("wrapped rows") << true;
}

// What `layout` shows, beside the same view of the same text measured from its start: the
// range shown, every caret, every character's box and a point over each.
void compareWithMeasuredFromStart(const LineLayout &layout, const QString &text)
{
    FieldControl control(false);
    LineLayout whole(control, fieldFont());
    control.setLayout(&whole);
    control.setText(text);
    whole.setArea(layout.area());
    double scroll = layout.scrollX();
    if (layout.measuredFromEnd()) {
        scroll = layout.scrollX() - LineLayout::kLineEndX + whole.metrics().width();
    } else if (layout.measuredFromMiddle()) {
        // The middle's x are the line's shifted by one distance: that of the view's first position.
        const qsizetype first = layout.visibleRange().first;
        scroll = layout.scrollX() - layout.xOf(first) + whole.metrics().xOfPosition(first);
    }
    whole.setScrollX(scroll);
    QCOMPARE(layout.visibleRange(), whole.visibleRange());
    const auto [first, last] = whole.visibleRange();
    QVERIFY(last > first);
    constexpr double close = 1.0 / 64;
    for (qsizetype p = first;; p = control.nextGrapheme(p)) {
        const double x = whole.caretRect(p, false).left();
        QVERIFY2(std::abs(layout.caretRect(p, false).left() - x) < close, qPrintable(QString::number(p)));
        const QRectF box = layout.characterRect(p);
        const QRectF expected = whole.characterRect(p);
        QVERIFY(std::abs(box.left() - expected.left()) < close && std::abs(box.width() - expected.width()) < close);
        const QPointF point(x + 0.3, layout.area().center().y());
        QCOMPARE(layout.hitTest(point).first, whole.hitTest(point).first);
        if (p >= last)
            break;
    }
}

// A one-line field of 300 px showing "abc", measured, then `text` typed over all of it, as a
// paste over does.
struct PastedOver {
    FieldControl control { false };
    LineLayout layout { control, fieldFont() };

    explicit PastedOver(const QString &text)
    {
        control.setLayout(&layout);
        layout.setArea(QRect(3, 2, 300, 24));
        control.setText(QStringLiteral("abc"));
        static_cast<void>(layout.caretRect(3, false));
        control.selectAll();
        control.typeText(text);
    }
};

} // namespace

class TestFieldLayout final : public QObject {
    Q_OBJECT

private slots:
    void pushedWidthRewraps();
    void pointOverACaretHitsIt_data() { addKinds(); }
    void pointOverACaretHitsIt();
    void pointOverAGraphemeHitsItsNearerEnd_data();
    void pointOverAGraphemeHitsItsNearerEnd();
    void rowsShownFollowTheTopRow();
    void lineScrollMovesTheCarets();
    void lineMeasuredFromEitherEnd_data();
    void lineMeasuredFromEitherEnd();
    void lineViewedFarBackFromItsEnd();
    void lineOfOneLetterRepeated();
    void lineMeasuredFromTheMiddle_data();
    void lineMeasuredFromTheMiddle();
    void editsAndAreasDropTheShapes_data() { addKinds(); }
    void editsAndAreasDropTheShapes();
    void editsReportTheRowsTheyChange_data();
    void editsReportTheRowsTheyChange();
    void rowsAnEditLeavesKeepTheirShapes_data();
    void rowsAnEditLeavesKeepTheirShapes();
    void newTextsChangeEveryRow();
};

void TestFieldLayout::pushedWidthRewraps()
{
    FieldControl control(true);
    auto layout = makeLayout(true, control);
    control.setText(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta"));
    layout->setArea(QRect(10, 20, 2000, 200));
    QCOMPARE(layout->rowCount(), qsizetype(1));
    layout->setArea(QRect(10, 20, 60, 200));
    const qsizetype narrow = layout->rowCount();
    QVERIFY2(narrow > 3, qPrintable(QString::number(narrow)));
    // The rows shown are those that fit the area's height, each a row's height below the last.
    const auto rows = layout->visibleRows();
    QCOMPARE(qsizetype(rows.size()), std::min<qsizetype>(narrow, qsizetype(std::ceil(200 / layout->rowHeight()))));
    QCOMPARE(rows.front().rect.top(), 20.0);
    QCOMPARE(rows[1].rect.top(), 20.0 + layout->rowHeight());
    QCOMPARE(rows.back().end, control.store().units());
    QCOMPARE(rows.front().start, qsizetype(0));
}

void TestFieldLayout::pointOverACaretHitsIt()
{
    QFETCH(bool, wrapped);
    FieldControl control(wrapped);
    auto layout = makeLayout(wrapped, control);
    control.setText(QStringLiteral("héllo wörld,\tab cd efgh 👩‍💻 🧑🏿‍🚀 ijkl"));
    layout->setArea(QRect(5, 5, wrapped ? 70 : 400, 120));
    const qsizetype units = control.store().units();
    for (qsizetype p = 0; p <= units; p = control.nextGrapheme(p)) {
        const QRectF caret = layout->caretRect(p, false);
        const auto [hit, softEnd] = layout->hitTest(caret.center());
        QCOMPARE(hit, p);
        QVERIFY(!softEnd || wrapped);
        if (p == units)
            break;
        // A point over a character, a sequence drawn as one glyph too, is at one of its ends.
        const qsizetype next = control.nextGrapheme(p);
        const qsizetype over = layout->hitTest(layout->characterRect(p).center()).first;
        QVERIFY2(over == p || over == next, qPrintable(QStringLiteral("%1 over %2").arg(over).arg(p)));
    }
    // Left of the text is its start, far right of the last row is the end.
    QCOMPARE(layout->hitTest(QPointF(0, 6)).first, qsizetype(0));
    QCOMPARE(layout->hitTest(QPointF(5000, 6 + (layout->rowCount() - 1) * layout->rowHeight())).first, units);
}

void TestFieldLayout::pointOverAGraphemeHitsItsNearerEnd_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<QString>("text");
    const QString zwj = QStringLiteral("👩‍💻");
    const QStringList texts {
        zwj.repeated(8),
        QStringLiteral("a👩‍💻b🧑🏿‍🚀c👍🏽d🇸🇮e👨‍👩‍👧‍👦f"),
        QStringLiteral("ab 👩‍💻 שלום 🧑🏿‍🚀 עולם 🇸🇮 cd"),
        QStringLiteral("שלום 👩‍💻👩‍💻 עולם 👍🏽"),
    };
    for (const bool wrapped : { false, true }) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %lld", wrapped ? "wrapped" : "one line", qlonglong(i)) << wrapped << texts[i];
    }
}

// A point over a grapheme, a sequence joined into one glyph too, hits the end of it nearer to
// the point, as its own box on the screen places those ends.
void TestFieldLayout::pointOverAGraphemeHitsItsNearerEnd()
{
    QFETCH(bool, wrapped);
    QFETCH(QString, text);
    FieldControl control(wrapped);
    auto layout = makeLayout(wrapped, control);
    control.setText(text);
    layout->setArea(QRect(5, 5, 2000, 120));
    const qsizetype units = control.store().units();
    std::vector<double> stops;
    for (qsizetype p = 0; p <= units; p = control.nextGrapheme(p)) {
        stops.push_back(layout->caretRect(p, false).left());
        if (p == units)
            break;
    }
    for (qsizetype p = 0; p < units; p = control.nextGrapheme(p)) {
        const qsizetype next = control.nextGrapheme(p);
        const QRectF box = layout->characterRect(p);
        if (box.width() < 4)
            continue; // no room for two points apart
        // Where the direction turns, the carets at a grapheme's ends stand apart, other carets
        // between them: that span is not the grapheme's box.
        if (std::any_of(stops.begin(), stops.end(), [&](double x) { return x > box.left() + 0.01 && x < box.right() - 0.01; }))
            continue;
        const double y = box.center().y();
        // Which side of the box each end stands on, from the carets at those ends.
        const double startX = layout->caretRect(p, false).left();
        const bool startOnLeft = std::abs(startX - box.left()) <= std::abs(startX - box.right());
        const qsizetype leftEnd = startOnLeft ? p : next;
        const qsizetype rightEnd = startOnLeft ? next : p;
        const qsizetype atLeft = layout->hitTest(QPointF(box.left() + box.width() / 4, y)).first;
        const qsizetype atRight = layout->hitTest(QPointF(box.right() - box.width() / 4, y)).first;
        QVERIFY2(atLeft == leftEnd && atRight == rightEnd,
                 qPrintable(QStringLiteral("grapheme [%1, %2) in [%3, %4]: left quarter hit %5, right quarter %6")
                                .arg(p).arg(next).arg(box.left()).arg(box.right()).arg(atLeft).arg(atRight)));
    }
}

void TestFieldLayout::rowsShownFollowTheTopRow()
{
    FieldControl control(true);
    WrappedLayout layout(control, fieldFont());
    control.setLayout(&layout);
    control.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    layout.setArea(QRect(0, 0, 300, int(std::ceil(3 * layout.rowHeight()))));
    QCOMPARE(layout.visibleRowCount(), 3);
    layout.setTopRow(4);
    const auto rows = layout.visibleRows();
    QCOMPARE(rows.front().number, qsizetype(4));
    QCOMPARE(rows.front().rect.top(), 0.0);
    QCOMPARE(control.store().mid(rows.front().start, rows.front().end - rows.front().start), QStringLiteral("5"));
    // A caret on the top row is drawn at the top; the same row's shape is what the paint gets.
    QCOMPARE(layout.caretRect(rows.front().start, false).top(), 0.0);
    QCOMPARE(layout.shapeVisible(rows.front()).rowRect, rows.front().rect);
    QCOMPARE(layout.visibleRange(), std::make_pair(rows.front().start, rows.back().end));
}

void TestFieldLayout::lineScrollMovesTheCarets()
{
    FieldControl control(false);
    LineLayout layout(control, fieldFont());
    control.setLayout(&layout);
    control.setText(QString(200, QLatin1Char('m')));
    layout.setArea(QRect(0, 0, 100, 30));
    const double before = layout.caretRect(150, false).left();
    layout.setScrollX(300);
    QCOMPARE(layout.caretRect(150, false).left(), before - 300);
    // Past the end, the scroll is brought back so the line's end stands at the area's edge.
    layout.setScrollX(1e9);
    layout.clampScrollX();
    QVERIFY(std::abs(layout.caretRect(200, false).left() - 99) < 1.5);
    QCOMPARE(layout.visibleRange().second, qsizetype(200));
}

void TestFieldLayout::lineMeasuredFromEitherEnd_data()
{
    QTest::addColumn<QString>("piece");
    QTest::newRow("words") << QStringLiteral("Čez šest žab, „12“ – ");
    QTest::newRow("columns") << QStringLiteral("Kamnik\t1241\tLjubljana\t");
    QTest::newRow("a tab now and then") << QStringLiteral("beseda ena dve tri štiri pet šest sedem osem devet\t");
    QTest::newRow("marks") << QStringLiteral("e\u0301a\u0308\u0323 o\u030c ");
    QTest::newRow("right to left") << QStringLiteral("שלום עולם مرحبا بالعالم ");
    QTest::newRow("surrogates") << QStringLiteral("😀👍🏽 🇸🇮 a👩‍💻 ");
    QTest::newRow("line breaks") << QStringLiteral("ab\r\n\r\ncd \r\n\r");
    QTest::newRow("ideographs") << QStringLiteral("漢字かな。");
}

// A long line pasted over a short one, the caret at its end: the view is measured from the
// line's end, and shows what the line measured from its start shows at the same place. Home,
// a click in the middle, End again, typing at the end, deleting and scrolling back over some
// views (line breaks, tabs and pairs falling at the window's edges) keep it so.
void TestFieldLayout::lineMeasuredFromEitherEnd()
{
    QFETCH(QString, piece);
    QString text;
    for (int i = 0; text.size() < 150000; ++i)
        text += piece + QString::number(i % 97) + u' ';
    PastedOver pasted(text);
    auto &[control, layout] = pasted;
    const qsizetype units = control.store().units();
    layout.scrollToShow(control.cursor());
    QVERIFY(layout.measuredFromEnd());
    compareWithMeasuredFromStart(layout, control.store().text());
    QCOMPARE(layout.visibleRange().second, units);

    layout.scrollToShow(0); // Home
    QVERIFY(!layout.measuredFromEnd());
    QCOMPARE(layout.scrollX(), 0.0);
    compareWithMeasuredFromStart(layout, control.store().text());
    const auto [shownFirst, shownLast] = layout.visibleRange();
    const qsizetype middle = control.snap((shownFirst + shownLast) / 2);
    const qsizetype clicked = layout.hitTest(layout.caretRect(middle, false).center()).first;
    QVERIFY(clicked > shownFirst && clicked < shownLast);
    layout.scrollToShow(clicked);
    QCOMPARE(layout.scrollX(), 0.0);

    layout.scrollToShow(units); // End
    QVERIFY(layout.measuredFromEnd());
    compareWithMeasuredFromStart(layout, control.store().text());

    control.setSelection(units, units);
    control.typeText(QStringLiteral("x ") + piece);
    layout.scrollToShow(control.cursor());
    compareWithMeasuredFromStart(layout, control.store().text());
    control.deleteBackward(false);
    control.deleteBackward(true);
    layout.clampScrollX();
    layout.scrollToShow(control.cursor());
    compareWithMeasuredFromStart(layout, control.store().text());
    QCOMPARE(layout.visibleRange().second, control.store().units());

    // Back over some views, a few units at a time, then a long way back.
    for (int step = 0; step < 12; ++step) {
        layout.setScrollX(layout.scrollX() - 23.7);
        compareWithMeasuredFromStart(layout, control.store().text());
    }
    layout.scrollToShow(control.store().units() - 20000);
    QVERIFY(layout.measuredFromEnd());
    compareWithMeasuredFromStart(layout, control.store().text());
}

// A view from the end scrolled back further than the tail may reach goes over to the frame from
// the start, showing the same text at the same place.
void TestFieldLayout::lineViewedFarBackFromItsEnd()
{
    QString text;
    for (int i = 0; text.size() < (qsizetype(1) << 20) + 300000; ++i)
        text += QStringLiteral("beseda %1, še ena\t").arg(i % 1000);
    FieldControl control(false);
    LineLayout layout(control, fieldFont());
    control.setLayout(&layout);
    layout.setArea(QRect(3, 2, 300, 24));
    control.setText(text);
    layout.scrollToShow(control.store().units());
    QVERIFY(layout.measuredFromEnd());
    const qsizetype shownBefore = layout.visibleRange().first;
    layout.setScrollX(layout.scrollX() - 9e6); // some 1.1 Mi units back
    const qsizetype shown = layout.visibleRange().first;
    QVERIFY(!layout.measuredFromEnd());
    QVERIFY(shownBefore - shown > (qsizetype(1) << 20));
    compareWithMeasuredFromStart(layout, text);
}

void TestFieldLayout::lineMeasuredFromTheMiddle_data()
{
    QTest::addColumn<QString>("piece");
    QTest::newRow("combining marks") << QStringLiteral("ka\u0301j\u0323e\u0300\u0302 zo\u0308\u0301b ");
    QTest::newRow("columns") << QStringLiteral("Kamnik d.o.o.\t12,50 €\tLjubljana\t");
    QTest::newRow("ideographs") << QStringLiteral("漢字仮名交じり文。中文字");
    QTest::newRow("devanagari") << QStringLiteral("नमस्ते दुनिया क्षत्रिय ");
    QTest::newRow("words") << QStringLiteral("beseda še ena, ");
}

// A caret put in the middle of a long line, far from both of its ends (as SelStart or a screen
// reader puts it): the view is measured from a run start before it, its x distances those of
// the line measured from its start, and shows what that line shows at the same place. Typing
// there, a view moved back over some thousand units, the x positions freed and asked again, a
// long selection deleted, a tab typed, Home and the middle again, and End keep it so.
void TestFieldLayout::lineMeasuredFromTheMiddle()
{
    QFETCH(QString, piece);
    QString text;
    for (int i = 0; text.size() < 400000; ++i)
        text += piece + QString::number(i % 97) + u' ';
    FieldControl control(false);
    LineLayout layout(control, fieldFont());
    control.setLayout(&layout);
    layout.setArea(QRect(3, 2, 300, 24));
    control.setText(text);
    const qsizetype middle = control.snap(text.size() / 2);
    control.setSelection(middle, middle);
    layout.scrollToShow(middle);
    QVERIFY(layout.measuredFromMiddle());
    {
        const LineMetrics whole(control.store(), fieldFont());
        const double base = layout.xOf(middle);
        const double wholeBase = whole.xOfPosition(middle);
        for (qsizetype p = middle - 5000; p <= middle + 5000; p += 37) {
            const qsizetype q = control.snap(p);
            const double distance = layout.xOf(q) - base;
            QVERIFY2(std::abs(distance - (whole.xOfPosition(q) - wholeBase)) < 1e-3, qPrintable(QString::number(q)));
        }
        QVERIFY(layout.measuredFromMiddle()); // the view stays in its frame
    }
    const auto showsCaret = [&] {
        layout.scrollToShow(control.cursor());
        compareWithMeasuredFromStart(layout, control.store().text());
        const qsizetype first = layout.visibleRange().first;
        const double caret = layout.xOf(control.cursor()) - layout.scrollX();
        QVERIFY2(caret >= 0 && caret <= layout.area().width(), qPrintable(QString::number(caret)));
        QVERIFY(control.cursor() >= first);
    };
    showsCaret();
    QVERIFY(layout.measuredFromMiddle());

    control.typeText(QStringLiteral("xyz ") + piece);
    showsCaret();
    QVERIFY(layout.measuredFromMiddle());
    for (int step = 0; step < 16; ++step) {
        layout.setScrollX(layout.scrollX() - 211.3);
        if (step % 5 == 0)
            compareWithMeasuredFromStart(layout, control.store().text());
    }
    QVERIFY(layout.measuredFromMiddle());
    compareWithMeasuredFromStart(layout, control.store().text());
    const qsizetype shownFirst = layout.visibleRange().first;
    const double shownX = layout.xOf(shownFirst) - layout.scrollX();
    layout.release(); // the field hidden and shown again: the same view
    QVERIFY(layout.measuredFromMiddle());
    QCOMPARE(layout.visibleRange().first, shownFirst);
    QVERIFY(std::abs(layout.xOf(shownFirst) - layout.scrollX() - shownX) < 1e-3);
    compareWithMeasuredFromStart(layout, control.store().text());

    layout.scrollToShow(0); // Home
    QVERIFY(!layout.measuredFromMiddle() && !layout.measuredFromEnd());
    QCOMPARE(layout.scrollX(), 0.0);
    compareWithMeasuredFromStart(layout, control.store().text());
    const qsizetype back = control.snap(middle - 20000);
    control.setSelection(back, back);
    showsCaret();
    QVERIFY(layout.measuredFromMiddle());

    const qsizetype at = control.cursor();
    control.setSelection(at, at + 100000);
    control.deleteBackward(false);
    showsCaret();
    control.typeText(QStringLiteral("\t")); // in a line without tabs, measured from the start
    showsCaret();
    control.setSelection(control.store().units(), control.store().units()); // End
    showsCaret();
    QVERIFY(layout.measuredFromEnd());
    QCOMPARE(layout.visibleRange().second, control.store().units());
}

// A line of one letter held down has no run start to measure its end from: it is measured by
// count, and shows what the same line measured from its start shows, after a paste over, Home,
// a click, End, typing, deletes in the middle and at the run's edges and another letter in it.
void TestFieldLayout::lineOfOneLetterRepeated()
{
    PastedOver pasted(QString(200003, QLatin1Char('a')));
    auto &[control, layout] = pasted;
    const auto check = [&] {
        layout.scrollToShow(control.cursor());
        compareWithMeasuredFromStart(layout, control.store().text());
        const auto [first, last] = layout.visibleRange();
        QVERIFY(control.cursor() >= first && control.cursor() <= last);
    };
    check();
    QCOMPARE(layout.visibleRange().second, control.store().units());

    control.setSelection(0, 0); // Home
    check();
    QCOMPARE(layout.scrollX(), 0.0);
    const auto [shownFirst, shownLast] = layout.visibleRange();
    const qsizetype clicked = layout.hitTest(layout.caretRect((shownFirst + shownLast) / 2, false).center()).first;
    QVERIFY(clicked > shownFirst && clicked < shownLast);
    control.setSelection(clicked, clicked);
    check();

    const qsizetype end = control.store().units();
    control.setSelection(end, end); // End, then typing
    check();
    control.typeText(QStringLiteral("aaa"));
    check();
    control.deleteBackward(false); // at the run's far edge
    check();
    // In the middle of the run: a letter typed and deleted, another letter in it for good.
    const qsizetype middle = control.store().units() / 2;
    control.setSelection(middle, middle);
    control.typeText(QStringLiteral("a"));
    check();
    control.deleteBackward(false);
    check();
    control.typeText(QStringLiteral("b"));
    check();
    control.setSelection(middle - 4000, middle - 3000);
    control.deleteBackward(false);
    check();
    // At the near edge, then the view at the end again.
    control.setSelection(1, 1);
    control.deleteBackward(false);
    check();
    control.setSelection(control.store().units(), control.store().units());
    check();
    QCOMPARE(layout.visibleRange().second, control.store().units());
}

void TestFieldLayout::editsAndAreasDropTheShapes()
{
    QFETCH(bool, wrapped);
    FieldControl control(wrapped);
    auto layout = makeLayout(wrapped, control);
    control.setText(QStringLiteral("abc"));
    layout->setArea(QRect(0, 0, 300, 100));
    const double end = layout->caretRect(3, false).left();
    control.setSelection(3, 3);
    control.typeText(QStringLiteral("WWW"));
    QVERIFY(layout->caretRect(6, false).left() > end + 10);

    // Kept shapes answer as fresh ones would: the same carets with the cache on and off.
    QList<double> kept;
    QList<double> fresh;
    for (qsizetype p = 0; p <= 6; ++p)
        kept << layout->caretRect(p, false).left();
    layout->setShapeCacheEnabled(false);
    for (qsizetype p = 0; p <= 6; ++p)
        fresh << layout->caretRect(p, false).left();
    QCOMPARE(kept, fresh);

    // A new area moves what was shaped for the old one.
    layout->setShapeCacheEnabled(true);
    const double x = layout->caretRect(0, false).left();
    layout->setArea(QRect(40, 0, 300, 100));
    QCOMPARE(layout->caretRect(0, false).left(), x + 40);
}

namespace {

// A row as the paint sees it: its text and whether it ends its hard line.
struct PaintedRow {
    QString text;
    qsizetype start { 0 };
    bool lastOfLine { false };
};

QList<PaintedRow> paintedRows(const WrappedLayout &layout, const TextStore &store)
{
    QList<PaintedRow> rows;
    for (qsizetype i = 0; i < layout.rowCount(); ++i) {
        const Row row = layout.rows().row(i);
        rows.append({ store.mid(row.start, row.length), row.start, row.lastOfLine });
        (void)layout.shapeRow(i); // as the paint shapes it, which finds its line's direction
    }
    return rows;
}

const QString kWords = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
                                      "omicron pi rho sigma tau upsilon phi chi psi omega");

} // namespace

void TestFieldLayout::editsReportTheRowsTheyChange_data()
{
    // The text is five short hard lines, the third of them a paragraph wrapped to several rows
    // at the area's 200 px. -1: the change's rows are not given, only that they cover every row
    // that changed.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("added");
    const QString lines = QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\nfive");
    QTest::newRow("an insert within a row") << lines << 6 << 6 << QStringLiteral("x") << 1 << 1 << 1;
    QTest::newRow("an insert that adds a row") << lines << 6 << 6 << QStringLiteral(" ") + kWords.left(40) << 1 << 1 << 2;
    QTest::newRow("a line break inserted") << lines << 6 << 6 << QStringLiteral("\r\n") << 1 << 1 << 2;
    QTest::newRow("a delete that joins lines") << lines << 8 << 10 << QString() << 1 << 2 << 1;
    QTest::newRow("a delete of a whole line") << lines << 8 << 15 << QString() << 1 << 2 << 1;
    QTest::newRow("an edit at the end") << lines << 26 << 26 << QStringLiteral("s") << 4 << 1 << 1;
    QTest::newRow("a line break at the end") << lines << 26 << 26 << QStringLiteral("\r\n") << 4 << 1 << 2;
    QTest::newRow("the text emptied") << lines << 0 << 26 << QString() << 0 << 5 << 1;
    const QString paragraph = QStringLiteral("one\r\n") + kWords + QStringLiteral("\r\nthree\r\nfour");
    const int end = int(QStringLiteral("one\r\n").size() + kWords.size());
    QTest::newRow("an insert in a paragraph's last row") << paragraph << end << end << QStringLiteral("s") << -1 << 1 << 1;
    QTest::newRow("an insert in a paragraph's first row") << paragraph << 5 + 6 << 5 + 6 << QStringLiteral("xx") << -1 << -1 << -1;
    QTest::newRow("a word taken from a paragraph") << paragraph << 5 + 12 << 5 + 18 << QString() << -1 << -1 << -1;
    // A line of digits, which have no direction, turns right to left with a Hebrew letter
    // before them: every row of its line is drawn anew.
    const QString digits = QStringLiteral("one\r\n") + QStringLiteral("12 345 6789 ").repeated(12) + QStringLiteral("\r\nthree");
    QTest::newRow("a line's direction turned") << digits << 5 << 6 << QStringLiteral("\u05d0") << 1 << -1 << -1;
}

void TestFieldLayout::editsReportTheRowsTheyChange()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, inserted);
    QFETCH(int, first);
    QFETCH(int, removed);
    QFETCH(int, added);
    FieldControl control(true);
    WrappedLayout layout(control, fieldFont());
    control.setLayout(&layout);
    control.setText(text);
    layout.setArea(QRect(0, 0, 200, 400));
    const QList<PaintedRow> before = paintedRows(layout, control.store());
    QCOMPARE(control.replace(from, to, inserted), FieldEditResult::Changed);
    const RowChange change = layout.rowsChanged();
    const QList<PaintedRow> after = paintedRows(layout, control.store());

    QVERIFY(!change.all());
    if (first >= 0)
        QCOMPARE(change.first, qsizetype(first));
    if (removed >= 0)
        QCOMPARE(change.removed, qsizetype(removed));
    if (added >= 0)
        QCOMPARE(change.inserted, qsizetype(added));
    // What it leaves out is painted as it was: the rows before it where they were, the rows
    // after it with the text they had, moved by the rows it gained.
    QCOMPARE(after.size() - before.size(), change.inserted - change.removed);
    QVERIFY(change.first + change.removed <= before.size());
    for (qsizetype i = 0; i < change.first; ++i) {
        QCOMPARE(after[i].text, before[i].text);
        QCOMPARE(after[i].start, before[i].start);
        QCOMPARE(after[i].lastOfLine, before[i].lastOfLine);
    }
    for (qsizetype i = change.first + change.removed, j = change.first + change.inserted; i < before.size(); ++i, ++j) {
        QCOMPARE(after[j].text, before[i].text);
        QCOMPARE(after[j].lastOfLine, before[i].lastOfLine);
    }
    // The rows of a line whose direction turned are all of them.
    if (inserted == QStringLiteral("\u05d0"))
        QCOMPARE(change.inserted, after.size() - 2);
}

void TestFieldLayout::rowsAnEditLeavesKeepTheirShapes_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("inserted");
    // The text: short lines, a paragraph of several rows, a right-to-left line and tabs.
    QTest::newRow("a letter in a short line") << 5 << 5 << QStringLiteral("x");
    QTest::newRow("a row gained in the paragraph") << 20 << 20 << kWords.left(50);
    QTest::newRow("a word taken from the paragraph") << 30 << 37 << QString();
    QTest::newRow("a line break") << 8 << 8 << QStringLiteral("\r\n");
    QTest::newRow("two lines joined") << 3 << 5 << QString();
    QTest::newRow("a tab in the last line") << 250 << 250 << QStringLiteral("\t");
    QTest::newRow("Hebrew before the right-to-left line") << 180 << 180 << QStringLiteral("\u05d0 ");
}

namespace {

// Every row the layout shows, as kept, beside the same row shaped afresh.
void compareWithShapedAfresh(const WrappedLayout &layout)
{
    for (const FieldLayout::VisibleRow &row : layout.visibleRows()) {
        const Shaped shown = layout.shapeVisible(row);
        const Shaped fresh = layout.shapeRow(row.number);
        const QString where = QStringLiteral("row %1").arg(row.number);
        QVERIFY2(shown.start == fresh.start && shown.length == fresh.length && shown.rtl == fresh.rtl, qPrintable(where));
        QCOMPARE(shown.rowRect, fresh.rowRect);
        QCOMPARE(shown.runs.size(), fresh.runs.size());
        for (size_t i = 0; i < fresh.runs.size(); ++i) {
            const ShapedRun &a = shown.runs[i];
            const ShapedRun &b = fresh.runs[i];
            QVERIFY2(a.start == b.start && a.length == b.length && a.left == b.left && a.right == b.right && a.scale == b.scale,
                     qPrintable(where));
            QCOMPARE(a.layout ? a.layout->text() : QString(), b.layout ? b.layout->text() : QString());
        }
        for (qsizetype p = fresh.start; p <= fresh.start + fresh.length; ++p)
            QCOMPARE(shown.caretX(p), fresh.caretX(p));
    }
}

} // namespace

// What the paint shaped before an edit and the edit left as it was is drawn again as kept,
// moved with the text and the rows, and through a scroll: each row shown is what shaping it
// afresh gives.
void TestFieldLayout::rowsAnEditLeavesKeepTheirShapes()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, inserted);
    const QString text = QStringLiteral("one\r\ntwo\r\n") + kWords + QStringLiteral(" ") + kWords.left(60)
        + QStringLiteral("\r\nthree\r\n\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd 12 ab\r\nfour\tfive\tsix\r\n")
        + kWords.left(40) + QStringLiteral("\r\nend");
    FieldControl control(true);
    WrappedLayout layout(control, fieldFont());
    control.setLayout(&layout);
    control.setText(text);
    layout.setArea(QRect(4, 3, 200, 600));
    QVERIFY(layout.rowCount() > 8);
    for (const FieldLayout::VisibleRow &row : layout.visibleRows())
        static_cast<void>(layout.shapeVisible(row)); // as the paint shapes them
    QCOMPARE(control.replace(from, to, inserted), FieldEditResult::Changed);
    QVERIFY(!layout.rowsChanged().all());
    QCOMPARE(qsizetype(layout.visibleRows().size()), layout.rowCount());
    // Shown, then scrolled down and up again: a scroll keeps them too, moved with the rows.
    for (const qsizetype top : { qsizetype(0), qsizetype(3), qsizetype(1) }) {
        layout.setTopRow(top);
        compareWithShapedAfresh(layout);
        if (QTest::currentTestFailed())
            return;
    }
}

// A text set whole, or put back by undo, changes every row: nothing painted before stands.
void TestFieldLayout::newTextsChangeEveryRow()
{
    FieldControl control(true);
    WrappedLayout layout(control, fieldFont());
    control.setLayout(&layout);
    layout.setArea(QRect(0, 0, 200, 400));
    control.setText(kWords);
    QVERIFY(layout.rowsChanged().all());
    QVERIFY(layout.rowCount() > 2); // the rows wrapped: an edit now changes only some
    control.replace(0, 5, QStringLiteral("ALPHA"));
    QVERIFY(!layout.rowsChanged().all());
    control.setText(QStringLiteral("short"));
    QVERIFY(layout.rowsChanged().all());
    QCOMPARE(layout.rowCount(), qsizetype(1));
    // A text set as a step of the history, then undone: the old text comes back whole.
    control.setText(kWords, FieldControl::History::Step);
    QVERIFY(layout.rowCount() > 2);
    control.undo();
    QVERIFY(layout.rowsChanged().all());
    QCOMPARE(layout.rowCount(), qsizetype(1));
}

QTEST_MAIN(TestFieldLayout)
#include "test_field_layout.moc"
