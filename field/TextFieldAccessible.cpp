// The accessible field's core: the factory, the connections to the field, its role and state, and
// the mapping between offsets and field positions. Reading the text by item and its extents is in
// TextFieldAccessibleText.cpp; edits and change events in TextFieldAccessibleEdit.cpp.
#include "TextFieldAccessible.h"

#include "Accessibility.h"
#include "TextField.h"
#include "TextStore.h"
#ifdef ZNK_ATSPI_FRONT
#include "TextFieldAtSpi.h"
#endif

#include <algorithm>

namespace znk {
namespace {

QAccessibleInterface *createTextFieldAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(TextField::staticMetaObject.className()))
        return nullptr;
    if (auto *field = qobject_cast<TextField *>(object))
        return new TextFieldAccessible(field);
    return nullptr;
}

} // namespace

void installTextFieldAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(createTextFieldAccessible);
#ifdef ZNK_ATSPI_FRONT
        installTextFieldAtSpi();
#endif
        return true;
    }();
    Q_UNUSED(installed);
}

TextFieldAccessible::TextFieldAccessible(TextField *field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{
    m_connections.push_back(QObject::connect(field, &TextField::textAboutToChange, field,
                                             [this](qsizetype position, qsizetype removed, qsizetype) {
                                                 m_lastMapped = { -1, 0 };
                                                 textAboutToChange(position, removed);
                                             }));
    m_connections.push_back(QObject::connect(field, &TextField::textChanged, field,
                                             [this](qsizetype position, qsizetype removed, qsizetype inserted) {
                                                 m_lastMapped = { -1, 0 };
                                                 textChanged(position, removed, inserted);
                                             }));
    m_connections.push_back(QObject::connect(field, &TextField::cursorPositionChanged, field,
                                             [this](qsizetype, qsizetype position) {
                                                 if (!listened())
                                                     return;
                                                 QAccessibleTextCursorEvent event(this->field(), offsetOf(position));
                                                 send(&event);
                                             }));
    m_connections.push_back(QObject::connect(field, &TextField::selectionChanged, field, [this] {
        if (listened())
            selectionChanged();
    }));
    m_announcedSelection = currentSelection();
}

TextFieldAccessible::~TextFieldAccessible()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

TextField *TextFieldAccessible::field() const
{
    return static_cast<TextField *>(widget());
}

void *TextFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    state.multiLine = field()->isMultiLine();
    return state;
}

QString TextFieldAccessible::text(QAccessible::Text type) const
{
    // The value is the whole text; a large one is left to be read by range.
    if (type == QAccessible::Value)
        return field()->length() <= EventTextLimit ? presented(0, field()->length()) : QString();
    return QAccessibleWidget::text(type);
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> TextFieldAccessible::relations(QAccessible::Relation match) const
{
    auto related = captionRelations(widget(), match);
    for (const auto &other : QAccessibleWidget::relations(match)) {
        if (!related.contains(other)) // a caption that is also the field's buddy, once
            related.append(other);
    }
    return related;
}

int TextFieldAccessible::offsetOf(qsizetype position) const
{
    const TextStore &store = field()->store();
    position = std::clamp<qsizetype>(position, 0, store.units());
    qsizetype offset = store.characterIndexOf(position);
    if (field()->isMultiLine())
        offset -= store.lineOf(position); // each CR LF before it is one "\n"
    return int(offset);
}

qsizetype TextFieldAccessible::positionOf(int offset) const
{
    const TextStore &store = field()->store();
    const int target = std::clamp(offset, 0, characterCount());
    // A screen reader walks the text an offset at a time (Qt's bridge asks a range's extents
    // character by character): the offset after the last one asked is one character on.
    qsizetype position = -1;
    if (m_lastMapped.first >= 0 && target == m_lastMapped.first) {
        position = m_lastMapped.second;
    } else if (m_lastMapped.first >= 0 && target == m_lastMapped.first + 1) {
        position = m_lastMapped.second;
        const bool pair = store.at(position).isHighSurrogate() && store.at(position + 1).isLowSurrogate();
        position += (pair || isLineBreakAt(position)) ? 2 : 1;
    } else {
        position = positionAfresh(target);
    }
    m_lastMapped = { target, position };
    return position;
}

qsizetype TextFieldAccessible::positionAfresh(int target) const
{
    const TextStore &store = field()->store();
    if (!field()->isMultiLine())
        return store.unitPositionOf(target);
    // The last hard line starting at or before the offset; a line's first offset is its first
    // character's index less the CR LFs before it.
    qsizetype low = 0;
    qsizetype high = store.hardLineCount() - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (store.characterIndexOf(store.lineStart(middle)) - middle <= target)
            low = middle;
        else
            high = middle - 1;
    }
    return std::min(store.unitPositionOf(target + low), store.lineEnd(low));
}

int TextFieldAccessible::characterCount() const
{
    const TextStore &store = field()->store();
    return int(store.characters() - (field()->isMultiLine() ? store.lineBreakCount() : 0));
}

int TextFieldAccessible::resolve(int offset) const
{
    if (offset == -1)
        return characterCount();
    if (offset == -2)
        return cursorPosition();
    return offset;
}

QString TextFieldAccessible::presented(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return QString();
    QString text = field()->textRange(from, to);
    if (field()->isMultiLine())
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString TextFieldAccessible::eventText(qsizetype from, qsizetype count) const
{
    qsizetype to = from + std::min(count, EventTextLimit);
    if (count > EventTextLimit) {
        // Never end the part inside a surrogate pair or a CR LF.
        const QChar last = field()->store().at(to - 1);
        if (last.isHighSurrogate() || last == u'\r')
            --to;
    }
    return presented(from, to);
}

bool TextFieldAccessible::isLineBreakAt(qsizetype position) const
{
    const TextStore &store = field()->store();
    return field()->isMultiLine() && store.at(position) == u'\r' && store.at(position + 1) == u'\n';
}

int TextFieldAccessible::selectionCount() const
{
    return field()->hasSelection() ? 1 : 0;
}

void TextFieldAccessible::addSelection(int startOffset, int endOffset)
{
    // The fields have one selection: adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void TextFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void TextFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    field()->setSelection(positionOf(resolve(startOffset)), positionOf(resolve(endOffset)));
    field()->ensureCursorVisible(); // as when keys move it
}

int TextFieldAccessible::cursorPosition() const
{
    return offsetOf(field()->cursorPosition());
}

void TextFieldAccessible::setCursorPosition(int position)
{
    field()->setCursorPosition(positionOf(resolve(position)));
    field()->ensureCursorVisible();
}

} // namespace znk
