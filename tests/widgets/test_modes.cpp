// The two entry modes: what one click on the mode button changes, in which order, and that the
// text comes through any number of switches unchanged.

#include "FormTestSupport.h"


using namespace znk::test;

namespace {

// Counts the change events of both fields while it lives, and keeps the form's own handlers.
class ChangeCounter final {
public:
    explicit ChangeCounter(TForm1 &form)
        : m_form(form)
        , m_edit(form.Edit1->OnChange)
        , m_memo(form.Memo1->OnChange)
    {
        form.Edit1->OnChange = [this](TControl *sender) {
            ++edits;
            m_edit(sender);
        };
        form.Memo1->OnChange = [this](TControl *sender) {
            ++memos;
            // the caption is written while the memo is still hidden
            memoShownDuringChange = memoShownDuringChange || m_form.Memo1->Visible();
            m_memo(sender);
        };
    }
    ~ChangeCounter()
    {
        m_form.Edit1->OnChange = m_edit;
        m_form.Memo1->OnChange = m_memo;
    }
    int edits { 0 };
    int memos { 0 };
    bool memoShownDuringChange { false };

private:
    TForm1 &m_form;
    TNotifyEvent m_edit;
    TNotifyEvent m_memo;
};

} // namespace

class TestModes final : public QObject {
    Q_OBJECT

private slots:
    void startsInOneLineMode();
    void firstSwitchWithEmptyText();
    void switchCarriesTextBothWays();
    void secondRoundTripRunsNoHandler();
    void memoHeightsAcrossSwitches();
    void userResizeInMultiLineMode();
    void roundTripKeepsText_data();
    void roundTripKeepsText();
    void editedTextReplacesOther();
};

void TestModes::startsInOneLineMode()
{
    auto form = startMainForm();
    QCOMPARE(SingleLineMode, std::uint8_t(1));
    QCOMPARE(form->Height(), 82);
    QCOMPARE(form->Button5->Caption(), QStringLiteral("Več vrstic"));
    QVERIFY(form->Edit1->Visible() && !form->Memo1->Visible() && !form->Label2->Visible());
    QVERIFY(form->Edit1->Widget()->isVisible());
}

void TestModes::firstSwitchWithEmptyText()
{
    auto form = startMainForm();
    ChangeCounter changes(*form);
    click(*form->Button5);
    QCOMPARE(changes.edits + changes.memos, 0);
    QCOMPARE(form->Height(), 200);
    QTRY_COMPARE(form->Window()->frameGeometry().height(), 200);
    QVERIFY(form->Label2->Widget()->isVisible());
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 0"));
    QVERIFY(form->Memo1->Focused());
    QVERIFY(!form->Edit1->Widget()->isVisible());
    QCOMPARE(form->Button5->Caption(), QStringLiteral("Ena vrstica"));
    QCOMPARE(SingleLineMode, std::uint8_t(0));
    QCOMPARE(form->Memo1->Anchors(), TAnchors(akLeft | akTop | akRight | akBottom));
    // the bottom row followed the window down, the memo did not stretch
    QCOMPARE(form->Button1->Top(), 35 + 118);
    QCOMPARE(form->Memo1->Height(), 145);
}

