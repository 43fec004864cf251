// The live counts: what the captions say for texts typed into the one-line field and for texts
// in the memo, shown or hidden, including wrapped rows and very long texts.

#include "FormTestSupport.h"
#include "ReferenceCounts.h"

#include "TextRules.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>

using namespace znk::test;

// Drives the main form with keys, clicks and width changes and compares its two captions with the
// counts expected. Label1 tells the characters and Label2 the memo's rows, and Button5 switches
// between the one-line field and the memo. The expected numbers are worked out by hand or come
// from the reference counters, which count the whole text again. Every test starts a form of its
// own, so no text or width passes from one to the next. A width must be set before the text whose
// rows are counted, because a resize by itself leaves the row caption alone.
class TestCounts final : public QObject {
    Q_OBJECT

private slots:
    void typingInOneLineField();
    // Qt Test runs the slot ending in _data to build the table, then calls memoCounts once for
    // each row.
    void memoCounts_data();
    void memoCounts();
    void typedLinesInMemo();
    void wrappedLineCountsItsRows();
    void hiddenMemoCountsAtItsCurrentWidth();
    void widthChangeAloneLeavesCaption();
    void millionCharactersWrittenInFull();
    void typingInEditLeavesLineCaption();
    void keptCountsFollowEveryKindOfChange();
    void hintFollowsKeysAndSelection();
};

// The caption counts characters, not UTF-16 units: 12, then 11 after Backspace, then 12 again with
// the emoji, although the emoji takes two units in a QString.
void TestCounts::typingInOneLineField()
{
    auto form = startMainForm();
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 0"));
    typeText(form->Edit1->Widget(), QStringLiteral("Čez šest žab"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 12"));
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Backspace);
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 11"));
    typeText(form->Edit1->Widget(), QStringLiteral("😀"));
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Tab);
    // Tab leaves the field; the emoji counts 1
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 12"));
    QVERIFY(!form->Edit1->Focused());
    form->Edit1->SetFocus();
    // keyClick sends both press and release with Ctrl held. The release is what selects the whole
    // text, so Delete then empties the field.
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Delete);
    QCOMPARE(form->Edit1->Text(), QString());
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 0"));
}

// A CR LF counts two characters and ends a line without opening another, so a trailing break adds
// no line: abc with two breaks gives 3 + 2 + 2 = 7 characters on 2 lines. An empty text has 0
// lines, not 1.
void TestCounts::memoCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("lines");
    QTest::newRow("three letters") << QStringLiteral("abc") << 3 << 1;
    QTest::newRow("three letters and a break") << QStringLiteral("abc\r\n") << 5 << 1;
    QTest::newRow("two lines") << QStringLiteral("abc\r\ndef") << 8 << 2;
    QTest::newRow("a break alone") << QStringLiteral("\r\n") << 2 << 1;
    QTest::newRow("two breaks") << QStringLiteral("\r\n\r\n") << 4 << 2;
    QTest::newRow("three letters and two breaks") << QStringLiteral("abc\r\n\r\n") << 7 << 2;
    QTest::newRow("blank, tab, punctuation") << QStringLiteral(" \t;") << 3 << 1;
    // 1 for the emoji, 1 for č, 2 for the break and 1 for ž make 5, though the QString holds 6
    // units.
    QTest::newRow("emoji and Slovenian") << QStringLiteral("😀č\r\nž") << 5 << 2;
    QTest::newRow("nothing") << QString() << 0 << 0;
}

void TestCounts::memoCounts()
{
    QFETCH(QString, text);
    QFETCH(int, characters);
    QFETCH(int, lines);
    auto form = startMainForm();
    znk::test::click(*form->Button5);
    // Another text goes in first, so that the empty row is a real change and its zeros cannot be
    // left over from a form just started.
    form->Memo1->SetText(QStringLiteral("something else first"));
    form->Memo1->SetText(text);
    QCOMPARE(form->Memo1->Text(), text);
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: %1").arg(characters));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: %1").arg(lines));
}

