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
    // Normalised, decoded and counted in one pass (a second over the rest only after a lone
    // line break); stopped as soon as the text is known to be too long.
    TDecodedText decoded = decodeFileText(kept, capacity);
    if (decoded.units > capacity)
        throw EInvalidOperation::TextExceedsCapacity(u"memo");
    const znk::TextShape shape { decoded.units, decoded.lineBreaks, decoded.tabs, 0 };
    return { std::move(decoded.text), kept.size() < start.bytes.size(), shape };
}

std::optional<znk::TextShape> LoadFileIntoMemo(TMemo &memo, const QString &path, const TCustomEdit &next)
{
    auto [text, endedAtNul, shape] = LoadFileText(path, memo.Capacity());
    TMemoUpdateGuard noDrawing(memo);
    // The file's text with its NUL never equals the memo's, so such a file always changes it.
    if (!endedAtNul && memo.HasText(text))
        return std::nullopt;
    // Room for the memo and for the field the text goes to next, before either changes. The
    // memo's store is built while the loaded text is held; its rows, and the next field's x
    // positions over the same store, come after the text is let go, in its memory.
    const qsizetype later = memo.MemoryToHold(shape, false) + next.MemoryToHold(znk::memoShapeOf(shape), false);
    EnsureMemory(znk::storeMemory(shape.units) + std::max<qsizetype>(0, later - 2 * text.size()));
    return memo.LoadText(std::move(text));
}
