// The anchor rule: how each anchor set follows growth and shrinkage of the window, including
// sizes that go below zero and come back, and a flag added later.

#include "Anchors.h"

#include <QTest>
#include <climits>
#include <vector>

Q_DECLARE_METATYPE(TControlBounds)

struct Step {
    int dx;
    int dy;
};
Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<TAnchoredBounds>)

class TestAnchors final : public QObject {
    Q_OBJECT

private slots:
    void relayout_data();
    void relayout();
    void negativeSizeIsRememberedAndRestored();
    void flagAddedLaterMeasuresFromThen();
    void mainWindowPlacementOnWideScreen();
    void widthChangeToSeparate_data();
    void widthChangeToSeparate();
};

void TestAnchors::relayout_data()
{
    QTest::addColumn<TControlBounds>("start");
    QTest::addColumn<int>("anchors");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<TControlBounds>("expected");

    const TControlBounds b { 10, 20, 100, 50 };
    QTest::newRow("left top: grow") << b << int(akLeft | akTop) << 30 << 40 << b;
    QTest::newRow("left top: shrink") << b << int(akLeft | akTop) << -30 << -40 << b;
    QTest::newRow("left right: width follows") << b << int(akLeft | akTop | akRight) << 30 << 40 << TControlBounds { 10, 20, 130, 50 };
    QTest::newRow("left right: shrink") << b << int(akLeft | akTop | akRight) << -30 << 0 << TControlBounds { 10, 20, 70, 50 };
    QTest::newRow("right bottom: moves") << b << int(akRight | akBottom) << 30 << 40 << TControlBounds { 40, 60, 100, 50 };
    QTest::newRow("right bottom: moves back") << b << int(akRight | akBottom) << -30 << -40 << TControlBounds { -20, -20, 100, 50 };
    QTest::newRow("left bottom: down only") << b << int(akLeft | akBottom) << 30 << 40 << TControlBounds { 10, 60, 100, 50 };
    QTest::newRow("all four: both stretch") << b << int(akLeft | akTop | akRight | akBottom) << 30 << 40 << TControlBounds { 10, 20, 130, 90 };
    QTest::newRow("none: half, even") << b << 0 << 30 << 40 << TControlBounds { 25, 40, 100, 50 };
    QTest::newRow("none: half, odd, truncated") << b << 0 << 31 << -31 << TControlBounds { 25, 5, 100, 50 };
    QTest::newRow("none: -1 moves nothing") << b << 0 << -1 << 1 << b;
    QTest::newRow("stretch below zero") << b << int(akLeft | akTop | akRight | akBottom) << -150 << -70 << TControlBounds { 10, 20, -50, -20 };
}

void TestAnchors::relayout()
{
    QFETCH(TControlBounds, start);
    QFETCH(int, anchors);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(TControlBounds, expected);
    QCOMPARE(anchorRelayout(start, TAnchors(anchors), dx, dy), expected);
}

void TestAnchors::negativeSizeIsRememberedAndRestored()
{
    const TAnchors stretch = akLeft | akTop | akRight | akBottom;
    const TControlBounds start { 0, 4, 1016, 145 };
    TControlBounds b = start;
    for (const int dy : { -100, -100, -100 })
        b = anchorRelayout(b, stretch, 0, dy);
    QCOMPARE(b.height, -155); // no visible area, but remembered
    for (const int dy : { 150, 150 })
        b = anchorRelayout(b, stretch, 0, dy);
    QCOMPARE(b, start);
}

void TestAnchors::flagAddedLaterMeasuresFromThen()
{
    // The memo is anchored top, left and right; the window grows from 82 to 200 (the memo does
    // not follow), then it gains the bottom anchor and follows every later change.
    TAnchors anchors = akLeft | akTop | akRight;
    TControlBounds memo { 0, 4, 1016, 145 };
    memo = anchorRelayout(memo, anchors, 0, 200 - 82);
    QCOMPARE(memo.height, 145);
    anchors |= akBottom;
    memo = anchorRelayout(memo, anchors, 0, 81 - 200);
    QCOMPARE(memo.height, 26);
    memo = anchorRelayout(memo, anchors, 0, 200 - 81);
    QCOMPARE(memo.height, 145);
    memo = anchorRelayout(memo, anchors, 0, 30);
    QCOMPARE(memo.height, 175);
}

