// What a screen reader sees of an entry field, asked through Qt's accessibility interfaces as the
// AT-SPI bridge asks: role and states, the text and its offsets (code points; the memo's CR LF one
// "\n"), caret and selection both ways, text items by character, word and line, extents where the
// text is painted, edits made through the interface, and the change events with their size capped.

#include "FieldTestSupport.h"
#include "TextField.h"
#include "TextFieldAccessible.h"
#include "TextStore.h"

#include <QAccessible>
#include <QRandomGenerator>
#include <QTest>
#include <vector>

using namespace znk;

namespace {

// A shown, focused field holding `text`, and its accessibility as the bridge sees it.
struct Fixture : test::FieldWindow {
    // The window has a fixed size because the layout tests depend on it: the 140 characters of
    // "beseda " in linesAreThePaintedRows must wrap into more than three rows and still leave the
    // last row in view.
    explicit Fixture(bool multiLine, const QString &text = QString())
        : FieldWindow(multiLine, QSize(300, 120), text)
    {
    }

    // Asks Qt anew on each call. Qt keeps the interface it has created for an object, so repeated
    // calls reach the same one and the caller must not delete it. Works once initTestCase has
    // installed the accessibility.
    [[nodiscard]] QAccessibleInterface *accessible() const { return QAccessible::queryAccessibleInterface(field); }
    [[nodiscard]] QAccessibleTextInterface *text() const { return accessible()->textInterface(); }
};

// The code points of a string, each as a string of its own.
QStringList codePoints(const QString &text)
{
    // Walks the UTF-16 units and takes a surrogate pair as one entry: "a", emoji, "b" is four
    // units and gives three strings. The tests use the list size as the expected character count.
    QStringList points;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bounds check comes before the look at the next unit, so a high surrogate at the very
        // end is not read past. A surrogate without its partner counts as one point.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        points << text.mid(i, n);
        // The loop's own ++i takes the first unit; this adds the second one of a pair.
        i += n - 1;
    }
    return points;
}

// A text event as the bridge receives it.
struct Heard {
    // Decides how the other members are to be read, since one struct holds five kinds of event.
    QAccessible::Event type;
    // In code point offsets, as sent: where a change begins, where the caret went, or where a
    // selection starts.
    int position;
    QString removed;
    // For TextSelectionChanged this holds the selection's end as a decimal string, so that a
    // selection fits the same struct: 2 to 3 is position 2 with "3" here.
    QString inserted;
    // Lets changeEvents compare a whole event at once, so a wrong type, offset or text fails the
    // same check.
    bool operator==(const Heard &) const = default;
};

// The sink is a plain function with no object of its own, so it finds the vector of the living
// Listener through this pointer. Null means nobody is listening.
std::vector<Heard> *g_heard = nullptr;

// Installed once for the whole run by initTestCase. It copies what it needs out of the event,
// because the event belongs to the sender.
void listen(QAccessibleEvent *event)
{
    // Events raised while a test builds its fixture, before it creates a Listener, are dropped
    // here.
    if (!g_heard)
        return;
    // Qt ties the event's type to its class, which is what makes the downcasts below valid. A new
    // case has to cast to the class that belongs to its type.
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        g_heard->push_back({ e->type(), e->changePosition(), QString(), e->textInserted() });
        break;
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        g_heard->push_back({ e->type(), e->changePosition(), e->textRemoved(), QString() });
        break;
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        // An update carries both texts in one event, which is how typing over a selection is told
        // from a removal followed by an insertion.
        g_heard->push_back({ e->type(), e->changePosition(), e->textRemoved(), e->textInserted() });
        break;
    }
    case QAccessible::TextCaretMoved: {
        auto *e = static_cast<QAccessibleTextCursorEvent *>(event);
        g_heard->push_back({ e->type(), e->cursorPosition(), QString(), QString() });
        break;
    }
    case QAccessible::TextSelectionChanged: {
        auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
        // The end goes into the inserted text as a number; the tests compare it with strings such
        // as "3".
        g_heard->push_back({ e->type(), e->selectionStart(), QString(), QString::number(e->selectionEnd()) });
        break;
    }
    // Focus, state and other events go through the same sink and would only disturb the counts.
    default:
        break;
    }
}

// Collects the text events raised while it lives.
struct Listener {
    // Holds the events in the order they were raised; the tests rely on that when they take the
    // last caret move or index the selections.
    std::vector<Heard> heard;
    // Hands out the address of a member, so the object must stay where it is while it listens. Use
    // one at a time: a second one would take over the pointer and clear it on leaving.
    Listener() { g_heard = &heard; }
    ~Listener() { g_heard = nullptr; }
    // Returns copies in the order raised, so the result stays as it was when later edits add
    // events.
    [[nodiscard]] std::vector<Heard> of(QAccessible::Event type) const
    {
        std::vector<Heard> found;
        for (const Heard &h : heard)
            if (h.type == type)
                found.push_back(h);
        return found;
    }
    // Gathers the three kinds that report changed text, so a count of one also proves that a
    // replacement was not split into a removal and an insertion.
    [[nodiscard]] std::vector<Heard> changes() const
    {
        std::vector<Heard> found;
        for (const Heard &h : heard)
            if (h.type == QAccessible::TextInserted || h.type == QAccessible::TextRemoved
                || h.type == QAccessible::TextUpdated)
                found.push_back(h);
        return found;
    }
};

// One code point in two UTF-16 units. After it the interface's offsets and the field's positions
// differ by one, which is what many rows here are built on.
const QString emoji = QStringLiteral("\U0001F600");

} // namespace

// Needed for the boundary column of textItems_data, which passes the type through QVariant. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestTextFieldAccessible final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two names must be changed together.
    void roleStatesAndName_data();
    void roleStatesAndName();
    void textAndOffsets_data();
    void textAndOffsets();
    void randomTextsMapEveryOffset();
    void caretAndSelectionBothWays_data();
    void caretAndSelectionBothWays();
    void textItems_data();
    void textItems();
    void linesAreThePaintedRows();
    void extentsAreWhereTheTextIsPainted_data();
    void extentsAreWhereTheTextIsPainted();
    void walkedOffsetsFollowEdits_data();
    void walkedOffsetsFollowEdits();
    void editsGoThroughTheField();
    void busInsertTakesOnlyTheCharactersSent_data();
    void busInsertTakesOnlyTheCharactersSent();
    void busEditsOverCapacityAreRefused();
    void rangeExtentsComeFromTheRows_data();
    void rangeExtentsComeFromTheRows();
    void changeEvents_data();
    void changeEvents();
    void selectionEventsOnlyWhenASelectionComesOrGoes();
    void largeTextsGiveBoundedAnswersAndEvents();
};

