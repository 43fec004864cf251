#include "FileImport.h"

#include "Controls.h"
#include "Exceptions.h"
#include "FileText.h"
#include "Files.h"
#include "Memory.h"
#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace {

TDecodeTuning decodeTuning;

} // namespace

void SetFileDecodeTuning(const TDecodeTuning &tuning) { decodeTuning = tuning; }
TDecodeTuning FileDecodeTuning() { return decodeTuning; }

TDecodedText DecodeFileIntoStore(QByteArrayView bytes, qsizetype capacity, znk::TextStore::Builder &store,
                                 const TDecodeTuning &tuning)
{
    const qsizetype n = bytes.size();
    // Normalising never shortens a text; every lone CR or LF makes it one unit longer.
    if (n > capacity)
        return { n, 0, 0 };
    if (const qsizetype units = fileTextUnits(bytes); units > capacity)
        return { units, 0, 0 };
    const qsizetype rangeBytes = std::max<qsizetype>(1, tuning.rangeBytes);
    const qsizetype ranges = (n + rangeBytes - 1) / rangeBytes;
    const int threads = ranges < 2 ? 1 : tuning.threads > 0 ? tuning.threads : znk::workThreads();
    if (threads <= 1)
        return decodeFileText(bytes, capacity, [&store](QStringView piece) { store.append(piece); });
    // Range r starts at the first cut at or after r * n / ranges: never inside a CR LF.
    std::vector<qsizetype> starts(size_t(ranges) + 1);
    for (qsizetype r = 0; r <= ranges; ++r)
        starts[size_t(r)] = r == ranges ? n : fileTextCut(bytes, n * r / ranges);
    std::vector<znk::TextStore::Builder> built(static_cast<size_t>(ranges));
    std::vector<TDecodedText> decoded(static_cast<size_t>(ranges));
    std::atomic<qsizetype> next { 0 };
    znk::runOnThreads(int(std::min<qsizetype>(threads, ranges)), [&](int) {
        try {
            for (qsizetype r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
                const qsizetype from = starts[size_t(r)];
                const qsizetype to = std::max(from, starts[size_t(r) + 1]);
                znk::TextStore::Builder &mine = built[size_t(r)];
                decoded[size_t(r)] = decodeFileText(bytes.sliced(from, to - from), capacity,
                                                    [&mine](QStringView piece) { mine.append(piece); });
            }
        } catch (...) {
            next.store(ranges, std::memory_order_relaxed); // the others stop after their range
            throw;
        }
    });
    TDecodedText whole;
    for (qsizetype r = 0; r < ranges; ++r) {
        whole.units += decoded[size_t(r)].units;
        whole.lineBreaks += decoded[size_t(r)].lineBreaks;
        whole.tabs += decoded[size_t(r)].tabs;
        store.append(std::move(built[size_t(r)]));
    }
    return whole;
}

TLoadedText LoadFileText(const QString &path, qsizetype capacity)
{
    // Every byte gives at least one character, so capacity + 1 bytes without a NUL already
    // exceed the capacity, whatever follows; the rest of a larger file is never needed.
    const qint64 limit = capacity < std::numeric_limits<qint64>::max() ? qint64(capacity) + 1 : capacity;
    const TFileStart start = ReadFileStart(path, limit);
    const QByteArrayView kept = znk::textBeforeNul(QByteArrayView(start.bytes));
    // Its length counted first, then normalised, decoded into the store and counted in one pass
    // (in ranges on several threads for a large file).
    znk::TextStore::Builder store;
    const TDecodedText decoded = DecodeFileIntoStore(kept, capacity, store, decodeTuning);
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