void TestAnchors::mainWindowPlacementOnWideScreen()
{
    // The designed window is 911 wide; a 1024-pixel screen widens it by 113.
    const int dx = 1024 - 911;
    QCOMPARE(anchorRelayout({ 391, 35, 105, 17 }, akRight | akBottom, dx, 0).left, 504);
    QCOMPARE(anchorRelayout({ 824, 35, 75, 17 }, akRight | akBottom, dx, 0).left, 937);
    QCOMPARE(anchorRelayout({ 0, 4, 895, 24 }, akLeft | akTop | akRight, dx, 0).width, 1008);
    QCOMPARE(anchorRelayout({ 8, 35, 100, 16 }, akLeft | akBottom, dx, 0).left, 8);
}

void TestAnchors::widthChangeToSeparate_data()
{
    QTest::addColumn<std::vector<TAnchoredBounds>>("controls");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("expected"); // INT_MIN: no change separates or joins them

    const TAnchors lb = akLeft | akBottom, rb = akRight | akBottom, ltr = akLeft | akTop | akRight;
    const TAnchoredBounds label { { 8, 35, 100, 16 }, lb };
    const TAnchoredBounds box { { 504, 35, 105, 17 }, rb };
    QTest::newRow("label, then a box anchored right: it may come 388 nearer, less the gap")
        << std::vector { label, box } << 8 << -388;
    QTest::newRow("the same in the other order") << std::vector { box, label } << 8 << -388;
    QTest::newRow("no gap") << std::vector { label, box } << 0 << -396;
    QTest::newRow("already over the label: the width must grow")
        << std::vector { label, TAnchoredBounds { { 50, 35, 105, 17 }, rb } } << 8 << 66;
    QTest::newRow("rows that do not meet") << std::vector { label, TAnchoredBounds { { 504, 51, 105, 17 }, rb } }
                                          << 8 << INT_MIN;
    QTest::newRow("both anchored left keep their distance")
        << std::vector { label, TAnchoredBounds { { 144, 35, 88, 16 }, lb } } << 8 << INT_MIN;
    QTest::newRow("a stretched field and a button anchored right move together")
        << std::vector { TAnchoredBounds { { 0, 30, 500, 24 }, ltr }, box } << 8 << INT_MIN;
    QTest::newRow("a centred control moves half as fast: twice the change")
        << std::vector { label, TAnchoredBounds { { 300, 35, 50, 17 }, akBottom } } << 8 << -368;
    QTest::newRow("a control with no area takes no part")
        << std::vector { label, TAnchoredBounds { { 50, 35, 0, 17 }, rb } } << 8 << INT_MIN;
    QTest::newRow("the nearest pair decides")
        << std::vector { label, box, TAnchoredBounds { { 144, 35, 120, 16 }, lb },
                         TAnchoredBounds { { 617, 35, 75, 17 }, rb } }
        << 8 << 272 - 504;
}

void TestAnchors::widthChangeToSeparate()
{
    QFETCH(std::vector<TAnchoredBounds>, controls);
    QFETCH(int, gap);
    QFETCH(int, expected);
    const std::optional<int> change = ::widthChangeToSeparate(controls, gap);
    QCOMPARE(change.value_or(INT_MIN), expected);
    if (!change)
        return;
    // At that change no two rows' controls come nearer than the gap, and two steps less (a
    // centred control moves one pixel in two) they do.
    const auto nearest = [&](int dx) {
        int least = INT_MAX;
        for (const TAnchoredBounds &a : controls) {
            for (const TAnchoredBounds &b : controls) {
                const TControlBounds x = anchorRelayout(a.bounds, a.anchors, dx, 0);
                const TControlBounds y = anchorRelayout(b.bounds, b.anchors, dx, 0);
                if (&a != &b && x.width > 0 && y.width > 0 && x.top < y.top + y.height && y.top < x.top + x.height
                    && x.left <= y.left)
                    least = std::min(least, y.left - (x.left + x.width));
            }
        }
        return least;
    };
    QVERIFY(nearest(*change) >= gap);
    QVERIFY(nearest(*change - 2) < gap);
}

QTEST_APPLESS_MAIN(TestAnchors)
#include "test_anchors.moc"