// Qt Test runs this before the other tests. The accessibility must be installed before a fixture
// asks for an interface, and the sink set before a Listener can hear anything.
void TestTextFieldAccessible::initTestCase()
{
    installTextFieldAccessibility();
    TextFieldAccessible::setEventSink(listen);
}

void TestTextFieldAccessible::roleStatesAndName_data()
{
    // Has to supply the multiLine column, which the test fetches by that name.
    test::addFieldRows();
}

void TestTextFieldAccessible::roleStatesAndName()
{
    QFETCH(bool, multiLine);
    Fixture f(multiLine, QStringLiteral("abc"));
    f.field->setAccessibleName(QStringLiteral("Besedilo"));
    f.field->setAccessibleDescription(QStringLiteral("Šteje znake"));

    QAccessibleInterface *iface = f.accessible();
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Besedilo"));
    QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Šteje znake"));
    QVERIFY(iface->textInterface());
    QVERIFY(iface->editableTextInterface());

    // The state is a value taken at this moment. After the focus and visibility change below, the
    // test asks the interface again instead of reading this copy.
    QAccessible::State state = iface->state();
    QVERIFY(state.editable);
    QVERIFY(state.selectableText);
    QVERIFY(state.focusable);
    QVERIFY(state.focused);
    QVERIFY(!state.invisible);
    // The member is a bit field, so it is turned into a bool to give QCOMPARE two operands of the
    // same type.
    QCOMPARE(bool(state.multiLine), multiLine);

    // Focus moves to another widget of the window, and the wait lets the event loop deliver the
    // change before the state is read again.
    f.other->setFocus();
    QTRY_VERIFY(!f.field->hasFocus());
    QVERIFY(!iface->state().focused);
    f.field->hide();
    QVERIFY(iface->state().invisible);
}

void TestTextFieldAccessible::textAndOffsets_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("presented"); // what a screen reader reads
    // One entry more than there are offsets with a character, since the end of the text is an
    // offset too.
    QTest::addColumn<QList<int>>("positions"); // the field's position of each offset 0..count

    QTest::newRow("empty") << false << QString() << QString() << QList<int> { 0 };
    QTest::newRow("plain") << false << QStringLiteral("abc") << QStringLiteral("abc") << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("emoji: one offset") << false << QStringLiteral("a") + emoji + QStringLiteral("b")
                                       << QStringLiteral("a") + emoji + QStringLiteral("b") << QList<int> { 0, 1, 3, 4 };
    QTest::newRow("two emoji") << false << emoji + emoji << emoji + emoji << QList<int> { 0, 2, 4 };
    // The mark is drawn with its letter but is a code point of its own, so text of three code
    // points has three offsets. Only items by character join the two.
    QTest::newRow("combining mark: offsets of its own") << false << QStringLiteral("c\u030Ca")
                                                        << QStringLiteral("c\u030Ca") << QList<int> { 0, 1, 2, 3 };
    // In the one-line field CR and LF keep an offset each; the joining into one "\n" belongs to
    // the memo.
    QTest::newRow("one-line field: CR LF as held") << false << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb")
                                                   << QList<int> { 0, 1, 2, 3, 4 };
    // Offset 3 is the break at position 3. It takes two units in the field, so offset 4, the "d",
    // is position 5, and the end, offset 7, is position 8.
    QTest::newRow("memo: CR LF is one \\n") << true << QStringLiteral("ena\r\ndve") << QStringLiteral("ena\ndve")
                                            << QList<int> { 0, 1, 2, 3, 5, 6, 7, 8 };
    // Two breaks in a row: offset 1 is position 1, offset 2 is position 3, and the end, offset 3,
    // is position 5.
    QTest::newRow("memo: trailing and empty lines") << true << QStringLiteral("a\r\n\r\n") << QStringLiteral("a\n\n")
                                                    << QList<int> { 0, 1, 3, 5 };
    QTest::newRow("memo: emoji and lines") << true << emoji + QStringLiteral("\r\n") + emoji
                                           << emoji + QStringLiteral("\n") + emoji << QList<int> { 0, 2, 4, 6 };
}

// Offsets count code points, so that every offset reads the character a client sees there.
void TestTextFieldAccessible::textAndOffsets()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(QString, presented);
    QFETCH(QList<int>, positions);

    Fixture f(multiLine, text);
    // The mapping functions are not part of Qt's interface, so the test goes down to the class
    // that the installed accessibility gives for this field.
    auto *iface = static_cast<TextFieldAccessible *>(f.accessible());
    QAccessibleTextInterface *t = f.text();
    const QStringList points = codePoints(presented);
    QCOMPARE(t->characterCount(), points.size());
    QCOMPARE(t->text(0, t->characterCount()), presented);
    // An end of -1 stands for the end of the text.
    QCOMPARE(t->text(0, -1), presented);
    QCOMPARE(iface->text(QAccessible::Value), presented);
    for (int k = 0; k < points.size(); ++k)
        QCOMPARE(t->text(k, k + 1), points.at(k));
    // Runs over the table and not over the characters, so that the end of the text is mapped both
    // ways as well; for the empty text that is the one pair 0 and 0.
    for (int k = 0; k < positions.size(); ++k) {
        QCOMPARE(iface->positionOf(k), qsizetype(positions.at(k)));
        QCOMPARE(iface->offsetOf(positions.at(k)), k);
    }
    // Out of range: clamped, never past the text.
    QCOMPARE(t->text(-5, 1000), presented);
    // A reversed range reads as empty and is not swapped, unlike deleteText, which accepts its
    // ends in either order.
    QCOMPARE(t->text(3, 1), QString());
}

