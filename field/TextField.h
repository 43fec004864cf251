// An entry field that paints its text itself: one row for the one-line field, rows wrapped at
// the text area's width for the memo. The text lives in a TextStore that keeps its counts from
// each edit, and the memo's rows come from one RowIndex that both counts and paints them, so the
// rows shown are the rows counted. Only what is visible is shaped and drawn.
//
// Positions are offsets in UTF-16 code units, as QString indexes them. Every route that moves
// the caret or edits the text snaps positions to grapheme boundaries outside surrogate pairs and
// CR LF pairs. Every edit that changes the text emits textChanged once, synchronously.
#pragma once

#include "FieldControl.h"
#include "TextEngineRules.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <QClipboard>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;
class QScrollBar;

class QPainter;

namespace znk {

class TextStore;
class RowIndex;
struct FieldKeyBinding;

class TextField final : public QWidget {
    Q_OBJECT

public:
    // The largest text a field holds, in characters as the captions count them (CR LF 2).
    static constexpr qsizetype kDefaultCapacity = kDefaultFieldCapacity;

    // Changed: the text changed and textChanged was emitted once.
    using EditResult = FieldEditResult;

    // A display row as the field paints it: the text range it shows (the line break that ends a
    // hard line is not part of its row) and its rectangle in widget coordinates.
    struct PaintedRow {
        qsizetype start { 0 };
        qsizetype end { 0 };
        QRectF rect;
    };

    explicit TextField(bool multiLine, QWidget *parent = nullptr);
    ~TextField() override;

    [[nodiscard]] bool isMultiLine() const noexcept { return m_multiLine; }

    [[nodiscard]] const TextStore &store() const noexcept { return m_control->store(); }
    // What the field does to its text, without the widget.
    [[nodiscard]] const FieldControl &control() const noexcept { return *m_control; }
    // The whole text. Builds a copy: prefer store() or textRange() for parts.
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString textRange(qsizetype from, qsizetype to) const;
    // The text's length in UTF-16 code units.
    [[nodiscard]] qsizetype length() const noexcept;
    // The length as the captions count it: code points, a CR LF counting 2.
    [[nodiscard]] qsizetype characterCount() const noexcept;
    // The memo's display rows at its text area's width (1 for an empty text); 1 in the one-line field.
    [[nodiscard]] qsizetype rowCount() const;
    // The rows as the line caption counts them: rowCount() less an empty last row.
    [[nodiscard]] qsizetype lineCount() const;

    // What replacing the whole text does to the undo history: Clear forgets it; Step makes the
    // replacement one step of it, which undo takes back (a dropped file's text).
    using History = FieldControl::History;
    // Replaces the whole text (the memo makes every line break CR LF first). The same text
    // changes nothing and emits nothing; a new text puts the caret at 0, scrolls to the top and
    // clears the undo history or adds a step to it.
    // `shape`, when given, is the text's shape (shapeOf), counted by the caller: not counted again.
    EditResult setText(const QString &text, History history = History::Clear, const TextShape *shape = nullptr);
    // Replaces the whole text with another field's, store to store.
    EditResult setText(const TextStore &text, History history = History::Clear, const TextShape *shape = nullptr);

    [[nodiscard]] qsizetype capacity() const noexcept { return m_control->capacity(); }
    void setCapacity(qsizetype capacity) noexcept { m_control->setCapacity(capacity); }

    // Caret and selection: the selection runs between anchor() and cursorPosition().
    [[nodiscard]] qsizetype cursorPosition() const noexcept { return m_control->cursor(); }
    [[nodiscard]] qsizetype anchor() const noexcept { return m_control->anchor(); }
    [[nodiscard]] qsizetype selectionStart() const noexcept { return m_control->selectionStart(); }
    [[nodiscard]] qsizetype selectionEnd() const noexcept { return m_control->selectionEnd(); }
    [[nodiscard]] bool hasSelection() const noexcept { return m_control->hasSelection(); }
    [[nodiscard]] QString selectedText() const;
    void setCursorPosition(qsizetype position);
    void setSelection(qsizetype anchor, qsizetype cursor);
    void selectAll();
    void deselect();

    // Edits by code or by an assistive technology; positions are snapped, the text is
    // normalised as a paste would be, and the edit goes into the undo history.
    EditResult replace(qsizetype from, qsizetype to, const QString &text);
    EditResult insert(qsizetype position, const QString &text) { return replace(position, position, text); }
    EditResult remove(qsizetype from, qsizetype to) { return replace(from, to, QString()); }
    // Replaces the selection (or inserts at the caret), then puts the caret after the new text.
    EditResult insertAtCursor(const QString &text, const TextShape *shape = nullptr);

