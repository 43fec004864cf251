// The undo and redo history of an entry field: the edits made, typing grouped into words, in a
// bounded amount of memory. Knows nothing of widgets; the field records each edit it makes and
// applies, without recording it again, the edit that undo() or redo() hands back.
//
// A small edit is kept as the units it removed and inserted. An edit of many units is kept as
// the whole text before it: the store's trees share their nodes, so that costs only the units
// the edit replaced, and undo puts the old text back in O(1) instead of rebuilding it.
#pragma once

#include "TextStore.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace znk {

class UndoHistory final {
public:
    // A selection in UTF-16 units; anchor == caret when nothing is selected.
    struct Selection {
        qsizetype anchor { 0 };
        qsizetype caret { 0 };
        friend bool operator==(const Selection &, const Selection &) = default;
    };

    // A whole text as the field held it, with what the field had laid out for it (opaque here,
    // handed back as given; null when nothing was kept) and the bytes that layout holds.
    struct Version {
        TextStore text;
        std::shared_ptr<const void> layout;
        qsizetype layoutBytes { 0 };
    };

    // One replacement: at position (UTF-16 units), removed was replaced by inserted, with the
    // selection before and after it. To apply one: replace removed.size() units at position by
    // inserted, then set the selection to after.
    //
    // undo() and redo() hand back, for a step kept as whole texts, `whole`: the text that takes
    // the place of the field's whole text, in which [position, position + insertedUnits) stand
    // where the removedUnits units at position stood; removed and inserted are then empty.
    struct Edit {
        qsizetype position { 0 };
        QString removed;
        QString inserted;
        Selection before;
        Selection after;
        std::optional<Version> whole {};
        qsizetype removedUnits { 0 };
        qsizetype insertedUnits { 0 };
    };

    // Where an edit came from. Typing, Backspace and Delete join the edits of the same kind just
    // before them into one step that stops at the start of a word; Other is always a step of
    // its own (a paste, a cut, a drop, Ctrl+Backspace).
    enum class Kind { Typing, Backspace, Delete, Other };

    // What the history keeps at most, in bytes, across its steps: 2 a unit kept, the layout kept
    // with a text, EntryCost a step. Beyond it the oldest steps go first; the newest step is kept
    // whatever it costs, so the last edit can always be undone. 128 MiB keeps a replace-all of a
    // field's largest text beside the steps around it.
    static constexpr qsizetype DefaultCapacity = qsizetype(128) << 20;
    static constexpr qsizetype EntryCost = 96;
    // An edit that removes and inserts this many units or more is kept as whole texts.
    static constexpr qsizetype WholeTextUnits = 4096;

    explicit UndoHistory(qsizetype capacity = DefaultCapacity) noexcept;

    // Records an edit that has just been made; drops whatever could be redone.
    void record(Edit edit, Kind kind = Kind::Other);
    // Records an edit that has just been made to `before`'s text, keeping `before` (shared, O(1))
    // instead of the removed units: at edit.position, edit.removed units made way for
    // edit.inserted units. `inserted` is the new text when it is short (typing then joins the
    // step), else empty. Drops whatever could be redone.
    void recordWhole(Version before, const TextEdit &edit, const QString &inserted, Selection selectionBefore,
                     Selection selectionAfter, Kind kind = Kind::Other);
    // The next edit will start a step of its own (the caret moved, the field lost the focus).
    void breakGroup() noexcept;

    [[nodiscard]] bool canUndo() const noexcept { return m_done > 0; }
    [[nodiscard]] bool canRedo() const noexcept { return m_done < m_steps.size(); }
    // The edit that takes the last step back (its inverse), or nothing. `now` gives the field's
    // text as it stands, which a step kept as whole texts keeps for its redo.
    [[nodiscard]] std::optional<Edit> undo(const std::function<Version()> &now = {});
    // The edit that makes the last undone step again, or nothing.
    [[nodiscard]] std::optional<Edit> redo();
    // Forgets everything (the field's whole text was set).
    void clear() noexcept;

    // Bytes held now, as counted against the capacity.
    [[nodiscard]] qsizetype heldBytes() const noexcept { return m_held; }
    [[nodiscard]] qsizetype capacity() const noexcept { return m_capacity; }
    // Steps that can be undone, and redone.
    [[nodiscard]] qsizetype undoCount() const noexcept { return qsizetype(m_done); }
    [[nodiscard]] qsizetype redoCount() const noexcept { return qsizetype(m_steps.size() - m_done); }

private:
    struct Step {
        Edit edit;
        Kind kind { Kind::Other };
        // A step kept as whole texts: the text before it, always; the text after it while the
        // step is undone (while it is done, that text is the field's own).
        std::optional<Version> before;
        std::optional<Version> after;
        bool keptInserted { true }; // edit.inserted holds the inserted units (typing may join)
    };

    [[nodiscard]] static qsizetype costOf(const Step &step) noexcept;
    [[nodiscard]] bool tryJoin(const Edit &edit, Kind kind);
    void push(Step step);
    void dropRedo() noexcept;
    void dropOldestWhileOver() noexcept;

    std::deque<Step> m_steps;
    std::size_t m_done { 0 }; // steps [0, m_done) are done, the rest undone
    qsizetype m_held { 0 };
    qsizetype m_capacity { DefaultCapacity };
    bool m_open { false };    // the last step may take the next edit of its kind
};

} // namespace znk