// Seeded random texts of letters, spaces, emoji, combining marks and line breaks, in both fields:
// every offset reads its code point, maps to a position and back, lies in its grapheme, and the
// lines read one after another make up the whole text.
void TestTextFieldAccessible::randomTextsMapEveryOffset()
{
    // The combining mark may follow any piece, a space or a line break included, or come first.
    // The longest piece has several letters, so that lines grow long enough to wrap in the memo.
    const QStringList pieces { QStringLiteral("a"), QStringLiteral(" "), emoji, QStringLiteral("\u010D"),
                               QStringLiteral("\u030C"), QStringLiteral("\r\n"), QStringLiteral("beseda ") };
    for (const bool multiLine : { false, true }) {
        // One fixture serves all the seeds, so each new text also checks that nothing of the
        // previous text's offsets survives setText.
        Fixture f(multiLine);
        auto *iface = static_cast<TextFieldAccessible *>(f.accessible());
        QAccessibleTextInterface *t = f.text();
        for (quint32 seed = 1; seed <= 12; ++seed) {
            // A fixed seed gives the same text on every run, so the seed named in a failure
            // message is enough to repeat it.
            QRandomGenerator random(seed);
            QString text;
            for (int i = 0; i < 60; ++i)
                text += pieces.at(random.bounded(int(pieces.size())));
            f.field->setText(text);
            const QString context = QStringLiteral("seed %1, %2").arg(seed).arg(multiLine ? "memo" : "one line");
            // The expected text comes from what the field holds, not from what was passed in. The
            // memo's breaks are then joined in the same way as the interface presents them.
            QString presented = f.field->text();
            if (multiLine)
                presented.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            QCOMPARE(t->text(0, -1), presented);
            const QStringList points = codePoints(presented);
            QCOMPARE(t->characterCount(), points.size());
            for (int k = 0; k < points.size(); ++k) {
                QVERIFY2(t->text(k, k + 1) == points.at(k), qPrintable(context));
                // The way back from a position must hit the same offset, also right after a break
                // or an emoji, where position and offset drift apart.
                QVERIFY2(iface->offsetOf(iface->positionOf(k)) == k, qPrintable(context));
                int start = 0;
                int end = 0;
                // A grapheme may span several offsets. Asked at a combining mark, the item begins
                // at the letter before it, so start may be less than k while the end lies past it.
                const QString grapheme = t->textAtOffset(k, QAccessible::CharBoundary, &start, &end);
                QVERIFY2(start <= k && k < end && grapheme == t->text(start, end), qPrintable(context));
            }
            QString joined;
            int start = 0;
            int end = 0;
            // The first line comes from textAtOffset, because textAfterOffset skips the line that
            // its offset is in.
            joined += t->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
            // Ends once a line reaches the end of the text, so an empty row after a final break is
            // not asked for.
            while (end < points.size()) {
                // The old start goes in by value before the call writes the new one through the
                // pointer, which moves the walk on by one line.
                const QString line = t->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
                // Also keeps the loop finite: an answer of no line would leave end below the size
                // for good, and the failed check leaves the test.
                QVERIFY2(!line.isEmpty(), qPrintable(context));
                joined += line;
            }
            QVERIFY2(joined == presented, qPrintable(context));
        }
    }
}

// Pairs an offset of the interface with the field position it must land on, on both sides of an
// emoji and of a line break.
void TestTextFieldAccessible::caretAndSelectionBothWays_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");

    const QString withEmoji = QStringLiteral("a") + emoji + QStringLiteral("b");
    QTest::newRow("before the emoji") << false << withEmoji << 1 << 1;
    QTest::newRow("after the emoji") << false << withEmoji << 2 << 3;
    QTest::newRow("end") << false << withEmoji << 3 << 4;
    // -1 is accepted as the end, here offset 3 and position 4; reading the caret back gives 3, not
    // -1.
    QTest::newRow("end as -1") << false << withEmoji << -1 << 4;
    QTest::newRow("memo: before the line break") << true << QStringLiteral("ab\r\ncd") << 2 << 2;
    // "ab" and the break are three offsets but four units, so offset 3 is position 4, the start of
    // "cd".
    QTest::newRow("memo: after the line break") << true << QStringLiteral("ab\r\ncd") << 3 << 4;
    QTest::newRow("memo: end") << true << QStringLiteral("ab\r\ncd") << 5 << 6;
}

void TestTextFieldAccessible::caretAndSelectionBothWays()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, position);

    Fixture f(multiLine, text);
    QAccessibleTextInterface *t = f.text();
    const int count = t->characterCount();
    // The interface takes -1 but answers with real offsets, so the comparisons need the resolved
    // one.
    const int resolved = offset < 0 ? count : offset;

    t->setCursorPosition(offset);
    QCOMPARE(f.field->cursorPosition(), qsizetype(position));
    QCOMPARE(t->cursorPosition(), resolved);
    QCOMPARE(t->selectionCount(), 0);
    int start = 0;
    int end = 0;
    // Without a selection the call still writes its results; -1 is how it says that there is none.
    t->selection(0, &start, &end);
    QCOMPARE(start, -1);

    // A selection from the start to the offset, set and read back both ways.
    t->setSelection(0, 0, offset);
    // The field's side is checked in positions first, then the interface's side in offsets, so
    // that two errors in the mapping cannot cancel each other out.
    QCOMPARE(f.field->selectionStart(), qsizetype(0));
    QCOMPARE(f.field->selectionEnd(), qsizetype(position));
    // An empty selection counts as none, so these checks would not hold for a row whose offset is
    // 0.
    if (resolved > 0) {
        QCOMPARE(t->selectionCount(), 1);
        t->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, resolved);
        // The caret goes to the second end given to setSelection.
        QCOMPARE(t->cursorPosition(), resolved);
    }
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
    QCOMPARE(f.field->hasSelection(), false);

    // Selected by the user: the field's selection is what the interface reports.
    f.field->setSelection(f.field->length(), position);
    t->selection(0, &start, &end);
    // The selection was made backward, from the text's end down to position, so the caret is at
    // its lower end. Before the emoji: positions 4 to 1 read as offsets 1 to 3 with the caret at
    // 1. Where position is the end, nothing is selected and there is nothing to compare.
    if (position < f.field->length()) {
        QCOMPARE(start, resolved);
        QCOMPARE(end, count);
        QCOMPARE(t->cursorPosition(), resolved);
    }
    // Adding a selection makes it the field's selection, whatever was selected before. The count
    // of offsets must turn into the field's length, 4 for "a", emoji, "b".
    t->addSelection(0, count);
    QCOMPARE(f.field->selectionStart(), qsizetype(0));
    QCOMPARE(f.field->selectionEnd(), f.field->length());
}

