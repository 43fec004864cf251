#include "FileImport.h"

#include "Controls.h"
#include "Exceptions.h"
#include "FileText.h"
#include "Files.h"
#include "Memory.h"

#include <limits>

TLoadedText LoadFileText(const QString &path, qsizetype capacity)
{
    // Every byte gives at least one character, so capacity + 1 bytes without a NUL already
    // exceed the capacity, whatever follows; the rest of a larger file is never needed.
    const qint64 limit = capacity < std::numeric_limits<qint64>::max() ? qint64(capacity) + 1 : capacity;
    const TFileStart start = ReadFileStart(path, limit);
    const QByteArrayView kept = znk::textBeforeNul(QByteArrayView(start.bytes));
    // Normalised, decoded into the store and counted in one pass; stopped as soon as the text is
    // known to be too long.
    znk::TextStore::Builder store;
    const TDecodedText decoded = decodeFileText(kept, capacity, [&store](QStringView piece) { store.append(piece); });
    if (decoded.units > capacity)
        throw EInvalidOperation::TextExceedsCapacity(u"memo");
    const znk::TextShape shape { decoded.units, decoded.lineBreaks, decoded.tabs, 0 };
    return { store.finish(), kept.size() < start.bytes.size(), shape };
}

std::optional<znk::TextShape> LoadFileIntoMemo(TMemo &memo, const QString &path, const TCustomEdit &next)
{
    // The file's bytes are let go once its text is in the store.
    TLoadedText loaded = LoadFileText(path, memo.Capacity());
    const znk::TextShape &shape = loaded.shape;
    TMemoUpdateGuard noDrawing(memo);
    // The file's text with its NUL never equals the memo's, so such a file always changes it.
    if (!loaded.endedAtNul && memo.HasText(loaded.text))
        return std::nullopt;
    // Room for what the memo and the field the text goes to next build for it, before either
    // changes: the shown one's rows or x positions. A hidden field builds them only when it is
    // shown, and the mode switch that shows it asks for them then.
    const auto needs = [&shape](const TCustomEdit &field) { return field.Visible() ? field.MemoryToHold(shape, false) : 0; };
    EnsureMemory(needs(memo) + needs(next));
    return memo.LoadText(std::move(loaded.text), shape);
}
