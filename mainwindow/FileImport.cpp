#include "FileImport.h"

#include "Controls.h"
#include "Exceptions.h"
#include "FileText.h"
#include "Files.h"
#include "Memory.h"

#include <algorithm>
#include <limits>

TLoadedText LoadFileText(const QString &path, qsizetype capacity)
{
    // Every byte gives at least one character, so capacity + 1 bytes without a NUL already
    // exceed the capacity, whatever follows; the rest of a larger file is never needed.
    const qint64 limit = capacity < std::numeric_limits<qint64>::max() ? qint64(capacity) + 1 : capacity;
    const TFileStart start = ReadFileStart(path, limit);
    const QByteArrayView kept = znk::textBeforeNul(QByteArrayView(start.bytes));
    const qsizetype length = znk::normalizedLength(kept);
    if (length > capacity)
        throw EInvalidOperation::TextExceedsCapacity(u"memo");
    // Bytes that need no change of line breaks are decoded as they are, without a copy first.
    QString text = length == kept.size() ? decodeCp1250(kept) : fileBytesToText(kept);
    return { std::move(text), kept.size() < start.bytes.size() };
}

void LoadFileIntoMemo(TMemo &memo, const QString &path, const TCustomEdit &next)
{
    auto [text, endedAtNul] = LoadFileText(path, memo.Capacity());
    TMemoUpdateGuard noDrawing(memo);
    // The file's text with its NUL never equals the memo's, so such a file always changes it.
    if (!endedAtNul && memo.HasText(text))
        return;
    // Room for the memo and for the field the text goes to next, before either changes. The
    // memo's store is built while the loaded text is held; its rows, and the next field's x
    // positions over the same store, come after the text is let go, in its memory.
    const znk::TextShape shape = znk::shapeOf(text);
    const qsizetype later = memo.MemoryToHold(shape, false) + next.MemoryToHold(znk::memoShapeOf(shape), false);
    EnsureMemory(znk::storeMemory(shape.units) + std::max<qsizetype>(0, later - 2 * text.size()));
    memo.LoadText(std::move(text));
}