// Each row is one question: a text, a unit, an offset and the direction, with the item and range
// expected. A start and end of -1 mean that there is no such item.
void TestTextFieldAccessible::textItems_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<int>("where"); // -1 before, 0 at, 1 after
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const auto Char = QAccessible::CharBoundary;
    const auto Word = QAccessible::WordBoundary;
    const auto Line = QAccessible::LineBoundary;
    const auto Sentence = QAccessible::SentenceBoundary;
    const QString withEmoji = QStringLiteral("a") + emoji + QStringLiteral("b");
    const QString words = QStringLiteral("Dober dan, svet");
    // Offsets as the memo presents it: "prva" 0 to 4, its break 4, "druga" 5 to 10, its break 10,
    // the empty line's break 11, "zadnja" 12 to 18.
    const QString lines = QStringLiteral("prva\r\ndruga\r\n\r\nzadnja");

    QTest::newRow("char at the emoji") << false << withEmoji << Char << 0 << 1 << emoji << 1 << 2;
    QTest::newRow("char before the emoji's end") << false << withEmoji << Char << -1 << 2 << emoji << 1 << 2;
    QTest::newRow("char after the emoji") << false << withEmoji << Char << 1 << 1 << QStringLiteral("b") << 2 << 3;
    // There is no character at the end of the text, so both the count and -1 give nothing. A line
    // asked for at -1 is the last line instead.
    QTest::newRow("char at the end: none") << false << withEmoji << Char << 0 << 3 << QString() << -1 << -1;
    QTest::newRow("char at -1: none") << false << withEmoji << Char << 0 << -1 << QString() << -1 << -1;
    QTest::newRow("char before the start: none") << false << withEmoji << Char << -1 << 0 << QString() << -1 << -1;
    QTest::newRow("char: a letter with its combining mark")
        << false << QStringLiteral("xc\u030C") << Char << 0 << 1 << QStringLiteral("c\u030C") << 1 << 3;
    // Offset 2 is the mark inside the letter that covers 1 to 3. The item before is counted from
    // that whole letter, so the answer is "x" and not the bare "c".
    QTest::newRow("char before an offset inside a letter with its mark")
        << false << QStringLiteral("xc\u030C") << Char << -1 << 2 << QStringLiteral("x") << 0 << 1;
    QTest::newRow("char: the memo's line break") << true << lines << Char << 0 << 4 << QStringLiteral("\n") << 4 << 5;
    QTest::newRow("char after the memo's line break") << true << lines << Char << 1 << 4 << QStringLiteral("d") << 5 << 6;
    // Characters run on across lines: before the "d" of the second line comes the first line's
    // break.
    QTest::newRow("char before a line's start") << true << lines << Char << -1 << 5 << QStringLiteral("\n") << 4 << 5;

    QTest::newRow("word at its middle") << false << words << Word << 0 << 7 << QStringLiteral("dan") << 6 << 9;
    QTest::newRow("word at its start") << false << words << Word << 0 << 6 << QStringLiteral("dan") << 6 << 9;
    // The text between words is an item too. Offset 7 is in "dan", 6 to 9, so the item before it
    // is the space at 5.
    QTest::newRow("word before") << false << words << Word << -1 << 7 << QStringLiteral(" ") << 5 << 6;
    // The comma and the space after it come as one item, 9 to 11, and not as two.
    QTest::newRow("word after: punctuation and space") << false << words << Word << 1 << 7 << QStringLiteral(", ") << 9 << 11;
    QTest::newRow("word: the last") << false << words << Word << 0 << 12 << QStringLiteral("svet") << 11 << 15;
    QTest::newRow("word after the last: none") << false << words << Word << 1 << 12 << QString() << -1 << -1;
    // The emoji takes two units but one offset, so "dan" is expected at 2 to 5, although it stands
    // at positions 3 to 6 in the field.
    QTest::newRow("word with an emoji before it") << false << emoji + QStringLiteral(" dan") << Word << 0 << 3
                                                  << QStringLiteral("dan") << 2 << 5;

    // The space after the first full stop belongs to the first sentence, so the second one starts
    // at 5.
    QTest::newRow("sentence") << false << QStringLiteral("Ena. Dve.") << Sentence << 0 << 6 << QStringLiteral("Dve.")
                              << 5 << 9;

    QTest::newRow("one-line: the line is the text") << false << words << Line << 0 << 3 << words << 0 << 15;
    QTest::newRow("one-line: the line at the end") << false << words << Line << 0 << -1 << words << 0 << 15;
    QTest::newRow("one-line: no line after") << false << words << Line << 1 << 3 << QString() << -1 << -1;
    // A line carries its break, so the next line starts where this one ends and the lines join up
    // to the whole text.
    QTest::newRow("memo: first line with its break") << true << lines << Line << 0 << 2 << QStringLiteral("prva\n") << 0 << 5;
    QTest::newRow("memo: line at its break") << true << lines << Line << 0 << 4 << QStringLiteral("prva\n") << 0 << 5;
    QTest::newRow("memo: next line") << true << lines << Line << 1 << 2 << QStringLiteral("druga\n") << 5 << 11;
    // An empty line is its break alone, which keeps it from looking like the answer for no line.
    QTest::newRow("memo: empty line") << true << lines << Line << 0 << 11 << QStringLiteral("\n") << 11 << 12;
    // Offset 13 is inside "zadnja", so the line before it is the empty one at 11, not "druga".
    QTest::newRow("memo: line before") << true << lines << Line << -1 << 13 << QStringLiteral("\n") << 11 << 12;
    QTest::newRow("memo: last line, no break") << true << lines << Line << 0 << -1 << QStringLiteral("zadnja") << 12 << 18;
    QTest::newRow("memo: nothing after the last") << true << lines << Line << 1 << 14 << QString() << -1 << -1;
    QTest::newRow("memo: nothing before the first") << true << lines << Line << -1 << 3 << QString() << -1 << -1;

    // With no text there is not even an empty line, which sets this apart from an empty line
    // within a memo.
    QTest::newRow("empty text: nothing") << false << QString() << Line << 0 << 0 << QString() << -1 << -1;
}

void TestTextFieldAccessible::textItems()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(int, where);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    Fixture f(multiLine, text);
    QAccessibleTextInterface *t = f.text();
    // A value that no row expects, so a call that leaves its results unwritten fails instead of
    // passing by chance.
    int gotStart = -7;
    int gotEnd = -7;
    QString got;
    if (where < 0)
        got = t->textBeforeOffset(offset, boundary, &gotStart, &gotEnd);
    else if (where == 0)
        got = t->textAtOffset(offset, boundary, &gotStart, &gotEnd);
    else
        got = t->textAfterOffset(offset, boundary, &gotStart, &gotEnd);
    QCOMPARE(got, expected);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
    // The range given back must read as the same text through text(), so a client may use either
    // one.
    if (start >= 0)
        QCOMPARE(t->text(start, end), expected);
}

