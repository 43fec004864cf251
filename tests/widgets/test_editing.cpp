// Copy all, paste over, and selecting the whole text by double-click and by Ctrl+A, in both modes,
// through the system clipboard.

#include "FormTestSupport.h"
#include "ReferenceCounts.h"

#include "TextRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace znk::test;

// Checks the commands that work on a whole text, in the one-line field and in the memo. Button1
// copies the text of the field in use, Button2 replaces it with the clipboard's text, and Button5
// changes from one field to the other, taking the text along. The tests press these buttons or
// send keys and mouse events, then compare text, selection, focus and captions. The system
// clipboard is the one thing they share, so a test that depends on it sets or clears it first.
// Where undo is tested, the captions have to go back and forth together with the text.
class TestEditing final : public QObject {
    Q_OBJECT

private slots:
    void copyAllInOneLineMode();
    void copyAllInMultiLineModeTakesEveryLine();
    void pasteOverInOneLineMode();
    void pasteOverInMultiLineMode();
    // Supplies the rows for the slot of the same name without _data; Qt Test does not run it as a
    // test by itself.
    void pasteOverWithoutTextChangesNothing_data();
    void pasteOverWithoutTextChangesNothing();
    void pasteOverOfSameText();
    void pasteOfLinesIntoOneLineField();
    void pasteOverOfLargeText();
    void pasteOverCountsAndUndoesEveryShape_data();
    void pasteOverCountsAndUndoesEveryShape();
    void undoBringsBackALargeTextReplacedByOneKey();
    void ctrlAOnRelease_data();
    void ctrlAOnRelease();
    void ctrlAReleasedAfterCtrl();
    void typingBeyondCapacityIsRefused_data();
    void typingBeyondCapacityIsRefused();
    void doubleClickSelectsWholeText();
    void otherButtonsDoubleClickDoNothing();
    void enteringSelectsAllButByLeftClick();
};

// The clipboard outlives the form of a single test, so what an earlier test put there is still in
// it when the next one starts.
static QClipboard *clipboard() { return QGuiApplication::clipboard(); }

void TestEditing::copyAllInOneLineMode()
{
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("Čez šest žab"));
    // A partial selection is made on purpose: the button must copy the whole text and not just the
    // selected word. Afterwards the selection covers the whole text.
    form->Edit1->SetSelStart(4);
    form->Edit1->SetSelLength(4); // only "šest"
    QCOMPARE(form->Edit1->SelectedText(), QStringLiteral("šest"));
    // Emptied first, so that the text found below can only have come from the button.
    clipboard()->clear();
    click(*form->Button1);
    QCOMPARE(clipboard()->text(), QStringLiteral("Čez šest žab"));
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->SelectedText(), form->Edit1->Text());
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 12"));
}

void TestEditing::copyAllInMultiLineModeTakesEveryLine()
{
    auto form = startMainForm();
    click(*form->Button5);
    QWidget *memo = form->Memo1->Widget();
    typeText(memo, QStringLiteral("prva"));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, QStringLiteral("druga"));
    QTest::keyClick(memo, Qt::Key_Left); // the caret inside, nothing selected
    clipboard()->clear();
    click(*form->Button1);
    // The break reaches the clipboard as CR LF and counts two characters: 4 + 2 + 5 = 11.
    QCOMPARE(clipboard()->text(), QStringLiteral("prva\r\ndruga"));
    QVERIFY(form->Memo1->Focused());
    QCOMPARE(form->Memo1->SelectedText(), form->Memo1->Text());
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 11"));
}

void TestEditing::pasteOverInOneLineMode()
{
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("staro besedilo"));
    // The memo gets a text of its own, to show that pasting over the one-line field leaves the
    // hidden memo as it was.
    form->Memo1->SetText(QStringLiteral("v memu"));
    clipboard()->setText(QStringLiteral("Hello World"));
    click(*form->Button2);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("Hello World"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 11"));
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->SelectedText(), QStringLiteral("Hello World"));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("v memu"));
}

