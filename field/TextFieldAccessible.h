// What assistive technologies (a screen reader, AT-SPI on Linux) see of a TextField: an editable
// text, multi-line for the memo, with its text, caret, selection, character extents and changes.
// Every answer is read from the field's store for the range asked, never from a whole-text copy,
// and every change event carries at most EventTextLimit units of the changed text.
//
// Offsets are characters as AT-SPI counts them, code points, so that a client indexing the text
// it read sees the same offsets: a surrogate pair is one offset. The memo shows each CR LF as one
// "\n", as multi-line fields do on the accessibility bus; the one-line field gives its text as
// held, CR and LF each one character.
#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QString>
#include <utility>
#include <vector>

namespace znk {

class TextField;

// Installs, once per process, the factory that gives every TextField the interface below.
void installTextFieldAccessibility();

class TextFieldAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    // The most a change event carries of the removed or inserted text (64 Ki UTF-16 units, 128 KiB);
    // a larger change carries its first part. A line read as one item is bounded the same way.
    static constexpr qsizetype EventTextLimit = 64 * 1024;

    explicit TextFieldAccessible(TextField *field);
    ~TextFieldAccessible() override;

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    // The captions tied to the field (the counts) label it and are controlled by it.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

    // The AT-SPI calls answered with the arguments as the client sent them (see TextFieldAtSpi),
    // never with the bridge's arithmetic on them. Each is bounded whatever its offsets.
    // Inserts the first `length` characters (code points) of `text`, or all of it when `length`
    // is negative or not less than its characters: only what the client sent can enter the
    // field. False when the field refuses the edit (over its capacity).
    bool insertText(int offset, const QString &text, int length);
    // Replaces the whole text; false when the field refuses it (over its capacity).
    bool setTextContents(const QString &text);
    // The rectangle around the characters [startOffset, endOffset) in screen coordinates, from
    // the rows the range covers: the characters at its ends, and the rows between them whole.
    // Offsets are clamped to the text (-1 is its end, -2 the caret); an empty range gives a null
    // rectangle.
    [[nodiscard]] QRect rangeExtents(int startOffset, int endOffset) const;
    // Puts [startOffset, endOffset) on the clipboard as the field holds it (CR LF), as Ctrl+C
    // copies a selection; cutText then deletes it, false when there was nothing to cut.
    void copyText(int startOffset, int endOffset) const;
    bool cutText(int startOffset, int endOffset);

    // Where the change events go: to Qt's accessibility, and so to the AT-SPI bridge, unless a
    // test listens instead. Nothing is built for them while neither listens.
    using EventSink = void (*)(QAccessibleEvent *event);
    static void setEventSink(EventSink sink) noexcept;

    // Offsets and the field's UTF-16 positions, both ways.
    [[nodiscard]] int offsetOf(qsizetype position) const;
    [[nodiscard]] qsizetype positionOf(int offset) const;

private:
    // An item of text in field positions, [start, end).
    using Span = std::pair<qsizetype, qsizetype>;

    [[nodiscard]] TextField *field() const;
    [[nodiscard]] QString presented(qsizetype from, qsizetype to) const;
    [[nodiscard]] QString eventText(qsizetype from, qsizetype count) const;
    [[nodiscard]] Span itemAt(qsizetype position, QAccessible::TextBoundaryType type) const;
    [[nodiscard]] Span lineAt(qsizetype position, bool hard) const;
    [[nodiscard]] Span boundaryItemAt(qsizetype position, int finderType, qsizetype reach) const;
    [[nodiscard]] bool isLineBreakAt(qsizetype position) const;
    QString reply(Span span, int *startOffset, int *endOffset) const;
    [[nodiscard]] int resolve(int offset) const;
    // [startOffset, endOffset) clamped to the text, in field positions, start first.
    [[nodiscard]] Span rangeOf(int startOffset, int endOffset) const;
    [[nodiscard]] qsizetype positionAfresh(int offset) const;
    [[nodiscard]] QRect onScreen(const QRectF &rect) const;

    [[nodiscard]] static bool listened();
    static void send(QAccessibleEvent *event);
    [[nodiscard]] std::pair<int, int> currentSelection() const;
    void selectionChanged();
    void textAboutToChange(qsizetype position, qsizetype removed);
    void textChanged(qsizetype position, qsizetype removed, qsizetype inserted);

    std::vector<QMetaObject::Connection> m_connections;
    // What the edit under way removes, read before it happens.
    qsizetype m_pendingPosition { -1 };
    int m_pendingOffset { 0 };
    QString m_pendingRemoved;
    // The offset last mapped to a position, and that position, until the text changes; -1: none.
    mutable std::pair<int, qsizetype> m_lastMapped { -1, 0 };
    // The selection last announced, in offsets; -1, -1 for none.
    std::pair<int, int> m_announcedSelection { -1, -1 };
};

} // namespace znk