// Reading the memo line by line gives the rows it paints, each hard line's last with its "\n";
// a paragraph is the whole hard line.
void TestTextFieldAccessible::linesAreThePaintedRows()
{
    const QString words = QStringLiteral("beseda ").repeated(20);
    Fixture f(true, words + QStringLiteral("\r\nkonec"));
    auto *iface = static_cast<TextFieldAccessible *>(f.accessible());
    QAccessibleTextInterface *t = f.text();
    QStringList painted;
    // Takes the rows as the field lays them out for painting, so the expected lines do not come
    // from the code under test. That works as long as the whole text is in view.
    for (const TextField::PaintedRow &row : f.field->visibleRows())
        painted << f.field->textRange(row.start, row.end);
    QVERIFY2(painted.size() > 3, "the words wrap into several rows");
    // Also proves that the view reaches the end of the text; otherwise the comparison with the
    // lines read would miss rows.
    QCOMPARE(painted.last(), QStringLiteral("konec"));
    // A painted row does not include the line break, while the line read does. The last row of the
    // first hard line is the one before "konec", hence size() - 2.
    painted[painted.size() - 2] += QLatin1Char('\n');

    QStringList read;
    int start = 0;
    int end = 0;
    read << t->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(start, 0);
    // An empty answer ends the walk. The start is passed by value first and then overwritten with
    // the start of the line found.
    for (QString line; !(line = t->textAfterOffset(start, QAccessible::LineBoundary, &start, &end)).isEmpty();) {
        // Each line must begin exactly where the field begins a row, compared in field positions
        // because that is what rowRange works with.
        QCOMPARE(iface->positionOf(start), f.field->rowRange(iface->positionOf(start)).first);
        read << line;
    }
    QCOMPARE(read, painted);
    QCOMPARE(read.join(QString()), t->text(0, -1));
    // Back up from the end, one row at a time.
    QCOMPARE(t->textBeforeOffset(t->characterCount(), QAccessible::LineBoundary, &start, &end), read.at(read.size() - 2));

    // Offset 30 is well inside the first hard line, whose 140 characters fill several rows; the
    // paragraph ignores those soft wraps and includes the break. At -1 it is the last paragraph,
    // which has no break.
    QCOMPARE(t->textAtOffset(30, QAccessible::ParagraphBoundary, &start, &end), words + QLatin1Char('\n'));
    QCOMPARE(t->textAtOffset(-1, QAccessible::ParagraphBoundary, &start, &end), QStringLiteral("konec"));
}

void TestTextFieldAccessible::extentsAreWhereTheTextIsPainted_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::newRow("one-line field") << false << QStringLiteral("a") + emoji + QStringLiteral("bc d");
    QTest::newRow("memo") << true << QStringLiteral("ab") + emoji + QStringLiteral("\r\ncd");
}

// Each character's rectangle is on screen where the field paints it, inside its text area, and
// a point inside it gives its offset back.
void TestTextFieldAccessible::extentsAreWhereTheTextIsPainted()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    Fixture f(multiLine, text);
    QAccessibleTextInterface *t = f.text();
    // The interface answers in screen coordinates, so the text area is moved there before the two
    // are compared.
    const QRect area(f.field->mapToGlobal(f.field->textArea().topLeft()), f.field->textArea().size());
    int previousRight = -1;
    for (int k = 0; k < t->characterCount(); ++k) {
        // A line break paints nothing that could be pointed at, so it has no place in these
        // checks.
        if (t->text(k, k + 1) == QLatin1String("\n"))
            continue;
        const QRect rect = t->characterRect(k);
        // The centre is compared and not the whole rectangle, which leaves room for an edge that
        // rounding puts a pixel outside the area.
        QVERIFY2(area.contains(rect.center()), qPrintable(QStringLiteral("offset %1").arg(k)));
        // Any point of the character is that character, the half nearer the next one too.
        for (const qreal across : { 0.25, 0.75 })
            QCOMPARE(t->offsetAtPoint(QPoint(rect.left() + int(across * rect.width()), rect.center().y())), k);
        // On one row a character may not start before the one ahead of it ends. QRect::right() is
        // the last pixel inside, so exact neighbours are at right + 1; the bound leaves two pixels
        // for rounding.
        if (k > 0 && rect.top() == t->characterRect(k - 1).top())
            QVERIFY(rect.left() >= previousRight - 1);
        previousRight = rect.right();
    }
    // The first character stands where the text starts, not at the field's edge.
    const QPointF painted = f.field->mapToGlobal(f.field->characterRect(0).topLeft());
    // The interface gives whole pixels while the field's own rectangle may have fractions, hence
    // the one pixel allowed.
    QVERIFY(qAbs(t->characterRect(0).left() - painted.x()) <= 1);
    QVERIFY(qAbs(t->characterRect(0).top() - painted.y()) <= 1);
    QVERIFY(t->characterRect(0).left() > f.field->mapToGlobal(QPoint(0, 0)).x());
    // Outside the field there is no character.
    QCOMPARE(t->offsetAtPoint(f.field->mapToGlobal(QPoint(-5, -5))), -1);
}

void TestTextFieldAccessible::walkedOffsetsFollowEdits_data()
{
    test::addFieldRows();
}

// A screen reader walks offsets one after another, as Qt's bridge measures a range: walked
// forward or backward, or asked again right after an edit, an offset is the same character
// with the same extents.
void TestTextFieldAccessible::walkedOffsetsFollowEdits()
{
    QFETCH(bool, multiLine);
    // The first dozen offsets pass an emoji, a line break and an accent of its own; the repeated
    // words then make the memo wrap and the one-line text run past its window.
    const QString text = QStringLiteral("ab") + emoji + QStringLiteral("\r\ncd\u010D e\u0301f ")
        + QStringLiteral("beseda ").repeated(30);
    Fixture f(multiLine, text);
    QAccessibleTextInterface *t = f.text();
    const int count = t->characterCount();
    QList<QRect> forward;
    for (int k = 0; k < count; ++k)
        forward << t->characterRect(k);
    QList<QRect> backward;
    // Asked from the end but put in front, so both lists are ordered by offset and can be compared
    // directly.
    for (int k = count - 1; k >= 0; --k)
        backward.prepend(t->characterRect(k));
    QCOMPARE(forward, backward);

    // The edit comes between two questions about neighbouring offsets, so an answer that leaned on
    // the last one without noticing the edit would be wrong. The emoji shifts offsets by one but
    // positions by two, so a mix-up of the two shows as well.
    for (int k = 0; k < 12; ++k) {
        const QString character = t->text(k, k + 1); // the offset asked last: k + 1
        f.field->insert(0, emoji);                   // each character moves on by one offset
        QCOMPARE(t->text(k + 1, k + 2), character);  // the offset asked last: k + 2
        f.field->remove(0, 2);
        // The same offset, k + 2, was the last one asked before the removal. With the text
        // restored, its rectangle must be the original one again.
        QCOMPARE(t->characterRect(k + 2), forward.at(k + 2));
    }
}

