// Keeps a memo's character count and display rows up to date as its document changes, so that
// a change costs what it touched rather than the whole text. The counts are exactly those of
// the memo's text (blocks joined by CR LF) and of its rows as shown: the blocks a change touched
// are counted again when the counts are next asked for, and every block when the width, the
// font or the wrapping changes.
#pragma once

#include <QFont>
#include <QMetaObject>
#include <QTextOption>
#include <vector>

class QPlainTextEdit;
class QTextBlock;
class QTextDocument;

class TMemoCounts final {
public:
    explicit TMemoCounts(QPlainTextEdit *edit);
    ~TMemoCounts();
    TMemoCounts(const TMemoCounts &) = delete;
    TMemoCounts &operator=(const TMemoCounts &) = delete;

    // The length of the text with CR LF for each line break, a surrogate pair counting 1.
    [[nodiscard]] qsizetype Characters();
    // The display rows of the whole text at the width the memo has (shown) or will have (hidden).
    [[nodiscard]] qsizetype Rows();
    // The width of a display row: the memo's text area less the document's margins.
    [[nodiscard]] qreal RowWidth() const { return CurrentKey().lineWidth; }

private:
    // What a block's rows depend on besides its text.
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

    void ContentsChanged(int position, int added);
    void Rebuild();
    void RefreshRows();
    [[nodiscard]] RowKey CurrentKey() const;
    [[nodiscard]] int RowsOf(const QTextBlock &block, const RowKey &key) const;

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
};
