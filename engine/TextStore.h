// The text of one entry field, held so that its counts follow each edit instead of a rescan.
// Knows nothing of widgets, fonts or rows; the row index (RowIndex.h) follows its edits.
//
// API in brief (positions and lengths are UTF-16 units unless a name says characters):
//   TextStore store(text);              build in O(n); copies share the text in O(1); a long
//                                       QString's units are shared by the leaves, not copied
//   TextStore::Builder b; b.append(piece)...; b.finish()   the same, piece by piece
//   units() characters() lineBreakCount() hardLineCount()          O(1)
//   tabCount() loneBreakCount()                                    O(1)
//   whiteSpaceCount() wordCount() counts()                         O(1), by TextCounts.h's rules
//   insert(pos, s) remove(pos, n) replace(pos, n, s) -> TextEdit   O(log n + edit)
//   assign(s) -> TextEdit               the whole text replaced
//   text() mid(pos, n) at(pos)          reads; forEachChunk(pos, n, f) reads without copies
//   lineStart(line) lineEnd(line) lineOf(pos)                      hard lines, O(log n)
//   characterIndexOf(unitPos) unitPositionOf(characterIndex)       O(log n)
//   equals(QStringView), operator==(TextStore)                     no whole-text copy
//   normalizeMemoLineBreaks(s), memoCharacterCount(s)   TextEngineRules.h
//
// Counting rules: a character is a code point (a surrogate pair counts 1, a lone surrogate 1,
// CR and LF 1 each, so a CR LF counts 2). A hard line break is a CR directly followed by an LF;
// lone CRs and LFs, NUL and other controls are plain characters to the store.
#pragma once

#include "TextCounts.h"
#include "TextEngineRules.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>

namespace znk {

// What one edit did: at `position`, `removed` units went and `inserted` units came.
struct TextEdit {
    qsizetype position { 0 };
    qsizetype removed { 0 };
    qsizetype inserted { 0 };
    [[nodiscard]] bool changesNothing() const noexcept { return removed == 0 && inserted == 0; }
    bool operator==(const TextEdit &) const = default;
};

namespace detail {
struct TextNode;
struct TextPiece;
}

class TextStore final {
public:
    TextStore();
    explicit TextStore(QStringView text);
    // The same text; the store's leaves share a long string's units rather than copy them.
    explicit TextStore(const QString &text);
    ~TextStore();
    TextStore(const TextStore &other);
    TextStore &operator=(const TextStore &other);
    TextStore(TextStore &&other) noexcept;
    TextStore &operator=(TextStore &&other) noexcept;

    [[nodiscard]] qsizetype units() const noexcept;
    [[nodiscard]] bool isEmpty() const noexcept { return units() == 0; }
    // Code points: what the captions call characters.
    [[nodiscard]] qsizetype characters() const noexcept;
    // CR LF pairs.
    [[nodiscard]] qsizetype lineBreakCount() const noexcept;
    [[nodiscard]] qsizetype hardLineCount() const noexcept { return lineBreakCount() + 1; }
    // Tabs; CRs, LFs, U+2028 and U+2029 outside a CR LF pair.
    [[nodiscard]] qsizetype tabCount() const noexcept;
    [[nodiscard]] qsizetype loneBreakCount() const noexcept;
    // White-space characters and words, as TextCounts.h has them; counts() gives both with the
    // characters, as countText(text()) would.
    [[nodiscard]] qsizetype whiteSpaceCount() const noexcept;
    [[nodiscard]] qsizetype wordCount() const noexcept;
    [[nodiscard]] TextCounts counts() const noexcept;

    // Positions are clamped to the text; a count reaching past the end stops at the end.
    // A QString handed in is shared by the new leaves where it is long (no copy of its units);
    // a view is copied.
    TextEdit insert(qsizetype position, QStringView text);
    TextEdit insert(qsizetype position, const QString &text);
    TextEdit remove(qsizetype position, qsizetype count);
    TextEdit replace(qsizetype position, qsizetype count, QStringView text);
    TextEdit replace(qsizetype position, qsizetype count, const QString &text);
    TextEdit assign(QStringView text);
    TextEdit assign(const QString &text);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QString mid(qsizetype position, qsizetype count) const;
    // The unit at `position`; a null QChar outside the text.
    [[nodiscard]] QChar at(qsizetype position) const;
    // Calls `visit` with consecutive pieces of [position, position + count), in order, without
    // copying; stops early when `visit` returns false. The views live until the next edit.
    void forEachChunk(qsizetype position, qsizetype count,
                      const std::function<bool(QStringView)> &visit) const;

    // Where hard line `line` (0-based) starts, and where it ends before its CR LF (or at the end
    // of the text for the last line). Lines past the last clamp to the last.
    [[nodiscard]] qsizetype lineStart(qsizetype line) const;
    [[nodiscard]] qsizetype lineEnd(qsizetype line) const;
    // The hard line holding `position`: the number of CR LF pairs that end at or before it, so a
    // position between a CR and its LF still belongs to the line the pair ends.
    [[nodiscard]] qsizetype lineOf(qsizetype position) const;

    // Code points in the units before `unitPosition` (a pair counts once both halves are before).
    [[nodiscard]] qsizetype characterIndexOf(qsizetype unitPosition) const;
    // The unit where code point `characterIndex` starts; units() past the last.
    [[nodiscard]] qsizetype unitPositionOf(qsizetype characterIndex) const;

    [[nodiscard]] bool equals(QStringView text) const;
    [[nodiscard]] bool operator==(const TextStore &other) const;
    // True when both hold the very same shared text (so they are equal without a comparison).
    [[nodiscard]] bool sharesTextWith(const TextStore &other) const noexcept;
    // Whether the tree that holds the text is sound (SumTree::checkInvariants); for tests and
    // fuzzers after each edit.
    [[nodiscard]] bool checkInvariants() const;

    // How a new text of many leaves is cut into them: `batch` leaves (of about 3 Ki units) at a
    // time on each of `threads` threads (0: workThreads(), Workers.h), once it has at least two
    // batches. The same leaves whatever the threads; for tests and benchmarks that compare.
    struct BuildTuning {
        qsizetype batch { 32 };
        int threads { 0 };
    };
    static void setBuildTuning(const BuildTuning &tuning);
    [[nodiscard]] static BuildTuning buildTuning();

    // Builds a store from the pieces of a text handed in one after the other, filling its leaves
    // as they come, so that the whole text is never held in one string first (a file decoded a
    // piece at a time). The store is as TextStore(whole text) would build it, leaf sizes aside.
    class Builder final {
    public:
        Builder();
        ~Builder();
        Builder(const Builder &) = delete;
        Builder &operator=(const Builder &) = delete;
        void append(QStringView piece);
        // Everything `other` was given, after what this one was, its leaves taken over as they
        // are (a text built in ranges at once, on several threads); `other` starts again empty.
        void append(Builder &&other);
        [[nodiscard]] qsizetype units() const noexcept { return m_units; }
        // The store of everything appended; the builder starts again empty.
        [[nodiscard]] TextStore finish();

    private:
        struct Leaves;
        std::unique_ptr<Leaves> m_leaves;
        QString m_leaf;
        qsizetype m_units { 0 };
    };

private:
    explicit TextStore(std::shared_ptr<const detail::TextNode> root) : m_root(std::move(root)) {}
    TextEdit replacePiece(qsizetype position, qsizetype count, const detail::TextPiece &text);

    std::shared_ptr<const detail::TextNode> m_root;
};

} // namespace znk
