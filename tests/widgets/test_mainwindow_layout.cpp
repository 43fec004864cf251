// The main window as it starts: where it stands before and after its first activation, how its
// controls follow the window's size (the user's resizes, not the window system's late answers to
// the window's own requests), and the scroll bars when they do not fit.

#include "FormTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

using namespace znk::test;

class TestMainWindowLayout final : public QObject {
    Q_OBJECT

private slots:
    void beforeFirstFocusStandsWhereDesigned();
    void firstFocusPlacesStripAcrossScreen();
    void controlsFollowWiderAndTallerWindow();
    void shrinkPastZeroAndBackRestoresLayout();
    void lateAnswersAreNotTheUsersResize_data();
    void lateAnswersAreNotTheUsersResize();
    void scrollBarsOnlyWhileControlsDoNotFit();
    void tabOrderAndNames();
    void captionsFitTheirControls();
};

void TestMainWindowLayout::beforeFirstFocusStandsWhereDesigned()
{
    auto form = startMainForm(false);
    QCOMPARE(form->Left(), 192);
    QCOMPARE(form->Top(), 118);
    QCOMPARE(form->Width(), 911);
    QCOMPARE(form->Height(), 82);
    QCOMPARE(form->Caption().left(16), QStringLiteral("Znakovnik 4.0 - "));
}

void TestMainWindowLayout::firstFocusPlacesStripAcrossScreen()
{
    auto form = startMainForm();
    QCOMPARE(TScreen::Width(), 1024);
    QCOMPARE(form->Left(), 0);
    QCOMPARE(form->Top(), 0);
    QCOMPARE(form->Width(), 1024);
    QCOMPARE(form->Height(), 82);
    QTRY_COMPARE(form->Window()->frameGeometry(), QRect(0, 0, 1024, 82));
    QCOMPARE(form->Edit1->Width(), 1016);
    QCOMPARE(form->Memo1->Bounds(), (TControlBounds { 0, 4, 1016, 145 }));
    QCOMPARE(form->CheckBox1->Left(), 504);
    QCOMPARE(form->Button5->Left(), 617);
    QCOMPARE(form->Button1->Left(), 697);
    QCOMPARE(form->Button2->Left(), 777);
    QCOMPARE(form->Button3->Left(), 857);
    QCOMPARE(form->Button4->Left(), 937);
    QCOMPARE(form->Label1->Left(), 8);
    QCOMPARE(form->Label2->Left(), 144);
    QCOMPARE(form->Label3->Left(), 272);
    QCOMPARE(form->Button1->Top(), 35);
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->Widget()->geometry(), QRect(0, 4, 1016, 24));
}

void TestMainWindowLayout::controlsFollowWiderAndTallerWindow()
{
    auto form = startMainForm();
    const TControlBounds edit = form->Edit1->Bounds();
    const TControlBounds memo = form->Memo1->Bounds();
    const TControlBounds button = form->Button3->Bounds();
    const TControlBounds label = form->Label1->Bounds();
    form->SetWidth(form->Width() + 100);
    QCOMPARE(form->Edit1->Width(), edit.width + 100);
    QCOMPARE(form->Memo1->Width(), memo.width + 100); // hidden, but ready for multi-line mode
    QCOMPARE(form->Button3->Left(), button.left + 100);
    QCOMPARE(form->Label1->Bounds(), label);
    form->SetHeight(form->Height() + 30);
    QCOMPARE(form->Button3->Top(), button.top + 30);
    QCOMPARE(form->Label1->Top(), label.top + 30);
    QCOMPARE(form->Edit1->Top(), edit.top);
    QCOMPARE(form->Edit1->Height(), edit.height);
    QTRY_COMPARE(form->Window()->frameGeometry().size(), QSize(1124, 112));
    QCOMPARE(form->Button3->Widget()->geometry(), QRect(button.left + 100, button.top + 30, 75, 17));
}

void TestMainWindowLayout::shrinkPastZeroAndBackRestoresLayout()
{
    auto form = startMainForm();
    znk::test::click(*form->Button5);
    const TControlBounds memo = form->Memo1->Bounds();
    const TControlBounds button = form->Button4->Bounds();
    form->SetHeight(40); // 160 less: the memo's height goes below zero
    QCOMPARE(form->Memo1->Height(), 145 - 160);
    QCOMPARE(form->Memo1->Widget()->height(), 0);
    form->SetHeight(200);
    QCOMPARE(form->Memo1->Bounds(), memo);
    QCOMPARE(form->Button4->Bounds(), button);
}

// The window system's word on the native window's size, as it delivers it: a resize event to the
// native window. What the window does with it must not depend on when it comes.
void reportSize(TForm1 &form, int outerWidth)
{
    QWidget *window = form.Window();
    const int frame = window->frameGeometry().width() - window->width();
    QResizeEvent report(QSize(outerWidth - frame, window->height()), window->size());
    QCoreApplication::sendEvent(window->windowHandle(), &report);
}

