// The two entry modes: what one click on the mode button changes, in which order, and that the
// text comes through any number of switches unchanged.

#include "FormTestSupport.h"


using namespace znk::test;

namespace {

// Counts the change events of both fields while it lives, and keeps the form's own handlers.
class ChangeCounter final {
public:
    // The member initialisers copy both handlers before the body puts the counting ones in their
    // place. The new handlers capture this object, so it must stay where it was built and must go
    // before the form does; the tests get that by declaring it after the form.
    explicit ChangeCounter(TForm1 &form)
        : m_form(form)
        , m_edit(form.Edit1->OnChange)
        , m_memo(form.Memo1->OnChange)
    {
        // Counts first, then passes the event on, so the form reacts to a change as it would
        // without the counter.
        form.Edit1->OnChange = [this](TControl *sender) {
            ++edits;
            m_edit(sender);
        };
        form.Memo1->OnChange = [this](TControl *sender) {
            ++memos;
            // the caption is written while the memo is still hidden
            memoShownDuringChange = memoShownDuringChange || m_form.Memo1->Visible();
            // Called after the memo's visibility has been sampled, so the flag tells what the
            // handler found on entry, not what it left behind. Once set, the flag stays set for
            // later changes.
            m_memo(sender);
        };
    }
    // Puts the copied handlers back, so a second counter on the same form wraps the form's own
    // handlers and not the lambdas of a counter that is gone.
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

// Qt Test runs the slots in the order declared, and a slot ending in _data fills the rows that its
// namesake reads with QFETCH. SingleLineMode is not a member of the form, so a test can leave it
// at 0; the next one relies on startMainForm() to give one-line mode again.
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
    void fieldsKeepTheirOwnTextAfterASwitch();
    void switchOverMemoCapacityIsRefused_data();
    void switchOverMemoCapacityIsRefused();
};

void TestModes::startsInOneLineMode()
{
    auto form = startMainForm();
    QCOMPARE(SingleLineMode, std::uint8_t(1));
    QCOMPARE(form->Height(), 82);
    QCOMPARE(form->Button5->Caption(), QStringLiteral("Več vrstic"));
    QVERIFY(form->Edit1->Visible() && !form->Memo1->Visible() && !form->Label2->Visible());
    // Visible() is asked of the control, isVisible() of the Qt widget, which also needs its
    // parents to be shown.
    QVERIFY(form->Edit1->Widget()->isVisible());
}

void TestModes::firstSwitchWithEmptyText()
{
    auto form = startMainForm();
    ChangeCounter changes(*form);
    click(*form->Button5);
    // Both fields are empty, so the switch has no text to carry and neither handler runs. The
    // counters only go up, so a sum of 0 means that both are 0.
    QCOMPARE(changes.edits + changes.memos, 0);
    QCOMPARE(form->Height(), 200);
    // The form knows its new height at once, while the native window may follow later, hence the
    // retrying comparison.
    QTRY_COMPARE(form->Window()->frameGeometry().height(), 200);
    QVERIFY(form->Label2->Widget()->isVisible());
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 0"));
    QVERIFY(form->Memo1->Focused());
    QVERIFY(!form->Edit1->Widget()->isVisible());
    QCOMPARE(form->Button5->Caption(), QStringLiteral("Ena vrstica"));
    QCOMPARE(SingleLineMode, std::uint8_t(0));
    // The bottom anchor is what lets the memo grow when the user later makes the window taller, as
    // userResizeInMultiLineMode() checks.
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
        // The inner scope ends this counter before the typing below, so the way back is counted
        // from 0 by a new one.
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

    // Moves the caret to the end so that the new line is appended, wherever the switch left the
    // caret.
    QTest::keyClick(form->Memo1->Widget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(form->Memo1->Widget(), Qt::Key_Return);
    typeText(form->Memo1->Widget(), QStringLiteral("svet"));
    // 9 for "Dober dan", 2 for the CR LF that Return adds, and 4 for "svet" make 15.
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
    // The way back is not the exact reverse of the way there: 82 grows by 118 to 200, but 200
    // shrinks by 119 to 81. The bottom row therefore goes from 35 to 153 and then to 34.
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
    // Installed after the first round trip, because that one does write the memo and raise its
    // event. By now both fields hold "abc", so further switches find nothing to carry, and the
    // captions must stay right without a handler to rewrite them.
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
    // The memo shrinks with the window even though it is hidden: 145 less the 119 that the window
    // loses (200 to 81) is 26. The next switch adds the same 119 and gives 145 again.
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
    // The resizes below are worked out from the native window's current height, so it must have
    // reached 200 first.
    QTRY_COMPARE(form->Window()->frameGeometry().height(), 200);
    const int buttonGap = form->ClientHeight() - form->Button1->Top();
    // the user drags the lower edge down by 30, as the window system reports it
    form->Window()->resize(form->Window()->width(), form->Window()->height() + 30);
    // The 30 pixels all go to the memo, 145 to 175, while the bottom row keeps its distance from
    // the lower edge.
    QTRY_COMPARE(form->Memo1->Height(), 175);
    QCOMPARE(form->Height(), 230);
    QCOMPARE(form->ClientHeight() - form->Button1->Top(), buttonGap);
    form->Window()->resize(form->Window()->width(), form->Window()->height() - 30);
    QTRY_COMPARE(form->Memo1->Height(), 145);
    form->Window()->resize(form->Window()->width(), form->Window()->height() + 30);
    QTRY_COMPARE(form->Memo1->Height(), 175);
    click(*form->Button5);
    // The mode's height is a fixed one, so the user's extra 30 is dropped. The memo goes from 175
    // to 26 as the window loses 149, and is back at 145 once the window is 200 again.
    QCOMPARE(form->Height(), 81);
    click(*form->Button5);
    QCOMPARE(form->Height(), 200);
    QCOMPARE(form->Memo1->Height(), 145);
}

void TestModes::roundTripKeepsText_data()
{
    QTest::addColumn<QString>("text");
    // What the memo holds after the switch; it differs from the first column where a break other
    // than CR LF has been rewritten.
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
    // Neither character pairs with the other in this order, so each becomes a CR LF of its own.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
}

void TestModes::roundTripKeepsText()
{
    QFETCH(QString, text);
    QFETCH(QString, inMemo);
    auto form = startMainForm();
    form->Edit1->SetText(text);
    // The one-line field keeps the text as given, lone breaks included; they are rewritten on the
    // way into the memo.
    QCOMPARE(form->Edit1->Text(), text);
    click(*form->Button5);
    QCOMPARE(form->Memo1->Text(), inMemo);
    const QString characters = form->Label1->Caption();
    // The caption counts code points, so an emoji is 1 and a CR LF is 2: "a\nb" becomes "a\r\nb"
    // in the memo and shows 4.
    QCOMPARE(characters, QStringLiteral("Število znakov: %1").arg(inMemo.toUcs4().size()));
    for (int i = 0; i < 5; ++i) {
        click(*form->Button5);
        // The field now holds the memo's form of the text, not the original. From here on nothing
        // may change, so an error that adds up with each switch would show within the five rounds.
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
    // The old text has two lines and is set before the field is edited, so a line count of 1 shows
    // that it was replaced and not added to.
    form->Memo1->SetText(QStringLiteral("stara\r\nbesedila"));
    typeText(form->Edit1->Widget(), QStringLiteral("novo"));
    click(*form->Button5);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("novo"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));
}

// After a switch both fields hold the same text; an edit in either leaves the other as it was.
void TestModes::fieldsKeepTheirOwnTextAfterASwitch()
{
    auto form = startMainForm();
    const QString text = QStringLiteral("Dober dan\r\nsvet 😀");
    form->Edit1->SetText(text);
    click(*form->Button5);
    QCOMPARE(form->Memo1->Text(), text);
    QCOMPARE(form->Memo1->TextLength(), form->Edit1->TextLength());

    QTest::keyClick(form->Memo1->Widget(), Qt::Key_End, Qt::ControlModifier);
    typeText(form->Memo1->Widget(), QStringLiteral("!"));
    QTest::keyClick(form->Memo1->Widget(), Qt::Key_Return);
    QCOMPARE(form->Memo1->Text(), text + QStringLiteral("!\r\n"));
    // The break at the very end does not count as a further line.
    QCOMPARE(form->Memo1->LineCount(), 2);
    QCOMPARE(form->Edit1->Text(), text);
    // 9 for "Dober dan", 2 for CR LF, 5 for "svet" and its space, and 1 for the emoji, though that
    // takes two UTF-16 units.
    QCOMPARE(form->Edit1->TextLength(), 17);

    click(*form->Button5);
    QCOMPARE(form->Edit1->Text(), text + QStringLiteral("!\r\n"));
    // Entering the field selects its whole text. Home drops the selection, so that Delete removes
    // the first letter and not everything.
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Home);
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Delete);
    QCOMPARE(form->Edit1->Text(), text.mid(1) + QStringLiteral("!\r\n"));
    // The memo's 20 (17, "!" and CR LF) less the deleted letter; the memo itself stays at 20.
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 19"));
    QCOMPARE(form->Memo1->Text(), text + QStringLiteral("!\r\n"));
    QCOMPARE(form->Memo1->TextLength(), 20);
}

