// The strip at a scale factor that Qt applies on its own (QT_SCALE_FACTOR): the stored sizes are
// the program's pixels, so at every factor the window spans the same logical screen, its client
// area and every control stand exactly where they stand at 1x, and nothing scrolls. CTest runs
// this at 1, 1.5 and 2 on screens of 1024x768 logical pixels; the offscreen platform's frame is
// 2 of the screen's pixels on every side, as a window manager that knows nothing of the factor
// draws it.

#include "FormTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace znk::test;

namespace {

// The client area's height at 1x: the outer height less the frame's top and bottom.
int clientHeightAt1x(int outerHeight) { return outerHeight - 2 - 2; }

} // namespace

class TestScale final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void oneLineStripAsAt1x();
    void multiLineStripAsAt1x();
};

void TestScale::initTestCase()
{
    qInfo("scale factor %s, device pixel ratio %g", qgetenv("QT_SCALE_FACTOR").constData(),
          QGuiApplication::primaryScreen()->devicePixelRatio());
    QCOMPARE(TScreen::Width(), 1024);
}

void TestScale::oneLineStripAsAt1x()
{
    auto form = startMainForm();
    QCOMPARE((QList<int> { form->Left(), form->Top(), form->Width(), form->Height() }), (QList<int> { 0, 0, 1024, 82 }));
    const QRect frame = form->Window()->frameGeometry();
    QCOMPARE(frame.topLeft(), QPoint(0, 0));
    QCOMPARE(frame.width(), 1024); // across the whole screen
    QCOMPARE(form->ClientHeight(), clientHeightAt1x(82)); // no band under the bottom row
    QCOMPARE(form->Edit1->Widget()->geometry(), QRect(0, 4, 1016, 24));
    QCOMPARE(form->CheckBox1->Widget()->geometry(), QRect(504, 35, 105, 17));
    int left = 617;
    for (const TButton *button : { form->Button5.get(), form->Button1.get(), form->Button2.get(),
                                   form->Button3.get(), form->Button4.get() }) {
        QCOMPARE(button->Widget()->geometry(), QRect(left, 35, 75, 17));
        left += 80;
    }
    QCOMPARE(form->Label1->Widget()->pos(), QPoint(8, 35));
    auto *scroll = form->Window()->findChild<QScrollArea *>();
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
}

void TestScale::multiLineStripAsAt1x()
{
    auto form = startMainForm();
    click(*form->Button5);
    QCOMPARE(form->Height(), 200);
    QTRY_COMPARE(form->ClientHeight(), clientHeightAt1x(200));
    QCOMPARE(form->Memo1->Widget()->geometry(), QRect(0, 4, 1016, 145));
    QCOMPARE(form->Button4->Widget()->geometry(), QRect(937, 35 + 118, 75, 17));
    QCOMPARE(form->Label2->Widget()->pos(), QPoint(144, 35 + 118));
    auto *scroll = form->Window()->findChild<QScrollArea *>();
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
}

ZNK_TEST_MAIN(TestScale)
#include "test_scale.moc"