void TestCounts::typedLinesInMemo()
{
    auto form = startMainForm();
    znk::test::click(*form->Button5);
    QWidget *memo = form->Memo1->Widget();
    QTest::keyClicks(memo, QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 5"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));
    QTest::keyClicks(memo, QStringLiteral("def"));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("abc\r\ndef"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 8"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 2"));
    // Three presses take away def and the fourth removes the CR LF as a whole: 8 - 3 - 2 leaves 3.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace); // joins the lines again
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 3"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 1"));
    // Shift+Enter breaks the line as Enter does: a CR LF, counted 2.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("abc\r\n"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 5"));
}

// The width of a memo whose rows hold `columns` times the advance of 'a'.
static int memoWidthFor(const TForm1 &form, int columns)
{
    const TMemo &memo = *form.Memo1;
    const qreal rowWidth = QFontMetricsF(memo.Widget()->font()).horizontalAdvance(QLatin1Char('a')) * columns;
    // Width less RowWidth is the part of the memo that holds no text. int() cuts off the fraction
    // and the added 1 more than makes up for it, so the last letter still fits: a sum of 880.4
    // gives 881.
    return int(rowWidth + (memo.Width() - memo.RowWidth())) + 1;
}

// Where the field shows its caret, as it tells an input method.
static QRectF caretRect(const TCustomEdit &field)
{
    return field.Widget()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
}

void TestCounts::wrappedLineCountsItsRows()
{
    auto form = startMainForm();
    znk::test::click(*form->Button5);
    // 300 characters at 120 a row: rows of 120, 120 and 60
    form->SetWidth(memoWidthFor(*form, 120) + 8);
    // Confirms that the memo is 8 pixels narrower than the form, the figure added above; otherwise
    // a row would not hold 120 letters and 3 would be the wrong answer.
    QCOMPARE(form->Memo1->Width(), memoWidthFor(*form, 120));
    form->Memo1->SetText(QString(300, QLatin1Char('a')));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 300"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 3"));
    // what the user sees: the caret at the last character stands on the third row
    form->Memo1->SetSelStart(0);
    const qreal firstRowTop = caretRect(*form->Memo1).top();
    form->Memo1->SetSelStart(300);
    const qreal lastRowTop = caretRect(*form->Memo1).top();
    const qreal rowHeight = QFontMetricsF(form->Memo1->Widget()->font()).lineSpacing();
    // The third row lies two row heights below the first, so 2 + 1 = 3. Rounding takes up small
    // differences between the row distance and the line spacing.
    QCOMPARE(qRound((lastRowTop - firstRowTop) / rowHeight) + 1, 3);
}

void TestCounts::hiddenMemoCountsAtItsCurrentWidth()
{
    // The mode switch fills the memo while it is still hidden, at widths it never had while
    // shown: the count taken then must be the one the shown memo displays.
    auto form = startMainForm();
    const QString words = QStringLiteral("ena dve tri štiri pet šest sedem osem devet deset ").repeated(30);
    // The number of columns is appended to the text, so each round puts in a different text and
    // needs a new count.
    for (const int columns : { 40, 90, 170 }) {
        form->SetWidth(memoWidthFor(*form, columns) + 8);
        form->Edit1->SetText(words + QString::number(columns));
        QVERIFY(!form->Memo1->Widget()->isVisible());
        znk::test::click(*form->Button5);
        QVERIFY(form->Memo1->Widget()->isVisible());
        // Counted from the memo now on screen, whereas the caption was written during the switch.
        const qsizetype shown = referenceLineCount(*form->Memo1);
        QCOMPARE(form->Label2->Caption(), linesCaption(shown));
        // The text has no breaks, so more than one row proves that it wrapped. With a single row
        // the width would not have been tested.
        QVERIFY(shown > 1);
        // Back to the one-line field, so that the next width again meets a hidden memo.
        znk::test::click(*form->Button5);
    }
}

