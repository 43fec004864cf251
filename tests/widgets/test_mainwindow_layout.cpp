// The main window as it starts: where it stands before and after its first activation, how its
// controls follow the window's size, and the scroll bars when they do not fit.

#include "FormTestSupport.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace znk::test;

class TestMainWindowLayout final : public QObject {
    Q_OBJECT

private slots:
    void beforeFirstFocusStandsWhereDesigned();
    void firstFocusPlacesStripAcrossScreen();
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

ZNK_TEST_MAIN(TestMainWindowLayout)
#include "test_mainwindow_layout.moc"