void TestModes::switchOverMemoCapacityIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inMemo"); // empty: refused
    QTest::newRow("exactly the capacity") << QStringLiteral("0123456789") << QStringLiteral("0123456789");
    QTest::newRow("a CR LF counts two") << QStringLiteral("0123\r\n6789") << QStringLiteral("0123\r\n6789");
    // Nine digits and one emoji are 10 characters but 11 UTF-16 units, so a check on the string's
    // size would wrongly refuse this row.
    QTest::newRow("a pair counts one") << QStringLiteral("012345678😀") << QStringLiteral("012345678😀");
    QTest::newRow("one over") << QStringLiteral("0123456789a") << QString();
    // 9 characters as given, 10 once the LF is CR LF, which just fits. The next row has one digit
    // more: 10 as given, 11 in the memo.
    QTest::newRow("a lone LF becomes CR LF") << QStringLiteral("01234\n678") << QStringLiteral("01234\r\n678");
    QTest::newRow("a lone LF made CR LF goes over") << QStringLiteral("01234\n6789") << QString();
    // The escape takes exactly four hex digits, so this is U+2028 followed by "6789".
    QTest::newRow("a line separator made CR LF goes over") << QStringLiteral("01234\u20286789") << QString();
}

// The memo takes no more than its capacity from a switch, counted after its lone line breaks
// have become CR LF: a switch that would go over shows why and changes nothing.
void TestModes::switchOverMemoCapacityIsRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, inMemo);
    auto form = startMainForm();
    form->Memo1->SetCapacity(10);
    form->Memo1->SetText(QStringLiteral("prej"));
    form->Edit1->SetText(text);
    // Read after the field has its text and before the click, so it is the caption that a refused
    // switch must leave alone.
    const QString caption = form->Label1->Caption();
    ExceptionBoxRecorder box;
    ChangeCounter changes(*form);

    click(*form->Button5);

    if (inMemo.isEmpty()) {
        QCOMPARE(box.texts(), QStringList { QStringLiteral("Text exceeds memo capacity.") });
        QCOMPARE(changes.memos + changes.edits, 0);
        QCOMPARE(form->Memo1->Text(), QStringLiteral("prej"));
        QCOMPARE(form->Edit1->Text(), text);
        QCOMPARE(form->Label1->Caption(), caption);
        QCOMPARE(SingleLineMode, std::uint8_t(1));
        QVERIFY(form->Edit1->Widget()->isVisible());
        QVERIFY(!form->Memo1->Widget()->isVisible());
        QCOMPARE(form->Button5->Caption(), QStringLiteral("Več vrstic"));
        // Still the starting height and not the 81 of a switch back, so a refused switch has not
        // resized the window on its way.
        QCOMPARE(form->Height(), 82);
    } else {
        QCOMPARE(box.texts(), QStringList());
        QCOMPARE(changes.memos, 1);
        QCOMPARE(form->Memo1->Text(), inMemo);
        QCOMPARE(SingleLineMode, std::uint8_t(0));
        QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: %1").arg(inMemo.toUcs4().size()));
    }
}

ZNK_TEST_MAIN(TestModes)
#include "test_modes.moc"
