// The field's two layouts on their own, over a plain control and no widget: the width pushed in
// re-wraps the rows, a point over a caret hits that caret's position, the rows shown follow the
// top row and the scroll, and an edit or a new area drops whatever was shaped before it.

#include "FieldControl.h"
#include "FieldFont.h"
#include "FieldLayout.h"

#include <QTest>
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

} // namespace

class TestFieldLayout final : public QObject {
    Q_OBJECT

private slots:
    void pushedWidthRewraps();
    void pointOverACaretHitsIt_data() { addKinds(); }
    void pointOverACaretHitsIt();
    void rowsShownFollowTheTopRow();
    void lineScrollMovesTheCarets();
    void editsAndAreasDropTheShapes_data() { addKinds(); }
    void editsAndAreasDropTheShapes();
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
    control.setText(QStringLiteral("héllo wörld,\tab cd efgh ijkl"));
    layout->setArea(QRect(5, 5, wrapped ? 70 : 400, 120));
    const qsizetype units = control.store().units();
    for (qsizetype p = 0; p <= units; p = control.nextGrapheme(p)) {
        const QRectF caret = layout->caretRect(p, false);
        const auto [hit, softEnd] = layout->hitTest(caret.center());
        QCOMPARE(hit, p);
        QVERIFY(!softEnd || wrapped);
        if (p == units)
            break;
    }
    // Left of the text is its start, far right of the last row is the end.
    QCOMPARE(layout->hitTest(QPointF(0, 6)).first, qsizetype(0));
    QCOMPARE(layout->hitTest(QPointF(5000, 6 + (layout->rowCount() - 1) * layout->rowHeight())).first, units);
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

QTEST_MAIN(TestFieldLayout)
#include "test_field_layout.moc"
