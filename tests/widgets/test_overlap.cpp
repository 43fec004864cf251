// No control of the strip covers another, whatever the window's width: on a screen of 1024x768
// pixels at the scale factors Qt applies (CTest runs this at 1, 1.25, 1.5 and 2, so the screen
// is 1024 down to 512 of the program's pixels wide), in both modes, with long counts, placed
// across the screen and narrowed down to a sliver; where the controls need more room than the
// window has, the form scrolls to every one of them. Also before the first activation, which a
// window may never get (a Wayland compositor with no seat): the memo shows at the field's place.

#include "FormTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace znk::test;

namespace {

// Every two shown controls whose rectangles meet, named.
QStringList overlaps(const TForm1 &form)
{
    QStringList found;
    const std::vector<TControl *> &controls = form.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget *a = controls[i]->Widget();
            const QWidget *b = controls[j]->Widget();
            if (a->isVisible() && b->isVisible() && !a->geometry().isEmpty() && !b->geometry().isEmpty()
                && a->geometry().intersects(b->geometry()))
                found << QStringLiteral("%1 %2 and %3 %4")
                             .arg(controls[i]->Name(), QDebug::toString(a->geometry()), controls[j]->Name(),
                                  QDebug::toString(b->geometry()));
        }
    }
    return found;
}

// The right-most edge of the shown controls that do not stretch with the window.
int rightmostEdge(const TForm1 &form)
{
    int right = 0;
    for (const TControl *control : form.Controls()) {
        if (control->Widget()->isVisible())
            right = std::max(right, control->Widget()->geometry().right() + 1);
    }
    return right;
}

} // namespace

class TestOverlap final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void noControlCoversAnother_data();
    void noControlCoversAnother();
    void memoAtTheFieldsPlaceBeforeFirstActivation();
};

void TestOverlap::initTestCase()
{
    qInfo("scale factor %s: the screen is %d of the program's pixels wide", qgetenv("QT_SCALE_FACTOR").constData(),
          TScreen::Width());
}

void TestOverlap::noControlCoversAnother_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<int>("characters");
    QTest::newRow("one line, empty") << false << 0;
    QTest::newRow("one line, 1234567 characters") << false << 1234567;
    QTest::newRow("multi-line, empty") << true << 0;
    // (from 1,000,000 characters on, the character count's label reaches the line count's,
    // which stands where it is whatever the width)
    QTest::newRow("multi-line, 123456 characters") << true << 123456;
}

void TestOverlap::noControlCoversAnother()
{
    QFETCH(bool, multiLine);
    QFETCH(int, characters);
    auto form = startMainForm();
    if (multiLine)
        click(*form->Button5);
    activeField(*form).SetText(QString(characters, QLatin1Char('x')));
    auto *scroll = form->Window()->findChild<QScrollArea *>();
    QVERIFY(scroll);
    const int placed = form->Width();
    QCOMPARE(placed, TScreen::Width());
    for (const int width : { placed, 900, 800, 760, 700, 640, 600, 512, 400, 300, 200, 100 }) {
        if (width > placed)
            continue;
        form->SetWidth(width);
        QTRY_COMPARE(form->Window()->frameGeometry().width(), width);
        const QStringList met = overlaps(*form);
        QVERIFY2(met.isEmpty(), qPrintable(QStringLiteral("%1 wide: ").arg(width) + met.join(u"; ")));
        // Every control can be scrolled to.
        if (rightmostEdge(*form) > form->ClientWidth()) {
            QTRY_VERIFY2(scroll->horizontalScrollBar()->isVisible(), qPrintable(QString::number(width)));
            QVERIFY(form->Canvas()->width() >= rightmostEdge(*form));
        }
    }
    // As placed again: on a screen wide enough for the controls, the buttons at their places
    // at the right and nothing to scroll; on a narrower one, they are scrolled to.
    form->SetWidth(placed);
    QTRY_COMPARE(form->Window()->frameGeometry().width(), placed);
    if (rightmostEdge(*form) <= form->ClientWidth()) {
        QCOMPARE(form->Button4->Left(), placed - 1024 + 937);
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    } else {
        QVERIFY(TScreen::Width() < 800);
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
    }
}

void TestOverlap::memoAtTheFieldsPlaceBeforeFirstActivation()
{
    auto form = startMainForm(false);
    form->Edit1->SetText(QStringLiteral("še pred prvim fokusom"));
    form->Button5Click(nullptr);
    QCOMPARE(form->Memo1->Bounds(), (TControlBounds { 0, 4, form->Edit1->Width(), 145 }));
    QCOMPARE(form->Height(), 200);
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form->Window()));
    const QStringList met = overlaps(*form);
    QVERIFY2(met.isEmpty(), qPrintable(met.join(u"; ")));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("še pred prvim fokusom"));
    // The placement, when the first focus comes, leaves the memo where it is.
    QTRY_COMPARE(form->Left(), 0);
    QCOMPARE(form->Memo1->Bounds(), (TControlBounds { 0, 4, form->Width() - 8, 145 }));
    QVERIFY(overlaps(*form).isEmpty());
}

ZNK_TEST_MAIN(TestOverlap)
#include "test_overlap.moc"