void TestEditing::pasteOverInMultiLineMode()
{
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("ostane"));
    // The switch copies ostane into the memo, and the typing after it changes the memo alone. That
    // is why the edit still holds ostane at the end, after the memo has been pasted over.
    click(*form->Button5);
    typeText(form->Memo1->Widget(), QStringLiteral(" in še"));
    clipboard()->setText(QStringLiteral("ena\r\ndve\r\ntri"));
    click(*form->Button2);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("ena\r\ndve\r\ntri"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 13"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 3"));
    QVERIFY(form->Memo1->Focused());
    // Unlike the one-line field, which ends with its whole text selected, the memo ends with
    // nothing selected and the caret at the end.
    QVERIFY(!form->Memo1->HasSelection());
    QCOMPARE(form->Memo1->SelStart(), form->Memo1->Text().size()); // the caret after the pasted text
    QCOMPARE(form->Edit1->Text(), QStringLiteral("ostane"));
}

void TestEditing::pasteOverWithoutTextChangesNothing_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("image");
    QTest::newRow("one-line, empty clipboard") << false << false;
    QTest::newRow("one-line, image only") << false << true;
    QTest::newRow("multi-line, empty clipboard") << true << false;
    QTest::newRow("multi-line, image only") << true << true;
}

void TestEditing::pasteOverWithoutTextChangesNothing()
{
    QFETCH(bool, multiLine);
    QFETCH(bool, image);
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("ne spremeni"));
    if (multiLine)
        click(*form->Button5);
    if (image) {
        // An image with no text beside it: the clipboard is not empty, yet it offers nothing to
        // paste as text. setMimeData takes ownership of the object, so it is not deleted here.
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
        clipboard()->setMimeData(mime);
    } else {
        clipboard()->clear();
    }
    int changes = 0;
    auto counter = [&changes](TControl *) { ++changes; };
    // The counters go in only now, after the typing and the mode switch, so that those changes are
    // not counted. A paste that cleared the text and put it back would look right at the end but
    // would still show up as a change.
    form->Edit1->OnChange = counter;
    form->Memo1->OnChange = counter;
    click(*form->Button2);
    QCOMPARE(changes, 0);
    QCOMPARE(multiLine ? form->Memo1->Text() : form->Edit1->Text(), QStringLiteral("ne spremeni"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 11"));
}

void TestEditing::pasteOverOfSameText()
{
    auto form = startMainForm();
    click(*form->Button5);
    form->Memo1->SetText(QStringLiteral("isto\r\nbesedilo"));
    // The captions are noted before the paste, as replacing a text with an equal one must leave
    // them as they are.
    const QString characters = form->Label1->Caption();
    const QString lines = form->Label2->Caption();
    clipboard()->setText(QStringLiteral("isto\r\nbesedilo"));
    click(*form->Button2);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("isto\r\nbesedilo"));
    QCOMPARE(form->Label1->Caption(), characters);
    QCOMPARE(form->Label2->Caption(), lines);
}

void TestEditing::pasteOfLinesIntoOneLineField()
{
    // The one-line field keeps a pasted text as it is; with CR LF breaks its count is the one
    // the memo gives the same text.
    auto form = startMainForm();
    clipboard()->setText(QStringLiteral("ena\r\ndve"));
    click(*form->Button2);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("ena\r\ndve"));
    const QString oneLine = form->Label1->Caption();
    QCOMPARE(oneLine, QStringLiteral("Število znakov: 8"));
    // The switch hands the text to the memo, and the count must stay 8: 3 + 2 for the break + 3.
    click(*form->Button5);
    QCOMPARE(form->Label1->Caption(), oneLine);
}

void TestEditing::pasteOverOfLargeText()
{
    auto form = startMainForm();
    const QString large = QStringLiteral("0123456789").repeated(1000000); // 10 million
    clipboard()->setText(large);
    click(*form->Button2);
    QCOMPARE(form->Edit1->Text().size(), large.size());
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 10000000"));
}

void TestEditing::pasteOverCountsAndUndoesEveryShape_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("prose that wraps") << QStringLiteral("Dober dan, „to“ je – (kratek) odstavek: www.zgled.si, ime@zgled.si. ").repeated(40)
            + QStringLiteral("\r\nDrugi odstavek 1234.\r\n").repeated(30);
    // Nothing but breaks: 3000 lines without a letter, which come to 6000 characters.
    QTest::newRow("empty lines") << QStringLiteral("\r\n").repeated(3000);
    QTest::newRow("tab columns") << QStringLiteral("Kamnik\t1241\tLjubljana\t1000\tMaribor\t2000\r\n").repeated(300);
    // A single word of 20000 letters, with no blank where a row could be broken.
    QTest::newRow("one letter repeated") << QStringLiteral("a").repeated(20000);
    // Single LF and CR breaks, which the memo turns into CR LF, so the text it holds is longer
    // than the one on the clipboard.
    QTest::newRow("lone breaks") << QStringLiteral("ena\ndve\rtri\n\nštiri ").repeated(400);
    // Here one visible sign can take several units: the plain emoji is two UTF-16 units, and the
    // accented e is a letter followed by a combining mark.
    QTest::newRow("emoji and marks") << QStringLiteral("😀👍🏽 e\u0301 🇸🇮 ").repeated(700) + QStringLiteral("\r\nkonec");
}

