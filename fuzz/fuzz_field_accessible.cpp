// The entry fields' accessible interface as a hostile screen reader drives it: every call with
// offsets and lengths drawn from the worst there are (negative, -1 and -2 that stand for the end
// and the caret, INT_MIN, INT_MAX, past the end, huge ranges) on the one-line field and the memo,
// within and over their capacity. After every call:
// - a call that edits nothing leaves the text as it was, and an edit refused leaves it too;
// - an insertion or a new text holds only units the client sent (and the memo's line breaks),
//   never more characters than were sent, and a deletion takes one stretch out;
// - every answer agrees with the text: ranges clamped to it, items inside it and equal to the
//   text between their offsets, the caret and the selection inside it, a range's extents around
//   the rectangles of the characters at its ends, and the count that of the text read.

#include "FieldFont.h"
#include "FuzzCheck.h"
#include "TextField.h"
#include "TextFieldAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace znk;

namespace {

const QString kAtoms[] = {
    QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("beseda "), QStringLiteral("\r"), QStringLiteral("\n"),
    QStringLiteral("\r\n"), QStringLiteral("\U0001F600"), QString(QChar(0xd83d)), QString(QChar(0xde00)),
    QStringLiteral("\u0301"), QStringLiteral("שלום"), QStringLiteral("漢"), QStringLiteral("\t"),
    QStringLiteral("\u2028"), QStringLiteral("m").repeated(70), QStringLiteral("Konec. Nov stavek! "),
    QStringLiteral("\u200d"), QStringLiteral("čšž"),
};

struct Input {
    const uint8_t *data;
    size_t size;
    size_t at { 0 };
    [[nodiscard]] bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

struct Fields {
    QWidget window;
    TextField *edit { nullptr };
    TextField *memo { nullptr };
};

Fields *g_fields = nullptr;

void checkEvent(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextInserted)
        FUZZ_CHECK(static_cast<QAccessibleTextInsertEvent *>(event)->textInserted().size()
                   <= TextFieldAccessible::EventTextLimit);
    if (event->type() == QAccessible::TextRemoved)
        FUZZ_CHECK(static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved().size()
                   <= TextFieldAccessible::EventTextLimit);
}

// The text as the interface gives it: the memo's CR LF as one "\n".
QString presented(const TextField *field)
{
    QString text = field->text();
    if (field->isMultiLine())
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Where each code point starts, a lone surrogate one, and the text's end last.
std::vector<qsizetype> codePointStarts(const QString &text)
{
    std::vector<qsizetype> starts;
    starts.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        starts.push_back(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    starts.push_back(text.size());
    return starts;
}

qsizetype codePointCount(const QString &text)
{
    return qsizetype(codePointStarts(text).size()) - 1;
}

// The UTF-16 units a text holds, one flag per unit value.
std::vector<bool> unitsOf(const QString &text)
{
    std::vector<bool> held(0x10000, false);
    for (const QChar c : text)
        held[c.unicode()] = true;
    return held;
}

QString atoms(Input &in, int most)
{
    QString text;
    const int n = in.next() % (most + 1);
    for (int k = 0; k < n; ++k)
        text += kAtoms[in.next() % std::size(kAtoms)];
    return text;
}

// An offset or a length as a hostile client picks one, around a text of `count` characters.
int hostile(Input &in, int count)
{
    const uint8_t b = in.next();
    const int table[] = { INT_MIN, INT_MIN + 1, -1000000, -3, -2, -1, 0, 1, 2, count - 1, count, count + 1,
                          count + 2, 1000000, INT_MAX - 1, INT_MAX };
    if (b < std::size(table))
        return table[b];
    return b % (count + 3);
}

struct Model {
    TextField *field;
    TextFieldAccessible *accessible;
    QString text; // presented, before the call
    std::vector<qsizetype> starts;

    [[nodiscard]] int count() const { return int(starts.size()) - 1; }
    [[nodiscard]] int clamped(int offset) const
    {
        if (offset == -1)
            offset = count();
        else if (offset == -2)
            offset = accessible->cursorPosition();
        return std::clamp(offset, 0, count());
    }
    [[nodiscard]] QString between(int from, int to) const
    {
        return to <= from ? QString() : text.mid(starts[from], starts[to] - starts[from]);
    }
    void refresh()
    {
        text = presented(field);
        starts = codePointStarts(text);
    }
};

// After any call: the interface agrees with the text it holds.
void checkConsistent(Model &m)
{
    const QString now = presented(m.field);
    const int count = int(codePointCount(now));
    FUZZ_CHECK(m.accessible->characterCount() == count);
    FUZZ_CHECK(m.accessible->text(0, -1) == now);
    const int caret = m.accessible->cursorPosition();
    FUZZ_CHECK(caret >= 0 && caret <= count);
    const int selections = m.accessible->selectionCount();
    FUZZ_CHECK(selections == 0 || selections == 1);
    int start = 0;
    int end = 0;
    m.accessible->selection(0, &start, &end);
    if (selections == 1)
        FUZZ_CHECK(0 <= start && start < end && end <= count);
    else
        FUZZ_CHECK(start == -1 && end == -1);
    m.accessible->selection(1, &start, &end);
    FUZZ_CHECK(start == -1 && end == -1);
}

// The part an edit put in: what is left of the text after it once the start and the end it
// shares with the text before it are taken off.
QString editedPart(const QString &before, const QString &after)
{
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return after.mid(prefix, after.size() - prefix - suffix);
}

// The new part of an edit holds only units that were sent (and the memo's line breaks), and no
// more characters than were sent.
void checkOnlySent(const Model &m, const QString &after, const QString &sent)
{
    const QString middle = editedPart(m.text, after);
    const std::vector<bool> allowed = unitsOf(sent + QStringLiteral("\r\n"));
    for (const QChar c : middle)
        FUZZ_CHECK(allowed[c.unicode()]);
    FUZZ_CHECK(codePointCount(after) <= m.count() + codePointCount(sent));
}

void run(Input &in, Model &m)
{
    const uint8_t op = in.next() % 9;
    const int a = hostile(in, m.count());
    const int b = hostile(in, m.count());
    bool edits = false;
    switch (op) {
    case 0: {
        FUZZ_CHECK(m.accessible->text(a, b) == m.between(m.clamped(a), m.clamped(b)));
        break;
    }
    case 1: {
        const QAccessible::TextBoundaryType types[] = { QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                        QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                                                        QAccessible::LineBoundary, QAccessible::NoBoundary };
        const uint8_t pick = in.next();
        const QAccessible::TextBoundaryType type = types[pick % std::size(types)];
        int start = 0;
        int end = 0;
        QString item;
        const int which = (pick / 8) % 3;
        if (which == 0)
            item = m.accessible->textAtOffset(a, type, &start, &end);
        else if (which == 1)
            item = m.accessible->textBeforeOffset(a, type, &start, &end);
        else
            item = m.accessible->textAfterOffset(a, type, &start, &end);
        if (start == -1 && end == -1) {
            FUZZ_CHECK(item.isEmpty());
        } else {
            FUZZ_CHECK(0 <= start && start <= end && end <= m.count());
            FUZZ_CHECK(item == m.between(start, end));
            const int offset = m.clamped(a);
            if (which == 0 && type == QAccessible::CharBoundary && a >= -2 && a < m.count())
                FUZZ_CHECK(start <= offset && offset < end);
            if (which == 1)
                FUZZ_CHECK(end <= offset);
            if (which == 2)
                FUZZ_CHECK(start >= offset);
        }
        break;
    }
    case 2: {
        const QRect range = m.accessible->rangeExtents(a, b);
        const int from = m.clamped(a);
        const int to = m.clamped(b);
        FUZZ_CHECK(range.isNull() == (to <= from));
        if (to > from) {
            for (const int k : { from, to - 1 }) {
                const QRect one = m.accessible->characterRect(k);
                FUZZ_CHECK(range.left() <= one.left() && one.left() + one.width() <= range.left() + range.width());
                FUZZ_CHECK(range.top() <= one.top() && one.top() + one.height() <= range.top() + range.height());
            }
        }
        m.accessible->characterRect(a);
        break;
    }
    case 3: {
        const QString sent = atoms(in, 3);
        const int length = hostile(in, int(sent.size()));
        const bool done = m.accessible->insertText(a, sent, length);
        const QString after = presented(m.field);
        if (!done)
            FUZZ_CHECK(after == m.text);
        checkOnlySent(m, after, sent);
        edits = true;
        break;
    }
    case 4: {
        const bool empty = m.clamped(a) == m.clamped(b);
        m.accessible->deleteText(a, b);
        const QString after = presented(m.field);
        if (empty)
            FUZZ_CHECK(after == m.text);
        FUZZ_CHECK(after.size() <= m.text.size());
        checkOnlySent(m, after, QString());
        edits = true;
        break;
    }
    case 5: {
        QString sent = atoms(in, 4);
        if (in.next() % 4 == 0)
            sent = sent.repeated(1 + in.next() * 8);
        const bool done = m.accessible->setTextContents(sent);
        const QString after = presented(m.field);
        if (!done)
            FUZZ_CHECK(after == m.text);
        else
            FUZZ_CHECK(codePointCount(after) <= codePointCount(sent));
        const std::vector<bool> allowed = unitsOf(sent + QStringLiteral("\r\n"));
        for (const QChar c : after)
            FUZZ_CHECK(!done || allowed[c.unicode()]);
        edits = true;
        break;
    }
    case 6: {
        switch (in.next() % 4) {
        case 0:
            m.accessible->setSelection(int(in.next() % 3) - 1, a, b);
            break;
        case 1:
            m.accessible->addSelection(a, b);
            break;
        case 2:
            m.accessible->removeSelection(a);
            break;
        default:
            m.accessible->setCursorPosition(a);
            break;
        }
        break;
    }
    case 7: {
        const int offset = m.accessible->offsetAtPoint(QPoint(a, b));
        FUZZ_CHECK(offset == -1 || (offset >= 0 && offset <= m.count()));
        m.accessible->scrollToSubstring(a, b);
        break;
    }
    default:
        edits = true;
        if (a % 2)
            m.field->undo();
        else
            m.field->redo();
        break;
    }
    if (!edits)
        FUZZ_CHECK(presented(m.field) == m.text);
    checkConsistent(m);
    m.refresh();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_field_accessible";
    static char *argv[] = { name, nullptr };
    // Never destroyed: at exit Qt's accessibility is gone before an application's clean-up
    // would ask it to forget the fields.
    static QApplication *application = new QApplication(argc, argv);
    Q_UNUSED(application);
    installTextFieldAccessibility();
    TextFieldAccessible::setEventSink(checkEvent);
    g_fields = new Fields;
    g_fields->edit = new TextField(false, &g_fields->window);
    g_fields->memo = new TextField(true, &g_fields->window);
    for (TextField *field : { g_fields->edit, g_fields->memo })
        field->setFont(test::fieldFont());
    g_fields->edit->setGeometry(0, 0, 300, 26);
    g_fields->memo->setGeometry(0, 30, 300, 120);
    g_fields->window.resize(300, 160);
    g_fields->window.show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in { data, size };
    const uint8_t setup = in.next();
    TextField *field = (setup & 1) ? g_fields->memo : g_fields->edit;
    // Half the runs with a capacity small enough to refuse edits.
    field->setCapacity((setup & 2) ? 40 + (setup >> 2) : TextField::kDefaultCapacity);
    field->setText(QString());
    field->setText(atoms(in, 24));
    auto *accessible = static_cast<TextFieldAccessible *>(QAccessible::queryAccessibleInterface(field));
    FUZZ_CHECK(accessible);
    Model model { field, accessible, QString(), {} };
    model.refresh();
    checkConsistent(model);
    for (int step = 0; step < 64 && !in.done(); ++step)
        run(in, model);
    return 0;
}