    // The clipboard: copy() serves the selection lazily; paste() takes the text up to its first NUL.
    void copy();
    EditResult cut();
    EditResult paste(QClipboard::Mode mode = QClipboard::Clipboard);
    EditResult deleteSelection();
    EditResult undo();
    EditResult redo();
    [[nodiscard]] bool isUndoAvailable() const;
    [[nodiscard]] bool isRedoAvailable() const;

    // Where a character is painted, in widget coordinates (also when scrolled out of view).
    [[nodiscard]] QRectF characterRect(qsizetype position) const;
    // The caret's rectangle at `position` (the caret's own by default), in widget coordinates.
    [[nodiscard]] QRectF cursorRect() const { return caretRect(cursorPosition()); }
    [[nodiscard]] QRectF caretRect(qsizetype position) const;
    // The position nearest to a point in widget coordinates.
    [[nodiscard]] qsizetype positionAt(QPointF point) const;
    // The rows and pieces of text shaped for the caret, hit-testing and extents are kept until
    // the text, the scroll offset, the size or the font changes (a screen reader asks for extents
    // one character at a time). Off, every call shapes its memo row, or its piece of the one-line
    // field off the painted window, afresh (the painted window is kept either way): for
    // measurements, and for tests that compare the two.
    void setShapeCacheEnabled(bool on);
    // The range of text at least partly visible, [first, last).
    [[nodiscard]] std::pair<qsizetype, qsizetype> visibleRange() const;
    // The display row holding `position`, [start, end) without the CR LF that may end it, as the
    // memo paints it; the whole text in the one-line field.
    [[nodiscard]] std::pair<qsizetype, qsizetype> rowRange(qsizetype position) const;
    // The rows the field paints now, top to bottom, as the paint draws them.
    [[nodiscard]] std::vector<PaintedRow> visibleRows() const;
    // The text area's rectangle in widget coordinates: inside the frame, beside the scroll bar.
    [[nodiscard]] QRect textArea() const;
    // The memo's scroll bar; null in the one-line field.
    [[nodiscard]] QScrollBar *verticalScrollBar() const noexcept { return m_scrollBar; }
    // Scrolls so that the caret is in view.
    void ensureCursorVisible();

    // The input method's uncommitted text, drawn over the text; not part of text().
    [[nodiscard]] const QString &preeditText() const noexcept { return m_preedit; }

    // Entering the field other than by a left-button press selects the whole text.
    void setAutoSelect(bool on) noexcept { m_autoSelect = on; }
    [[nodiscard]] bool autoSelect() const noexcept { return m_autoSelect; }

    // Called on every key release except an auto-repeat's.
    std::function<void(QKeyEvent *)> keyReleased;
    // Called after the field's own handling of a left-button double-click.
    std::function<void()> doubleClicked;
    // Called when an edit by the user (keys, mouse, menu, input method) is refused for capacity.
    std::function<void()> capacityExceeded;
    // Called by paste() with the text it is about to put over the selection, before anything
    // changes: it may throw (std::bad_alloc when the memory the paste needs is not there) to
    // stop the paste.
    std::function<void(const QString &text, const TextShape &shape)> beforePaste;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Before and after an edit: [position, position + removed) becomes `inserted` code units.
    void textAboutToChange(qsizetype position, qsizetype removed, qsizetype inserted);
    void textChanged(qsizetype position, qsizetype removed, qsizetype inserted);
    void cursorPositionChanged(qsizetype oldPosition, qsizetype newPosition);
    void selectionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Impl;

    // Runs the key's command; false when the field leaves the key to others.
    bool runKey(const FieldKeyBinding &binding);
    // Moves the selection as the user does (the caret blinks anew, the input method is told).
    void moveSelection(qsizetype anchor, qsizetype cursor, bool upstream = false);
    // What the field does once its control changed the text.
    void textEdited(const TextEdit &edit, FieldControl::Change change);
    void updateInputMethod();
    // The painter while an input method composes: the pre-edit pushes the text after the caret
    // aside (and in the memo re-wraps the caret's hard line), for display only.
    void paintComposingRows(QPainter &painter, const QRect &exposed);
    void paintComposingLine(QPainter &painter);

    const bool m_multiLine;
    std::unique_ptr<FieldControl> m_control;
    std::unique_ptr<Impl> m_d;
    QScrollBar *m_scrollBar { nullptr };
    QString m_preedit;
    bool m_autoSelect { false };
};

} // namespace znk