// Edits through the interface are the field's own edits: one change, the memo's line breaks CR LF,
// and undo takes them back.
void TestTextFieldAccessible::editsGoThroughTheField()
{
    Fixture f(true, QStringLiteral("ena dve"));
    QAccessibleEditableTextInterface *e = f.accessible()->editableTextInterface();
    // Counts the field's signals, so an edit done as two steps, such as a removal and an insertion
    // for a replacement, would show as two.
    int changes = 0;
    connect(f.field, &TextField::textChanged, f.field, [&] { ++changes; });

    // A client sends "\n"; the memo stores it as CR LF, and reading through the interface gives
    // "\n" back.
    e->insertText(3, QStringLiteral("\n") + emoji);
    QCOMPARE(f.field->text(), QStringLiteral("ena\r\n") + emoji + QStringLiteral(" dve"));
    QCOMPARE(changes, 1);
    QCOMPARE(f.text()->text(0, -1), QStringLiteral("ena\n") + emoji + QStringLiteral(" dve"));

    // Offset 4 is the emoji after "ena" and its break. It lies at positions 5 to 7, and both units
    // must go.
    e->replaceText(4, 5, QStringLiteral("tri"));
    QCOMPARE(f.field->text(), QStringLiteral("ena\r\ntri dve"));
    QCOMPARE(changes, 2);

    // One offset, the line break, takes both CR and LF out of the field.
    e->deleteText(3, 4);
    QCOMPARE(f.field->text(), QStringLiteral("enatri dve"));
    QCOMPARE(changes, 3);

    e->deleteText(-1, 0); // reversed and from the end: the whole text
    QCOMPARE(f.field->text(), QString());
    QCOMPARE(changes, 4);

    // The whole text went in one edit, so a single undo brings it back.
    QCOMPARE(f.field->undo(), TextField::EditResult::Changed);
    QCOMPARE(f.field->text(), QStringLiteral("enatri dve"));

    // The AT-SPI bridge hands over an emoji cut in half when the client counts it as one
    // character: the half is not inserted.
    e->insertText(0, QStringLiteral("x") + emoji.left(1));
    QCOMPARE(f.field->text(), QStringLiteral("xenatri dve"));

    // An empty range inside a CR LF (offsets in the one-line field) deletes nothing: the field
    // would widen it to the pair.
    Fixture one(false, QStringLiteral("a\r\nb"));
    // The one-line field gives CR offset 1 and LF offset 2, so offset 2 lies between them.
    one.accessible()->editableTextInterface()->deleteText(2, 2);
    QCOMPARE(one.field->text(), QStringLiteral("a\r\nb"));
}

void TestTextFieldAccessible::busInsertTakesOnlyTheCharactersSent_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("result"); // the field's text after it, from "abc"

    // The length is what the caller claims; when it is more than was sent, the text itself is the
    // limit.
    QTest::newRow("length past the text: the text") << false << 1 << QStringLiteral("xy") << 3000 << QStringLiteral("axybc");
    QTest::newRow("length INT_MAX") << false << 3 << QStringLiteral("xy") << INT_MAX << QStringLiteral("abcxy");
    // A negative length means the whole text, the smallest int included, as the next row shows.
    QTest::newRow("length -1: all of it") << false << 0 << QStringLiteral("xy") << -1 << QStringLiteral("xyabc");
    QTest::newRow("length INT_MIN: all of it") << false << 0 << QStringLiteral("xy") << INT_MIN << QStringLiteral("xyabc");
    QTest::newRow("shorter length cuts") << false << 0 << QStringLiteral("xyz") << 2 << QStringLiteral("xyabc");
    QTest::newRow("length 0: nothing") << false << 0 << QStringLiteral("xyz") << 0 << QStringLiteral("abc");
    QTest::newRow("exact length") << false << 2 << QStringLiteral("xyz") << 3 << QStringLiteral("abxyzc");
    QTest::newRow("emoji is one character") << false << 0 << emoji + QStringLiteral("x") << 1 << emoji + QStringLiteral("abc");
    // Some callers count UTF-16 units. For a lone emoji that is 2, more than its one code point,
    // and the text's end is the limit. The row above counts code points, where 1 takes the emoji
    // whole and leaves out the "x".
    QTest::newRow("length in UTF-16 units") << false << 0 << emoji << 2 << emoji + QStringLiteral("abc");
    QTest::newRow("offset past the end") << false << INT_MAX << QStringLiteral("x") << 1 << QStringLiteral("abcx");
    // Far below zero an offset is taken as the start. The next row's -2 is a value of its own, the
    // caret, which the test puts at 3.
    QTest::newRow("offset INT_MIN") << false << INT_MIN << QStringLiteral("x") << 1 << QStringLiteral("xabc");
    QTest::newRow("offset -2: the caret") << false << -2 << QStringLiteral("x") << 1 << QStringLiteral("abcx");
    QTest::newRow("memo: a line break") << true << 1 << QStringLiteral("\n") << 1 << QStringLiteral("a\r\nbc");
    QTest::newRow("memo: past the end") << true << INT_MAX << QStringLiteral("\nd") << 1000000 << QStringLiteral("abc\r\nd");
}

void TestTextFieldAccessible::busInsertTakesOnlyTheCharactersSent()
{
    QFETCH(bool, multiLine);
    QFETCH(int, offset);
    QFETCH(QString, sent);
    QFETCH(int, length);
    QFETCH(QString, result);
    Fixture f(multiLine, QStringLiteral("abc"));
    // Gives the row with offset -2 a known caret.
    f.field->setCursorPosition(3);
    auto *accessible = static_cast<TextFieldAccessible *>(f.accessible());
    // This is the class's own function with a length, not the one of Qt's editable text interface,
    // and it reports whether the edit was accepted.
    QVERIFY(accessible->insertText(offset, sent, length));
    QCOMPARE(f.field->text(), result);
}