// Prilepi over the memo's whole text, whatever its shape: the text as the memo keeps it (every
// break CR LF), the captions counted afresh, and Ctrl+Z and Ctrl+Shift+Z between the two texts
// with their captions.
void TestEditing::pasteOverCountsAndUndoesEveryShape()
{
    QFETCH(QString, text);
    auto form = startMainForm();
    click(*form->Button5);
    QWidget *memo = form->Memo1->Widget();
    typeText(memo, QStringLiteral("prej in"));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, QStringLiteral("potem ").repeated(40));
    const QString before = form->Memo1->Text();
    const QString beforeCharacters = form->Label1->Caption();
    const QString beforeLines = form->Label2->Caption();
    // The row caption is checked against the reference before the paste, since the comparison
    // after Ctrl+Z relies on this noted value being right.
    QCOMPARE(beforeLines, linesCaption(referenceLineCount(*form->Memo1)));

    clipboard()->setText(text);
    click(*form->Button2);
    // The expected text is the normalized one. An LF alone becomes two units, so comparing with
    // the clipboard text, or with its size for the caret, would fail for the row of lone breaks.
    const QString held = znk::normalizeMemoLineBreaks(text);
    QCOMPARE(form->Memo1->Text(), held);
    const QString characters = charactersCaption(referenceCharacters(held));
    const QString lines = linesCaption(referenceLineCount(*form->Memo1));
    QCOMPARE(form->Label1->Caption(), characters);
    QCOMPARE(form->Label2->Caption(), lines);
    QCOMPARE(form->Memo1->SelStart(), held.size());

    // A single Ctrl+Z must take back the whole paste, removal of the old text included, and not
    // stop at an empty memo in between.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Memo1->Text(), before);
    QCOMPARE(form->Label1->Caption(), beforeCharacters);
    QCOMPARE(form->Label2->Caption(), beforeLines);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form->Memo1->Text(), held);
    QCOMPARE(form->Label1->Caption(), characters);
    QCOMPARE(form->Label2->Caption(), lines);
    // And the rows still follow a key after the pasted text.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    typeText(memo, QStringLiteral(" še ena beseda"));
    QCOMPARE(form->Label2->Caption(), linesCaption(referenceLineCount(*form->Memo1)));
}

// Prilepi of millions of characters, then a double-click and one key over them: Ctrl+Z brings
// the whole text back, selected as it was, with its captions; Ctrl+Shift+Z the key again; a
// second Ctrl+Z the text before Prilepi.
void TestEditing::undoBringsBackALargeTextReplacedByOneKey()
{
    const QString large = QStringLiteral("Dober dan, to je vrstica besedila.\r\n").repeated(250000); // 9 million, more than the old unit cap
    for (const bool multiLine : { false, true }) {
        auto form = startMainForm();
        if (multiLine)
            click(*form->Button5);
        TCustomEdit &field = activeField(*form);
        QWidget *widget = field.Widget();
        typeText(widget, QStringLiteral("prej"));
        clipboard()->setText(large);
        click(*form->Button2);
        // One line is 34 characters and a CR LF, so 36 × 250000 = 9000000. The one-line field
        // keeps the breaks, so its length is the same. In the memo each line fits on one row and
        // the trailing break adds none, which gives 250000 rows.
        QCOMPARE(field.TextLength(), large.size());
        const QString characters = form->Label1->Caption();
        const QString lines = form->Label2->Caption();
        QCOMPARE(characters, QStringLiteral("Število znakov: 9000000"));
        if (multiLine)
            QCOMPARE(lines, QStringLiteral("Število vrstic: 250000"));

        // The point must lie on the text: near the top for the memo, where the first row is, and
        // at half height for the one-line field. The double-click selects the whole text, so the
        // key that follows replaces millions of characters in one edit.
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(12, multiLine ? 10 : widget->height() / 2));
        QCOMPARE(field.SelLength(), large.size());
        QTest::keyClick(widget, Qt::Key_X);
        QCOMPARE(field.Text(), QStringLiteral("x"));
        QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 1"));

        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.Text(), large);
        // The selection comes back along with the text, from 0 over the full length, just as it
        // was when the key was pressed.
        QCOMPARE(field.SelStart(), 0);
        QCOMPARE(field.SelLength(), large.size());
        QCOMPARE(form->Label1->Caption(), characters);
        QCOMPARE(form->Label2->Caption(), lines);

        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field.Text(), QStringLiteral("x"));
        QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 1"));
        if (multiLine)
            QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));

        // The texts went from prej to the large one to x. The redo above left x in place, so the
        // first undo brings the large text and the second brings prej.
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.Text(), QStringLiteral("prej"));
        QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 4"));
        if (multiLine)
            QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));
    }
}

