#include "MemoCounts.h"

#include "TextLength.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <climits>

TMemoCounts::TMemoCounts(QPlainTextEdit *edit)
    : m_edit(edit)
    , m_document(edit->document())
{
    m_connection = QObject::connect(m_document, &QTextDocument::contentsChange, m_edit,
                                    [this](int position, int, int added) { ContentsChanged(position, added); });
}

TMemoCounts::~TMemoCounts() { QObject::disconnect(m_connection); }

// contentsChange comes after the text changed and before the widget's layout has heard of it,
// so only the blocks' texts are read here; their rows are counted when they are asked for.
void TMemoCounts::ContentsChanged(int position, int added)
{
    if (!m_valid)
        return;
    const int newCount = m_document->blockCount();
    const int oldCount = int(m_blocks.size());
    QTextBlock first = m_document->findBlock(position);
    if (!first.isValid())
        first = m_document->lastBlock();
    QTextBlock last = m_document->findBlock(position + added);
    if (!last.isValid())
        last = m_document->lastBlock();
    const int from = first.blockNumber();
    const int newSpan = last.blockNumber() - from + 1;
    // The blocks before `from` are untouched and so are those after the change; the difference
    // in block count tells how many old blocks the new ones replace.
    const int oldSpan = newSpan - (newCount - oldCount);
    if (from < 0 || oldSpan < 1 || from + oldSpan > oldCount) {
        m_valid = false;
        return;
    }
    for (int i = from; i < from + oldSpan; ++i) {
        m_pairs -= m_blocks[size_t(i)].pairs;
        if (m_blocks[size_t(i)].rows >= 0)
            m_rows -= m_blocks[size_t(i)].rows;
    }
    if (newSpan > oldSpan)
        m_blocks.insert(m_blocks.begin() + from + oldSpan, size_t(newSpan - oldSpan), BlockCounts {});
    else if (newSpan < oldSpan)
        m_blocks.erase(m_blocks.begin() + from + newSpan, m_blocks.begin() + from + oldSpan);
    QTextBlock block = first;
    for (int i = from; i < from + newSpan; ++i, block = block.next()) {
        const int pairs = int(surrogatePairCount(block.text()));
        m_blocks[size_t(i)] = BlockCounts { pairs, -1 };
        m_pairs += pairs;
    }
    if (m_allDirty)
        return;
    const int shift = newSpan - oldSpan;
    std::vector<int> kept;
    for (const int d : m_dirty) {
        if (d < from)
            kept.push_back(d);
        else if (d >= from + oldSpan)
            kept.push_back(d + shift);
    }
    m_dirty = std::move(kept);
    if (m_dirty.size() + size_t(newSpan) > 4096) {
        m_allDirty = true; // many blocks: one walk over the document beats a lookup for each
        m_dirty.clear();
        return;
    }
    for (int i = from; i < from + newSpan; ++i)
        m_dirty.push_back(i);
}

void TMemoCounts::Rebuild()
{
    m_blocks.assign(size_t(m_document->blockCount()), BlockCounts {});
    m_pairs = 0;
    m_rows = 0;
    size_t i = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next(), ++i) {
        const int pairs = int(surrogatePairCount(block.text()));
        m_blocks[i].pairs = pairs;
        m_pairs += pairs;
    }
    m_dirty.clear();
    m_allDirty = true;
    m_valid = true;
}

qsizetype TMemoCounts::Characters()
{
    if (!m_valid)
        Rebuild();
    // characterCount() holds the final separator; each separator between blocks is a CR LF.
    return (m_document->characterCount() - 1) + (m_document->blockCount() - 1) - m_pairs;
}

TMemoCounts::RowKey TMemoCounts::CurrentKey() const
{
    qreal width = 0;
    if (m_edit->isVisible()) {
        // The width the widget gives its document layout whenever its viewport is resized; the
        // memo is the document's only view and wraps at the widget's width.
        width = m_edit->viewport()->width();
    } else {
        m_edit->ensurePolished();
        width = m_edit->width() - 2 * m_edit->frameWidth() - m_edit->verticalScrollBar()->sizeHint().width();
    }
    RowKey key;
    key.lineWidth = (width <= 0 ? qreal(INT_MAX) : width) - 2 * m_document->documentMargin();
    key.font = m_document->defaultFont();
    key.wrap = m_document->defaultTextOption().wrapMode();
    return key;
}

int TMemoCounts::RowsOf(const QTextBlock &block, const RowKey &key) const
{
    if (m_edit->isVisible()) {
        // The rows the widget shows: its own layout of the block, laid out now if it was not yet.
        const QTextLayout *shown = block.layout();
        if (shown->lineCount() == 0)
            m_document->documentLayout()->blockBoundingRect(block);
        return shown->lineCount();
    }
    QTextLayout layout(block.text(), key.font);
    layout.setTextOption(m_document->defaultTextOption());
    layout.beginLayout();
    int rows = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(key.lineWidth);
        ++rows;
    }
    layout.endLayout();
    return rows;
}

void TMemoCounts::RefreshRows()
{
    if (!m_valid)
        Rebuild();
    const RowKey key = CurrentKey();
    if (!(key == m_key)) {
        // A new width, font or wrap mode re-wraps every block.
        m_key = key;
        for (BlockCounts &b : m_blocks)
            b.rows = -1;
        m_rows = 0;
        m_allDirty = true;
        m_dirty.clear();
    }
    if (m_allDirty) {
        size_t i = 0;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next(), ++i) {
            if (m_blocks[i].rows >= 0)
                continue;
            m_blocks[i].rows = RowsOf(block, key);
            m_rows += m_blocks[i].rows;
        }
        m_allDirty = false;
    } else {
        for (const int d : m_dirty) {
            BlockCounts &b = m_blocks[size_t(d)];
            if (b.rows >= 0)
                continue;
            b.rows = RowsOf(m_document->findBlockByNumber(d), key);
            m_rows += b.rows;
        }
    }
    m_dirty.clear();
}

qsizetype TMemoCounts::Rows()
{
    RefreshRows();
    return m_rows;
}