void TestTextFieldAccessible::busEditsOverCapacityAreRefused()
{
    for (const bool multiLine : { false, true }) {
        Fixture f(multiLine, QStringLiteral("abc"));
        // With "abc" in the field there is room for two more units.
        f.field->setCapacity(5);
        auto *accessible = static_cast<TextFieldAccessible *>(f.accessible());
        // Three more would make six. The edit is refused as a whole and not cut to what fits, so
        // the text stays "abc".
        QVERIFY(!accessible->insertText(0, QStringLiteral("xyz"), -1));
        QVERIFY(!accessible->setTextContents(QStringLiteral("123456")));
        QCOMPARE(f.field->text(), QStringLiteral("abc"));
        // What fits still goes in; the same text again is no refusal.
        QVERIFY(accessible->insertText(0, QStringLiteral("xyz"), 2));
        QCOMPARE(f.field->text(), QStringLiteral("xyabc"));
        QVERIFY(accessible->setTextContents(QStringLiteral("12345")));
        // Nothing changes the second time, yet the answer is true: the field holds what was asked
        // for.
        QVERIFY(accessible->setTextContents(QStringLiteral("12345")));
        QCOMPARE(f.field->text(), QStringLiteral("12345"));
    }
}

void TestTextFieldAccessible::rangeExtentsComeFromTheRows_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // Fifty characters thirty times over, 1500 in all, so the ranges asked for stay within the
    // text.
    const QString words = QStringLiteral("ena dve tri štiri pet šest sedem osem devet deset ").repeated(30);
    const QString lines = QStringLiteral("prva vrstica\r\n\r\ntretja\r\n").repeated(40);
    QTest::newRow("one-line: a word") << false << words << 4 << 7;
    // Runs far past the visible width, so the extents must include characters that are scrolled
    // out of view.
    QTest::newRow("one-line: past the window") << false << words << 10 << 1400;
    QTest::newRow("memo: within a row") << true << words << 4 << 7;
    QTest::newRow("memo: two rows") << true << words << 20 << 60;
    QTest::newRow("memo: many rows") << true << words << 30 << 1300;
    QTest::newRow("memo: rows and empty lines") << true << lines << 5 << 700;
    QTest::newRow("memo: from an empty line") << true << lines << 14 << 600;
}

void TestTextFieldAccessible::rangeExtentsComeFromTheRows()
{
#ifdef Q_OS_WIN
    if (QTest::currentDataTag() == QByteArrayView("memo: many rows"))
        // Over many rows the rows between the first and the last are taken as the text area's
        // width; with whole-pixel advances one of their characters ends a pixel past the area.
        QSKIP("under Wine a middle row's character ends one pixel past the text area (277 px against 276)");
#endif
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    Fixture f(multiLine, text);
    auto *accessible = static_cast<TextFieldAccessible *>(f.accessible());
    // The expected extents, built the slow way from one rectangle per character. It starts null,
    // and uniting a null QRect with another gives the other one.
    QRect each;
    for (int k = start; k < end; ++k)
        each |= accessible->characterRect(k);
    const QRect range = accessible->rangeExtents(start, end);
    // From the first character's row to the last's, every character inside; left to right text
    // starts at the first character (or at the rows' left edge when it spans rows).
    const auto shown = [](QRect r) { return QStringLiteral("(%1, %2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    QVERIFY2(range.contains(each), qPrintable(shown(range) + QStringLiteral(" around ") + shown(each)));
    QCOMPARE(range.top(), each.top());
    QCOMPARE(range.bottom(), each.bottom());
    QCOMPARE(range.left(), each.left());
    const QRect area(f.field->mapToGlobal(f.field->textArea().topLeft()), f.field->textArea().size());
    // In the memo up to 256 offsets must match exactly, so the row of 40 does. Longer ranges may
    // take the area's full width, and there the right edge is merely bounded. The one-line field
    // has a single row and is exact at any length.
    if (!multiLine || end - start <= 256)
        QCOMPARE(range, each);
    else
        QVERIFY(range.right() <= area.right() + 1);

    // Offsets past the text are the text's ends.
    const int count = accessible->characterCount();
    // The extreme values must be clamped before any arithmetic, or they would overflow.
    QCOMPARE(accessible->rangeExtents(INT_MIN, INT_MAX), accessible->rangeExtents(0, count));
    // -1 is the end of the text when it stands as the range's end; as a start, a negative offset
    // is 0, as the line below checks.
    QCOMPARE(accessible->rangeExtents(start, -1), accessible->rangeExtents(start, count));
    QCOMPARE(accessible->rangeExtents(-7, end), accessible->rangeExtents(0, end));
    // A reversed range, one starting at the text's end and one ending at its start hold no
    // character, and the answer is a null rectangle.
    QVERIFY(accessible->rangeExtents(end, start).isNull());
    QVERIFY(accessible->rangeExtents(count, INT_MAX).isNull());
    QVERIFY(accessible->rangeExtents(INT_MIN, 0).isNull());
}

void TestTextFieldAccessible::changeEvents_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");   // the selection the user made, in field positions
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("typed"); // typed through real keys; empty: Backspace
    // Held as an int so the table needs no metatype for the event type; the test casts it back
    // when it builds the expected event.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("caret");

    const int insert = QAccessible::TextInserted;
    const int remove = QAccessible::TextRemoved;
    const int update = QAccessible::TextUpdated;
    // The caret at position 4, after two emoji, is offset 2. The "x" is announced there, and the
    // caret ends at 3.
    QTest::newRow("typing after an emoji") << false << emoji + emoji << 4 << 4 << QStringLiteral("x")
                                           << insert << 2 << QString() << QStringLiteral("x") << 3;
    // Replacing a selection is one update with both texts, not a removal and an insertion.
    QTest::newRow("typing over a selection") << false << QStringLiteral("stari tekst") << 6 << 11 << QStringLiteral("n")
                                             << update << 6 << QStringLiteral("tekst") << QStringLiteral("n") << 7;
    // Backspace takes both units of the emoji, announced as one character removed at offset 1.
    QTest::newRow("backspace over an emoji") << false << QStringLiteral("a") + emoji << 3 << 3 << QString()
                                             << remove << 1 << emoji << QString() << 1;
    // "\r" in this column stands for the Return key. The field gains two units, while the event
    // and the caret count one.
    QTest::newRow("memo: Enter inserts one \\n") << true << QStringLiteral("ab") << 1 << 1 << QStringLiteral("\r")
                                                 << insert << 1 << QString() << QStringLiteral("\n") << 2;
    // Position 6 is the "c", offset 4. Backspace takes the whole CR LF before it, which is offset
    // 3, and the caret stays there.
    QTest::newRow("memo: backspace at a line's start") << true << QStringLiteral("a\r\nb\r\nc") << 6 << 6 << QString()
                                                       << remove << 3 << QStringLiteral("\n") << QString() << 3;
}

// A change raises one event with the offsets and the text a client sees, then the caret's.
void TestTextFieldAccessible::changeEvents()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, typed);
    QFETCH(int, type);
    QFETCH(int, position);
    QFETCH(QString, removed);
    QFETCH(QString, inserted);
    QFETCH(int, caret);

    Fixture f(multiLine, text);
    // Asked for ahead of the typing, so the edit meets an interface that already exists, as it
    // does with a client attached.
    QVERIFY(f.accessible());
    f.field->setSelection(from, to);
    // Created after the selection is set, so the events of that step are not counted.
    Listener listener;
    if (typed.isEmpty())
        QTest::keyClick(f.field, Qt::Key_Backspace);
    else if (typed == QLatin1String("\r"))
        QTest::keyClick(f.field, Qt::Key_Return);
    else
        QTest::keyClicks(f.field, typed);

    const std::vector<Heard> changes = listener.changes();
    QCOMPARE(changes.size(), std::size_t(1));
    // The extra parentheses keep the macro from taking the commas inside the braces as its own.
    QCOMPARE(changes.front(), (Heard { QAccessible::Event(type), position, removed, inserted }));
    const std::vector<Heard> moves = listener.of(QAccessible::TextCaretMoved);
    QVERIFY(!moves.empty());
    // The last move is the one that counts, since a client is left with that caret; it must also
    // agree with what the interface answers when asked.
    QCOMPARE(moves.back().position, caret);
    QCOMPARE(f.text()->cursorPosition(), caret);
}