void TestEditing::ctrlAOnRelease_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<int>("key");
    // Key and modifiers travel as plain int and are turned back into their Qt types where the
    // release is sent.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("selectsAll");
    for (const bool multiLine : { false, true }) {
        const char *mode = multiLine ? "memo" : "edit";
        // Ctrl has to be the only modifier. The rows below add Shift or Alt, drop Ctrl or change
        // the letter, and none of them may select the text.
        QTest::addRow("%s: Ctrl+A", mode) << multiLine << int(Qt::Key_A) << int(Qt::ControlModifier) << true;
        QTest::addRow("%s: Ctrl+Shift+A", mode) << multiLine << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::addRow("%s: Ctrl+Alt+A", mode) << multiLine << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::addRow("%s: A alone", mode) << multiLine << int(Qt::Key_A) << int(Qt::NoModifier) << false;
        QTest::addRow("%s: Ctrl+B", mode) << multiLine << int(Qt::Key_B) << int(Qt::ControlModifier) << false;
    }
}

void TestEditing::ctrlAOnRelease()
{
    QFETCH(bool, multiLine);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, selectsAll);
    auto form = startMainForm();
    if (multiLine)
        click(*form->Button5);
    // The cast gives both branches of the conditional a common type, as pointers to two different
    // derived classes do not convert to each other.
    TCustomEdit *field = multiLine ? static_cast<TCustomEdit *>(form->Memo1.get()) : form->Edit1.get();
    QWidget *widget = field->Widget();
    typeText(widget, QStringLiteral("ena dve"));
    const QString text = field->Text();
    // The press goes to the field itself; the release alone must decide. Send only the release.
    QTest::keyRelease(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Compares two truth values, so one line serves both kinds of row: the whole text is selected
    // exactly when the row says so.
    QCOMPARE(field->SelectedText() == text, selectsAll);
    QCOMPARE(field->Text(), text); // releases type nothing
}

// Press and release are sent one by one, because keyClick would release A with Ctrl still held,
// which is the case that selects.
void TestEditing::ctrlAReleasedAfterCtrl()
{
    for (const bool multiLine : { false, true }) {
        auto form = startMainForm();
        if (multiLine)
            click(*form->Button5);
        TCustomEdit &field = activeField(*form);
        typeText(field.Widget(), QStringLiteral("abc"));
        // The press of A with Ctrl held selects nothing by itself...
        QTest::keyPress(field.Widget(), Qt::Key_Control);
        QTest::keyPress(field.Widget(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!field.HasSelection());
        // ...and Ctrl let go before A leaves the release of A without Ctrl: nothing happens.
        QTest::keyRelease(field.Widget(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyRelease(field.Widget(), Qt::Key_A, Qt::NoModifier);
        QVERIFY(!field.HasSelection());
        QCOMPARE(field.Text(), QStringLiteral("abc"));
    }
}

void TestEditing::typingBeyondCapacityIsRefused_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("one-line") << false << QStringLiteral("Text exceeds edit capacity.");
    QTest::newRow("memo") << true << QStringLiteral("Text exceeds memo capacity.");
}

void TestEditing::typingBeyondCapacityIsRefused()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, message);
    auto form = startMainForm();
    if (multiLine)
        click(*form->Button5);
    TCustomEdit &field = activeField(*form);
    // With room for 5 the four letters fit. In the memo Enter would make 4 + 2 = 6, so the break
    // is refused as a whole and abcd stays. In the one-line field e is the fifth character and
    // fits, and f is refused.
    field.SetCapacity(5);
    ExceptionBoxRecorder boxes;
    typeText(field.Widget(), QStringLiteral("abcd"));
    QVERIFY(boxes.shown().empty());
    // A CR LF counts two, as the caption counts it: Enter in the memo is one too many already.
    if (multiLine)
        QTest::keyClick(field.Widget(), Qt::Key_Return);
    else
        typeText(field.Widget(), QStringLiteral("ef"));
    // value(0) gives an empty string if no box was shown, so the comparison fails with a readable
    // message where an index would be out of range.
    QCOMPARE(boxes.texts().value(0), message);
    QCOMPARE(field.Text(), QStringLiteral("abcd") + (multiLine ? QString() : QStringLiteral("e")));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: %1").arg(multiLine ? 4 : 5));
    // Paste over the whole text is refused the same way, and changes nothing.
    boxes.clear();
    // Six characters are one too many even though the old text would make way for them. The list
    // was cleared just before, so exactly one new message is expected.
    clipboard()->setText(QStringLiteral("123456"));
    click(*form->Button2);
    QCOMPARE(boxes.texts(), QStringList(message));
    QCOMPARE(field.Text(), QStringLiteral("abcd") + (multiLine ? QString() : QStringLiteral("e")));
}

