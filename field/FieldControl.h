// What an entry field does to its text, without the widget: the text store, the caret and the
// selection, the capacity, the undo history and the editing commands a key or a menu item
// stands for. Knows nothing of widgets, keys, painting or shaping: whatever lays the text out
// follows its edits through Layout, and the widget learns of each change through the
// notifications, raised synchronously in the order the edit makes them.
//
// API in brief:
//   FieldControl control(multiLine)          the memo's control makes every line break CR LF
//   setText(text, history) replace(f, t, s)   code's edits, snapped and normalised
//   typeText(s, kind) deleteBackward(word)    the user's edits at the caret or over the selection
//   deleteForward(word) deleteSelection()
//   moveByGrapheme(forward, extend)           moves; `extend` keeps the anchor (Shift)
//   moveByWord(forward, extend) moveCaret(p, extend)
//   setSelection(anchor, caret) selectAll() undo() redo()
//
// Positions are offsets in UTF-16 code units. Every route snaps them off a surrogate pair's
// middle and a CR LF's middle.
#pragma once

#include "TextEngineRules.h"
#include "TextMemory.h"
#include "TextStore.h"
#include "UndoHistory.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace znk {

enum class FieldEditResult {
    Changed,      // the text changed and the change was told once
    Unchanged,    // nothing to do: the text already was what the edit asked for
    OverCapacity, // refused: the text would exceed capacity(); nothing changed
};

class FieldControl final {
public:
    // What lays the control's text out (the memo's rows, the one-line field's x positions), kept
    // in step with every edit and saved beside the texts the undo history keeps.
    class Layout {
    public:
        virtual ~Layout() = default;
        virtual void textEdited(const TextEdit &edit) = 0;
        virtual void textReset() = 0;
        [[nodiscard]] virtual std::shared_ptr<const void> saveLayout(qsizetype *bytes) const = 0;
        virtual bool restoreLayout(const std::shared_ptr<const void> &saved) = 0;
    };

    // What replacing the whole text does to the undo history: Clear forgets it; Step makes the
    // replacement one step of it, which undo takes back (a dropped file's text).
    enum class History { Clear, Step };
    // How a change came about: an edit of a range, a whole text set by setText(), or a whole
    // text that undo or redo put back.
    enum class Change { Edit, NewText, Restored };

    explicit FieldControl(bool multiLine);
    FieldControl(const FieldControl &) = delete;
    FieldControl &operator=(const FieldControl &) = delete;

    // The layout that follows the edits; none by default.
    void setLayout(Layout *layout) noexcept { m_layout = layout; }

    [[nodiscard]] bool isMultiLine() const noexcept { return m_multiLine; }
    [[nodiscard]] const TextStore &store() const noexcept { return m_store; }
    [[nodiscard]] qsizetype capacity() const noexcept { return m_capacity; }
    void setCapacity(qsizetype capacity) noexcept { m_capacity = capacity; }

    [[nodiscard]] qsizetype cursor() const noexcept { return m_cursor; }
    [[nodiscard]] qsizetype anchor() const noexcept { return m_anchor; }
    [[nodiscard]] qsizetype selectionStart() const noexcept { return std::min(m_anchor, m_cursor); }
    [[nodiscard]] qsizetype selectionEnd() const noexcept { return std::max(m_anchor, m_cursor); }
    [[nodiscard]] bool hasSelection() const noexcept { return m_anchor != m_cursor; }
    [[nodiscard]] QString selectedText() const;
    // The memo's caret at a soft break stands at the end of the row above when upstream.
    [[nodiscard]] bool isUpstream() const noexcept { return m_upstream; }
    // The x that Up and Down keep while they move the caret; reset by every other move and edit.
    [[nodiscard]] std::optional<double> goalX() const noexcept { return m_goalX; }
    void setGoalX(double x) noexcept { m_goalX = x; }

    // Grapheme, code point and word boundaries, snapped.
    [[nodiscard]] qsizetype snap(qsizetype position) const;
    [[nodiscard]] qsizetype snapForward(qsizetype position) const;
    [[nodiscard]] qsizetype nextGrapheme(qsizetype position) const;
    [[nodiscard]] qsizetype previousGrapheme(qsizetype position) const;
    [[nodiscard]] qsizetype previousCodePoint(qsizetype position) const;
    [[nodiscard]] qsizetype nextWord(qsizetype position) const;
    [[nodiscard]] qsizetype previousWord(qsizetype position) const;
    // The word (or the run between words) around `position`, as a double-click selects it.
    [[nodiscard]] std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;