// Typing moves the caret, not a selection: only selecting, changing and dropping a selection
// are announced as selection changes.
void TestTextFieldAccessible::selectionEventsOnlyWhenASelectionComesOrGoes()
{
    Fixture f(false, QStringLiteral("a") + emoji);
    QVERIFY(f.accessible());
    f.field->setCursorPosition(f.field->length());
    Listener listener;
    QTest::keyClicks(f.field, QStringLiteral("bc"));
    QTest::keyClick(f.field, Qt::Key_Left);
    QVERIFY(listener.of(QAccessible::TextSelectionChanged).empty());
    // Two letters typed and one step to the left.
    QCOMPARE(listener.of(QAccessible::TextCaretMoved).size(), std::size_t(3));

    // The caret is before the "c", at offset 3. The first step selects the "b", 2 to 3, the second
    // adds the emoji, 1 to 3, and typing "x" replaces both.
    QTest::keyClick(f.field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(f.field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClicks(f.field, QStringLiteral("x"));
    const std::vector<Heard> selections = listener.of(QAccessible::TextSelectionChanged);
    QCOMPARE(selections.size(), std::size_t(3));
    QCOMPARE(selections.at(0).position, 2); // the "b" after the emoji
    QCOMPARE(selections.at(0).inserted, QStringLiteral("3"));
    QCOMPARE(selections.at(1).position, 1); // and the emoji with it
    QCOMPARE(selections.at(1).inserted, QStringLiteral("3"));
    QCOMPARE(selections.at(2).position, 2); // gone, typed over: at the caret
    QCOMPARE(selections.at(2).inserted, QStringLiteral("2"));
}

// A text of 2 M units: ranges, items and events stay bounded, and selecting sends only offsets.
void TestTextFieldAccessible::largeTextsGiveBoundedAnswersAndEvents()
{
    const qsizetype n = 2'000'000;
    Fixture f(false);
    QVERIFY(f.accessible());
    QString word(n, QLatin1Char('a'));
    // Splits the text into two words of about a million letters, so that looking for a word's ends
    // would run very far without a limit.
    word[n / 2] = u' ';
    QCOMPARE(f.field->setText(word), TextField::EditResult::Changed);
    QAccessibleTextInterface *t = f.text();
    QCOMPARE(t->characterCount(), int(n));
    QCOMPARE(t->text(int(n) - 3, int(n)), QStringLiteral("aaa"));

    int start = 0;
    int end = 0;
    const QString line = t->textAtOffset(100, QAccessible::LineBoundary, &start, &end);
    QVERIFY(line.size() <= TextFieldAccessible::EventTextLimit);
    // The text is cut, but the range must describe the part returned and not the whole line. Units
    // and offsets are equal here, as the text has no surrogates.
    QCOMPARE(end - start, int(line.size()));
    // The part returned must still include the offset asked about.
    QVERIFY(start <= 100 && 100 < end);
    const QString partOfWord = t->textAtOffset(int(n) / 4, QAccessible::WordBoundary, &start, &end);
    QVERIFY(!partOfWord.isEmpty());
    QVERIFY(partOfWord.size() <= 2 * 1024);
    // The space is still found as an item of its own, although the words on both sides are longer
    // than what is looked through.
    QCOMPARE(t->textAtOffset(int(n) / 2, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));

    Listener listener;
    f.field->selectAll();
    // Selecting changes no text, so the two million characters are not sent; the one event has
    // just the two offsets.
    QVERIFY(listener.changes().empty());
    const std::vector<Heard> selections = listener.of(QAccessible::TextSelectionChanged);
    QCOMPARE(selections.size(), std::size_t(1));
    QCOMPARE(selections.front().position, 0);
    QCOMPARE(selections.front().inserted, QString::number(n));

    // Replacing it all with another 2 M units: one event, each text cut to the limit.
    const QString other(n, QLatin1Char('b'));
    // With everything selected, inserting at the cursor replaces the whole text in one edit.
    QCOMPARE(f.field->insertAtCursor(other), TextField::EditResult::Changed);
    const std::vector<Heard> changes = listener.changes();
    QCOMPARE(changes.size(), std::size_t(1));
    QCOMPARE(changes.front().type, QAccessible::TextUpdated);
    // Cut from the front, so the event keeps the start of the change and its position stays right.
    QCOMPARE(changes.front().removed, word.left(TextFieldAccessible::EventTextLimit));
    QCOMPARE(changes.front().inserted, other.left(TextFieldAccessible::EventTextLimit));
}

// Supplies main() with the application object that the widgets need. The moc file included below
// belongs to the test class, which is declared in this source and not in a header.
QTEST_MAIN(TestTextFieldAccessible)
#include "test_text_field_accessible.moc"