void TestEditing::doubleClickSelectsWholeText()
{
    for (const bool multiLine : { false, true }) {
        auto form = startMainForm();
        if (multiLine)
            click(*form->Button5);
        TCustomEdit *field = multiLine ? static_cast<TCustomEdit *>(form->Memo1.get()) : form->Edit1.get();
        typeText(field->Widget(), QStringLiteral("prva druga tretja"));
        QWidget *target = field->Widget();
        // On the first of three words, so selecting only the word under the mouse would give prva
        // and fail the test.
        const QPoint onFirstWord(12, multiLine ? 10 : target->height() / 2);
        QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, onFirstWord);
        QCOMPARE(field->SelectedText(), QStringLiteral("prva druga tretja"));
    }
}

void TestEditing::otherButtonsDoubleClickDoNothing()
{
    auto form = startMainForm();
    QWidget *edit = form->Edit1->Widget();
    typeText(edit, QStringLiteral("prva druga"));
    for (const Qt::MouseButton button : { Qt::RightButton, Qt::MiddleButton }) {
        form->Edit1->SetSelStart(0);
        int selects = 0;
        // The counter belongs to one pass of the loop, so the handler is set anew each time. It
        // must stay at 0, because a double-click counts only with the left button.
        form->Edit1->OnDblClick = [&selects](TControl *) { ++selects; };
        QTest::mouseDClick(edit, button, Qt::NoModifier, QPoint(12, edit->height() / 2));
        QCOMPARE(selects, 0);
    }
}

void TestEditing::enteringSelectsAllButByLeftClick()
{
    auto form = startMainForm();
    QWidget *edit = form->Edit1->Widget();
    typeText(edit, QStringLiteral("ena dve"));
    // by the keyboard: Tab round to the field
    form->CheckBox1->SetFocus();
    // Drops any selection left from before, so a full selection after Tab can only come from
    // entering the field.
    form->Edit1->SetSelStart(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the memo is hidden: back to Edit1
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->SelectedText(), QStringLiteral("ena dve"));
    // by a left click: the caret goes where the user clicked, nothing selected
    form->Button1->SetFocus();
    form->Edit1->SetSelStart(0);
    // The focus was moved to a button first, so this click really enters the field; the point near
    // the left edge is where the caret should go.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(3, edit->height() / 2));
    QVERIFY(form->Edit1->Focused());
    QVERIFY(!form->Edit1->HasSelection());
    // by a right-button press: entered other than by the left button, so all selected
    form->Button1->SetFocus();
    form->Edit1->SetSelStart(0);
    // Only the press is sent here, since entering is decided by the button that goes down. The
    // release follows after the checks.
    QTest::mousePress(edit, Qt::RightButton, Qt::NoModifier, QPoint(3, edit->height() / 2));
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->SelectedText(), QStringLiteral("ena dve"));
    QTest::mouseRelease(edit, Qt::RightButton, Qt::NoModifier, QPoint(3, edit->height() / 2));
    // The right button may have opened a context menu. An open popup takes keys and mouse for
    // itself, so it is closed before the test ends; the pointer is null when there is none.
    if (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

ZNK_TEST_MAIN(TestEditing)
#include "test_editing.moc"