    // Replaces the whole text. The same text changes nothing and tells nothing; a new text puts
    // the caret at 0 and clears the undo history or adds a step to it. `shape`, when given, is
    // the text's shape (shapeOf) the caller has counted already: it is then not counted again.
    FieldEditResult setText(const QString &text, History history = History::Clear, const TextShape *shape = nullptr);
    FieldEditResult setText(const TextStore &text, History history = History::Clear,
                            const TextShape *shape = nullptr);
    // Replaces [from, to), the selection shifted with the text; an undo step of its own.
    FieldEditResult replace(qsizetype from, qsizetype to, const QString &text);
    // Replaces [from, to) and puts the caret after the new text; `kind` groups typing.
    FieldEditResult replaceAndPlaceCaret(qsizetype from, qsizetype to, const QString &text,
                                         UndoHistory::Kind kind, const TextShape *shape = nullptr);
    // Replaces the selection (or inserts at the caret).
    FieldEditResult typeText(const QString &text, UndoHistory::Kind kind = UndoHistory::Kind::Other,
                             const TextShape *shape = nullptr);
    FieldEditResult deleteSelection();
    // Backspace: the selection, else the code point (or CR LF) before the caret, or with `word`
    // back to the previous word stop.
    FieldEditResult deleteBackward(bool word);
    // Delete: the selection, else the grapheme after the caret, or with `word` up to the next stop.
    FieldEditResult deleteForward(bool word);
    FieldEditResult undo();
    FieldEditResult redo();
    [[nodiscard]] bool canUndo() const noexcept { return m_history.canUndo(); }
    [[nodiscard]] bool canRedo() const noexcept { return m_history.canRedo(); }
    // The next edit starts an undo step of its own (the field lost the focus).
    void breakUndoGroup() noexcept { m_history.breakGroup(); }

    // Moves the caret to `position`; with `extend` the anchor stays, else it follows.
    void moveCaret(qsizetype position, bool extend, bool upstream = false);
    // Left and Right in logical order: without `extend` a selection collapses to its edge first.
    void moveByGrapheme(bool forward, bool extend);
    void moveByWord(bool forward, bool extend);
    void setSelection(qsizetype anchor, qsizetype cursor, bool upstream = false);
    void selectAll() { setSelection(0, m_store.units()); }

    // Notifications: before and after the text changes ([position, position + removed) became
    // `inserted` units), the caret moved, the selection's range changed, an edit was refused
    // for capacity.
    std::function<void(const TextEdit &edit)> OnTextAboutToChange;
    std::function<void(const TextEdit &edit, Change change)> OnTextChanged;
    std::function<void(qsizetype oldPosition, qsizetype newPosition)> OnCursorMoved;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnRefused;

private:
    FieldEditResult applyEdit(qsizetype from, qsizetype to, const QString &text, UndoHistory::Kind kind,
                              std::optional<std::pair<qsizetype, qsizetype>> after, bool record,
                              const TextShape *shape = nullptr);
    FieldEditResult finishReplaceAll(qsizetype removed, std::optional<UndoHistory::Version> replaced);
    FieldEditResult install(const UndoHistory::Edit &edit);
    FieldEditResult replay(const std::optional<UndoHistory::Edit> &edit);
    FieldEditResult refused();
    void moveSelection(qsizetype anchor, qsizetype cursor);
    void tellSelection(qsizetype oldCursor, qsizetype oldStart, qsizetype oldEnd);
    [[nodiscard]] bool holds(qsizetype position, QStringView text) const;
    [[nodiscard]] UndoHistory::Version version() const;
    [[nodiscard]] QString normalized(const QString &text, const TextShape *shape = nullptr) const;
    [[nodiscard]] TextShape normalizedShape(const TextShape &shape) const noexcept;

    const bool m_multiLine;
    TextStore m_store;
    Layout *m_layout { nullptr };
    UndoHistory m_history;
    qsizetype m_capacity { kDefaultFieldCapacity };
    qsizetype m_cursor { 0 };
    qsizetype m_anchor { 0 };
    bool m_upstream { false };
    std::optional<double> m_goalX;
};

} // namespace znk
