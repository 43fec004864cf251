// The undo and redo history of an entry field: the edits made, typing grouped into words, in a
// bounded amount of memory. Knows nothing of widgets; the field records each edit it makes and
// applies, without recording it again, the edit that undo() or redo() hands back.
#pragma once

#include <QString>
#include <deque>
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

    // One replacement: at position (UTF-16 units), removed was replaced by inserted, with the
    // selection before and after it. To apply one: replace removed.size() units at position by
    // inserted, then set the selection to after.
    struct Edit {
        qsizetype position { 0 };
        QString removed;
        QString inserted;
        Selection before;
        Selection after;
    };

    // Where an edit came from. Typing, Backspace and Delete join the edits of the same kind just
    // before them into one step that stops at the start of a word; Other is always a step of
    // its own (a paste, a cut, a drop, Ctrl+Backspace).
    enum class Kind { Typing, Backspace, Delete, Other };

    // What the history keeps, across all its steps, at most: the UTF-16 units of their removed
    // and inserted texts, plus EntryCost for each step. 8 Mi units is 16 MiB of text. A step
    // bigger than that on its own is not kept, and the steps before it go with it.
    static constexpr qsizetype DefaultCapacity = qsizetype(8) << 20;
    static constexpr qsizetype EntryCost = 32;

    explicit UndoHistory(qsizetype capacity = DefaultCapacity) noexcept;

    // Records an edit that has just been made; drops whatever could be redone.
    void record(Edit edit, Kind kind = Kind::Other);
    // Whether a step of this many removed plus inserted units can be kept. Ask before building a
    // large removed text: when it cannot, clear() instead of recording it.
    [[nodiscard]] bool fits(qsizetype units) const noexcept;
    // The next edit will start a step of its own (the caret moved, the field lost the focus).
    void breakGroup() noexcept;

    [[nodiscard]] bool canUndo() const noexcept { return m_done > 0; }
    [[nodiscard]] bool canRedo() const noexcept { return m_done < m_steps.size(); }
    // The edit that takes the last step back (its inverse), or nothing.
    [[nodiscard]] std::optional<Edit> undo();
    // The edit that makes the last undone step again, or nothing.
    [[nodiscard]] std::optional<Edit> redo();
    // Forgets everything (the field's whole text was set).
    void clear() noexcept;

    // Units held now, as counted against the capacity.
    [[nodiscard]] qsizetype heldUnits() const noexcept { return m_held; }
    [[nodiscard]] qsizetype capacity() const noexcept { return m_capacity; }

private:
    struct Step {
        Edit edit;
        Kind kind { Kind::Other };
    };

    [[nodiscard]] static qsizetype costOf(const Edit &edit) noexcept;
    [[nodiscard]] bool tryJoin(const Edit &edit, Kind kind);
    void dropRedo() noexcept;
    void dropOldestWhileOver() noexcept;

    std::deque<Step> m_steps;
    std::size_t m_done { 0 }; // steps [0, m_done) are done, the rest undone
    qsizetype m_held { 0 };
    qsizetype m_capacity { DefaultCapacity };
    bool m_open { false };    // the last step may take the next edit of its kind
};

} // namespace znk