void TestMainWindowLayout::lateAnswersAreNotTheUsersResize_data()
{
    // Steps: "ask W" sets the window's width to W; "report W" is the window system saying the
    // window is W wide. The window starts placed, 1024 wide.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("width");
    QTest::newRow("late report of the width before a newer request")
        << QStringLiteral("ask 1124, report 1024") << 1124;
    QTest::newRow("late report, then the answer") << QStringLiteral("ask 1124, report 1024, report 1124") << 1124;
    QTest::newRow("the user's resize after the answer") << QStringLiteral("ask 1124, report 1124, report 1024")
                                                         << 1024;
    QTest::newRow("two requests answered late, in order")
        << QStringLiteral("ask 1124, ask 1200, report 1024, report 1124, report 1200") << 1200;
    QTest::newRow("an answer to an earlier request, a newer still pending")
        << QStringLiteral("ask 1124, ask 1200, report 1124") << 1200;
    QTest::newRow("the user's resize") << QStringLiteral("report 1074") << 1074;
    QTest::newRow("the window system gives another width than asked")
        << QStringLiteral("ask 1124, report 1100") << 1100;
}

void TestMainWindowLayout::lateAnswersAreNotTheUsersResize()
{
    QFETCH(QString, steps);
    QFETCH(int, width);
    auto form = startMainForm();
    QTRY_COMPARE(form->Window()->frameGeometry(), QRect(0, 0, 1024, 82));
    QCoreApplication::processEvents(); // every answer to the placement is in

    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QStringList words = step.split(u' ');
        if (words.at(0) == u"ask")
            form->SetWidth(words.at(1).toInt());
        else
            reportSize(*form, words.at(1).toInt());
    }

    QCOMPARE(form->Width(), width);
    QCOMPARE(form->Edit1->Width(), width - 8);
    QCOMPARE(form->Button4->Left(), 937 + width - 1024);
    QCOMPARE(form->Label1->Left(), 8);
    QCOMPARE(form->Button4->Top(), 35);
}

void TestMainWindowLayout::scrollBarsOnlyWhileControlsDoNotFit()
{
    auto form = startMainForm();
    auto *scroll = form->Window()->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    // Narrower than the caption on the left: it no longer fits.
    form->SetWidth(100);
    QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
    form->SetWidth(1024);
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    form->SetHeight(25); // the one-line field reaches below the client area
    QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
    form->SetHeight(82);
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
}

void TestMainWindowLayout::tabOrderAndNames()
{
    auto form = startMainForm();
    QVERIFY(form->Edit1->Focused());
    const std::vector<TControl *> order { form->Button1.get(), form->Button2.get(), form->Button3.get(),
                                          form->Button4.get(), form->Button5.get(), form->CheckBox1.get() };
    for (TControl *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next->Widget());
    }
    for (const TControl *control : form->Controls()) {
        QCOMPARE(control->Widget()->objectName(), control->Name());
        QVERIFY2(!control->Widget()->accessibleName().isEmpty(), qPrintable(control->Name()));
    }
    QCOMPARE(form->Edit1->Widget()->accessibleName(), QStringLiteral("Besedilo"));
    QCOMPARE(form->Label1->Widget()->accessibleName(), QStringLiteral("Število znakov: 0"));
}

// Every caption drawn whole inside its control, in whatever face the font resolves to here (the
// package's check runs this with only the fonts the package depends on).
void TestMainWindowLayout::captionsFitTheirControls()
{
    auto form = startMainForm();
    const QFontInfo face(form->Button1->Widget()->font());
    qInfo("captions in %s at %d px", qPrintable(face.family()), face.pixelSize());
    QCOMPARE(face.pixelSize(), 13);
    click(*form->Button5); // "Ena vrstica" and the line count shown too
    const QStringList multiLineCaptions { form->Button5->Caption() };
    click(*form->Button5);
    for (const TControl *control : form->Controls()) {
        QWidget *widget = control->Widget();
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (!button)
            continue;
        QStringList captions { button->text() };
        if (control == form->Button5.get())
            captions << multiLineCaptions;
        QStyleOptionButton option;
        option.initFrom(button);
        const bool box = qobject_cast<QCheckBox *>(button) != nullptr;
        const QRect room = widget->style()->subElementRect(
            box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
        // Height: the caption's ink, centred in the room as the style draws it, stays inside the
        // button's frame (a check box has none) and so is not cut at the bottom.
        const int frame = box ? 0 : widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        const QRect inside = widget->rect().adjusted(frame, frame, -frame, -frame);
        const QFontMetrics metrics = button->fontMetrics();
        const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
        for (const QString &caption : captions) {
            const int needed = metrics.horizontalAdvance(caption);
            QVERIFY2(needed <= room.width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, %3 has %4 in %5")
                                    .arg(caption).arg(needed).arg(control->Name()).arg(room.width()).arg(face.family())));
            const QRect ink = metrics.tightBoundingRect(caption).translated(0, baseline);
            QVERIFY2(ink.top() >= inside.top() && ink.bottom() <= inside.bottom(),
                     qPrintable(QStringLiteral("\"%1\" is drawn in rows %2 to %3, %4 shows rows %5 to %6 in %7 (%8 style)")
                                    .arg(caption).arg(ink.top()).arg(ink.bottom()).arg(control->Name())
                                    .arg(inside.top()).arg(inside.bottom()).arg(face.family())
                                    .arg(widget->style()->name())));
        }
    }
}

ZNK_TEST_MAIN(TestMainWindowLayout)
#include "test_mainwindow_layout.moc"