void TestModes::switchCarriesTextBothWays()
{
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("Dober dan"));
    {
        ChangeCounter changes(*form);
        click(*form->Button5);
        QCOMPARE(changes.memos, 1);
        QVERIFY(!changes.memoShownDuringChange);
    }
    QCOMPARE(form->Memo1->Text(), QStringLiteral("Dober dan"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 9"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));
    QVERIFY(form->Memo1->Focused());
    QVERIFY(!form->Memo1->HasSelection()); // the memo does not select on entry

    QTest::keyClick(form->Memo1->Widget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(form->Memo1->Widget(), Qt::Key_Return);
    typeText(form->Memo1->Widget(), QStringLiteral("svet"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 15"));
    {
        ChangeCounter changes(*form);
        click(*form->Button5);
        QCOMPARE(changes.edits, 1);
        QCOMPARE(changes.memos, 0);
    }
    QCOMPARE(form->Edit1->Text(), QStringLiteral("Dober dan\r\nsvet"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 15"));
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->SelectedText(), form->Edit1->Text()); // whole text selected on entry
    QVERIFY(!form->Label2->Widget()->isVisible());
    QCOMPARE(form->Button5->Caption(), QStringLiteral("Več vrstic"));
    QCOMPARE(SingleLineMode, std::uint8_t(1));
    QCOMPARE(form->Height(), 81);
    QTRY_COMPARE(form->Window()->frameGeometry().height(), 81);
    QCOMPARE(form->Button1->Top(), 34); // one pixel higher than at start
}

void TestModes::secondRoundTripRunsNoHandler()
{
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("abc"));
    click(*form->Button5);
    click(*form->Button5);
    const QString one = form->Label1->Caption();
    const QString lines = form->Label2->Caption();
    ChangeCounter changes(*form);
    click(*form->Button5);
    click(*form->Button5);
    QCOMPARE(changes.edits + changes.memos, 0);
    QCOMPARE(form->Label1->Caption(), one);
    QCOMPARE(form->Label2->Caption(), lines);
}

void TestModes::memoHeightsAcrossSwitches()
{
    auto form = startMainForm();
    click(*form->Button5);
    QCOMPARE(form->Memo1->Height(), 145);
    click(*form->Button5);
    QCOMPARE(form->Memo1->Height(), 26);
    QVERIFY(!form->Memo1->Widget()->isVisible());
    click(*form->Button5);
    QCOMPARE(form->Memo1->Height(), 145);
    QCOMPARE(form->Memo1->Widget()->height(), 145);
}

void TestModes::userResizeInMultiLineMode()
{
    auto form = startMainForm();
    click(*form->Button5);
    QTRY_COMPARE(form->Window()->frameGeometry().height(), 200);
    const int buttonGap = form->ClientHeight() - form->Button1->Top();
    // the user drags the lower edge down by 30, as the window system reports it
    form->Window()->resize(form->Window()->width(), form->Window()->height() + 30);
    QTRY_COMPARE(form->Memo1->Height(), 175);
    QCOMPARE(form->Height(), 230);
    QCOMPARE(form->ClientHeight() - form->Button1->Top(), buttonGap);
    form->Window()->resize(form->Window()->width(), form->Window()->height() - 30);
    QTRY_COMPARE(form->Memo1->Height(), 145);
    form->Window()->resize(form->Window()->width(), form->Window()->height() + 30);
    QTRY_COMPARE(form->Memo1->Height(), 175);
    click(*form->Button5);
    QCOMPARE(form->Height(), 81);
    click(*form->Button5);
    QCOMPARE(form->Height(), 200);
    QCOMPARE(form->Memo1->Height(), 145);
}

void TestModes::roundTripKeepsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inMemo");
    const QChar nul(u'\0');
    QTest::newRow("CR LF lines") << QStringLiteral("ena\r\ndve\r\ntri") << QStringLiteral("ena\r\ndve\r\ntri");
    QTest::newRow("tabs") << QStringLiteral("a\tb\t\tc") << QStringLiteral("a\tb\t\tc");
    QTest::newRow("NUL inside") << QString(QStringLiteral("a") + nul + QStringLiteral("b")) << QString(QStringLiteral("a") + nul + QStringLiteral("b"));
    QTest::newRow("emoji and scripts") << QStringLiteral("😀 Жук 漢字 čšž ﷺ") << QStringLiteral("😀 Жук 漢字 čšž ﷺ");
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b");
    QTest::newRow("line separator becomes CR LF") << QStringLiteral("a\u2028b") << QStringLiteral("a\r\nb");
    QTest::newRow("paragraph separator becomes CR LF") << QStringLiteral("a\u2029b") << QStringLiteral("a\r\nb");
    QTest::newRow("NEL, VT and FF stay") << QStringLiteral("a\u0085b\vc\fd") << QStringLiteral("a\u0085b\vc\fd");
    QTest::newRow("trailing breaks") << QStringLiteral("x\r\n\r\n") << QStringLiteral("x\r\n\r\n");
    QTest::newRow("lone LF becomes CR LF") << QStringLiteral("a\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("lone CR becomes CR LF") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
}

void TestModes::roundTripKeepsText()
{
    QFETCH(QString, text);
    QFETCH(QString, inMemo);
    auto form = startMainForm();
    form->Edit1->SetText(text);
    QCOMPARE(form->Edit1->Text(), text);
    click(*form->Button5);
    QCOMPARE(form->Memo1->Text(), inMemo);
    const QString characters = form->Label1->Caption();
    QCOMPARE(characters, QStringLiteral("Število znakov: %1").arg(inMemo.toUcs4().size()));
    for (int i = 0; i < 5; ++i) {
        click(*form->Button5);
        QCOMPARE(form->Edit1->Text(), inMemo);
        QCOMPARE(form->Label1->Caption(), characters);
        click(*form->Button5);
        QCOMPARE(form->Memo1->Text(), inMemo);
        QCOMPARE(form->Label1->Caption(), characters);
    }
}

void TestModes::editedTextReplacesOther()
{
    auto form = startMainForm();
    form->Memo1->SetText(QStringLiteral("stara\r\nbesedila"));
    typeText(form->Edit1->Widget(), QStringLiteral("novo"));
    click(*form->Button5);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("novo"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));
}

ZNK_TEST_MAIN(TestModes)
#include "test_modes.moc"
