// A trial of counting the multi-line field without reading its whole text at every change: the
// character count comes from the document's own totals less the surrogate pairs, and the display
// rows are kept per block and recounted only for the blocks a change touched. Meant to give
// exactly what characterCount(TMemo::Text()) and TMemo::LineCount() give; the prototype bench
// checks that after every edit it makes.
#pragma once

#include <QFont>
#include <QMetaObject>
#include <QTextOption>
#include <vector>

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

class MemoCountCache final {
public:
    explicit MemoCountCache(QPlainTextEdit *edit);
    ~MemoCountCache();
    MemoCountCache(const MemoCountCache &) = delete;
    MemoCountCache &operator=(const MemoCountCache &) = delete;

    // The length of the text with CR LF for each block separator, a surrogate pair counting 1.
    [[nodiscard]] qsizetype characters();
    // Display rows less an empty last row, at the width the memo shows (or, hidden, will show).
    [[nodiscard]] qsizetype lineCount();

    // How many blocks the last lineCount() laid out; for the bench's report.
    [[nodiscard]] qsizetype lastRecounted() const noexcept { return m_lastRecounted; }

private:
    // What a block's rows depend on besides its text. While it stays the same, a block's rows
    // stay what they were.
    struct RowKey {
        qreal lineWidth { -1 };
        QFont font;
        QTextOption::WrapMode wrap { QTextOption::NoWrap };
        bool operator==(const RowKey &other) const
        {
            return lineWidth == other.lineWidth && wrap == other.wrap && font == other.font;
        }
    };
    struct BlockCounts {
        int pairs { 0 };
        int rows { -1 }; // -1: not counted at the present key
    };

    void contentsChanged(int position, int removed, int added);
    void rebuild();
    void refreshRows();
    [[nodiscard]] RowKey currentKey() const;
    [[nodiscard]] int rowsOf(const QTextBlock &block, const RowKey &key) const;

    QPlainTextEdit *m_edit { nullptr };
    QTextDocument *m_document { nullptr };
    QMetaObject::Connection m_connection;
    std::vector<BlockCounts> m_blocks;
    std::vector<int> m_dirty; // block numbers whose rows are to be counted
    bool m_valid { false };
    bool m_allDirty { true };
    qsizetype m_pairs { 0 };
    qsizetype m_rows { 0 };
    RowKey m_key;
    qsizetype m_lastRecounted { 0 };
};