void TestCounts::widthChangeAloneLeavesCaption()
{
    auto form = startMainForm();
    znk::test::click(*form->Button5);
    form->SetWidth(memoWidthFor(*form, 120) + 8);
    form->Memo1->SetText(QString(300, QLatin1Char('a')));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 3"));
    form->SetWidth(memoWidthFor(*form, 50) + 8);
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 3"));
    // The text is nothing but a's, so the place where the new one lands makes no difference. 300
    // would fill exactly 6 rows of 50, so the seventh row comes from this key.
    QTest::keyClick(form->Memo1->Widget(), Qt::Key_End);
    QTest::keyClicks(form->Memo1->Widget(), QStringLiteral("a"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 7")); // 301 at 50 a row
}

void TestCounts::millionCharactersWrittenInFull()
{
    auto form = startMainForm();
    const int narrow = form->Label1->Width();
    form->Edit1->SetText(QString(1000000, QLatin1Char('x')));
    QCOMPARE(form->Edit1->Text().size(), 1000000);
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 1000000"));
    QVERIFY(form->Label1->Width() > narrow);
    // The label grows to the right with its left edge in place, up to its size hint, so no digit
    // is cut off.
    QCOMPARE(form->Label1->Left(), 8);
    QCOMPARE(form->Label1->Widget()->width(), static_cast<QLabel *>(form->Label1->Widget())->sizeHint().width());
}

void TestCounts::typingInEditLeavesLineCaption()
{
    auto form = startMainForm();
    // The memo is hidden here, yet a change of its text still writes the row caption.
    form->Memo1->SetText(QStringLiteral("a\r\nb\r\nc"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 3"));
    QTest::keyClicks(form->Edit1->Widget(), QStringLiteral("xyz"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 3"));
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 3"));
    QVERIFY(!form->Label2->Visible());
}

void TestCounts::keptCountsFollowEveryKindOfChange()
{
    // The memo keeps its counts as its text changes; after every kind of change they must equal
    // a count over the whole text made afresh.
    auto form = startMainForm();
    znk::test::click(*form->Button5);
    TMemo &memo = *form->Memo1;
    QWidget *widget = memo.Widget();
    // Reads the text from the memo at each call and has it counted afresh, for the kept numbers as
    // well as for the captions. The step name is what a failure prints.
    auto check = [&](const char *step) {
        const QString text = memo.Text();
        QVERIFY2(memo.TextLength() == referenceCharacters(text), step);
        QVERIFY2(memo.LineCount() == referenceLineCount(memo), step);
        QVERIFY2(form->Label1->Caption() == charactersCaption(referenceCharacters(text)), step);
        QVERIFY2(form->Label2->Caption() == linesCaption(memo.LineCount()), step);
    };
    const QString para = QStringLiteral("Beseda za besedo 😀 se vrsta polni, dokler ne zmanjka prostora. ").repeated(6);
    memo.SetText(para + QStringLiteral("\r\n") + para + QStringLiteral("\r\n\r\nkonec"));
    check("set");
    QTest::keyClick(widget, Qt::Key_Home, Qt::ControlModifier);
    typeText(widget, QStringLiteral("Začetek "));
    check("typed at the start");
    QTest::keyClick(widget, Qt::Key_Return);
    check("line split");
    QTest::keyClick(widget, Qt::Key_Backspace);
    check("lines joined");
    QTest::keyClick(widget, Qt::Key_End, Qt::ControlModifier);
    // Five presses remove konec and leave the text ending in two breaks. The last row must then
    // drop out of the kept count, since a trailing break adds no line.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(widget, Qt::Key_Backspace);
    check("deleted at the end");
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    check("undone");
    // A lone LF, a lone CR and an emoji in one paste: the counts must fit the text as the memo
    // holds it, not as the clipboard gave it.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\nb\rc😀"));
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    check("pasted into the text");
    // The resize does not renew the caption, so a key has to follow before the check.
    form->SetWidth(form->Width() - 400);
    QTest::keyClick(widget, Qt::Key_Space);
    check("narrower, then typed");
    znk::test::click(*form->Button5); // hidden; the edit gets the text
    form->SetWidth(form->Width() + 250);
    // A change to the hidden memo writes both captions too, so the same check holds here.
    form->Memo1->SetText(para);
    check("hidden at another width");
    znk::test::click(*form->Button5);
    check("shown again");
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    check("emptied");
    QCOMPARE(form->Label2->Caption(), QStringLiteral("Število vrstic: 0"));
}

namespace {

// Rests the mouse on a caption until its tooltip event comes, as Qt sends it; the hint shown.
QLabel *hover(const TLabel &caption)
{
    QWidget *label = caption.Widget();
    const QPoint at = label->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
    QCoreApplication::sendEvent(label, &help);
    // The hint window is looked up as a child of the caption's widget. Null comes back when there
    // is none or it is hidden, so callers verify the pointer first.
    auto *hint = label->findChild<QLabel *>(QStringLiteral("HintWindow"));
    return hint && hint->isVisible() ? hint : nullptr;
}

// Builds the expected hint text. A negative selected leaves out its line, while 0 would still
// print it. pages is passed as text because it is written with a decimal comma; the last figure
// stays 0,00 for texts as short as these.
QString figures(int characters, int nonWhiteSpace, int words, int selected, const char *pages)
{
    QString text = QStringLiteral("Znakov s presledki: %1\nZnakov brez presledkov: %2\nBesed: %3\n").arg(characters).arg(nonWhiteSpace).arg(words);
    if (selected >= 0)
        text += QStringLiteral("Izbranih znakov: %1\n").arg(selected);
    return text + QStringLiteral("Normiranih strani: %1\nAvtorskih pol: 0,00").arg(QLatin1StringView(pages));
}

} // namespace

void TestCounts::hintFollowsKeysAndSelection()
{
    auto form = startMainForm();
    QWidget *edit = form->Edit1->Widget();
    QCOMPARE(form->Label1->Widget()->toolTip(), figures(0, 0, 0, -1, "0,00"));
    QLabel *hint = hover(*form->Label1);
    QVERIFY(hint);
    QCOMPARE(hint->text(), figures(0, 0, 0, -1, "0,00"));

    // Keys and a selection change the hint that is up; the caption stays as it was.
    typeText(edit, QStringLiteral("Dve  besedi, dve."));
    QVERIFY(hint->isVisible());
    // 3 + 2 + 7 + 1 + 4 = 17 characters, 14 without the three blanks. The double blank makes no
    // extra word.
    QCOMPARE(hint->text(), figures(17, 14, 3, -1, "0,01"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 17"));
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    // Shift+Home selected all 17 from the end back; this moves the free end one to the right and
    // leaves 16.
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(hint->text(), figures(17, 14, 3, 16, "0,01"));
    QCOMPARE(form->Label1->Widget()->toolTip(), hint->text());
    // The description opens with the caption's own count, so the hint's first figure is not
    // repeated.
    QCOMPARE(edit->accessibleDescription(),
             QStringLiteral("Število znakov: 17, Znakov brez presledkov: 14, Besed: 3, Izbranih znakov: 16, "
                            "Normiranih strani: 0,01, Avtorskih pol: 0,00"));
    QTest::keyClick(edit, Qt::Key_End);
    QCOMPARE(hint->text(), figures(17, 14, 3, -1, "0,01"));

    // The mouse leaves: the hint closes.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form->Label1->Widget(), &leave);
    QVERIFY(!hint->isVisible());

    // In the memo both captions carry it; a line break is white space, and counts 2 selected.
    znk::test::click(*form->Button5);
    QWidget *memo = form->Memo1->Widget();
    hint = hover(*form->Label2);
    QVERIFY(hint);
    QCOMPARE(hint->text(), figures(17, 14, 3, -1, "0,01"));
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Return);
    // 17 + 2 for the break + 2 make 21 characters, 16 without white space. The two signs count as
    // a word each: 3 + 2 = 5.
    typeText(memo, QStringLiteral("日本"));
    QTest::keyClick(memo, Qt::Key_Home, Qt::ShiftModifier);
    // Shift+Home took the two signs; this step takes the whole break before them, so 2 + 2 = 4 are
    // selected.
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(hint->text(), figures(21, 16, 5, 4, "0,01"));
    QCOMPARE(form->Label1->Hint(), hint->text());
    QCOMPARE(memo->accessibleDescription(),
             QStringLiteral("Število znakov: 21, Število vrstic: 2, Znakov brez presledkov: 16, Besed: 5, Izbranih znakov: 4, "
                            "Normiranih strani: 0,01, Avtorskih pol: 0,00"));
}

ZNK_TEST_MAIN(TestCounts)
#include "test_counts.moc"
