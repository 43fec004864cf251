#include "FileImport.h"

#include "Controls.h"
#include "Exceptions.h"
#include "FileText.h"
#include "Files.h"
#include "Memory.h"

#include <limits>

QString LoadFileText(const QString &path, qsizetype capacity)
{
    // Every byte gives at least one character, so capacity + 1 bytes without a NUL already
    // exceed the capacity, whatever follows; the rest of a larger file is never needed.
    const qint64 limit = capacity < std::numeric_limits<qint64>::max() ? qint64(capacity) + 1 : capacity;
    const TFileStart start = ReadFileStart(path, limit);
    const qsizetype nul = start.bytes.indexOf('\0');
    const QByteArrayView bytes(start.bytes);
    const QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    const qsizetype length = normalizedLength(kept);
    if (length > capacity)
        throw EInvalidOperation::TextExceedsCapacity(u"memo");
    // Bytes that need no change of line breaks are decoded as they are, without a copy first.
    QString text = length == kept.size() ? decodeCp1250(kept) : fileBytesToText(kept);
    if (nul >= 0)
        text.append(QChar(u'\0')); // the memo keeps what comes before it
    return text;
}

void LoadFileIntoMemo(TMemo &memo, const QString &path, const TCustomEdit &next)
{
    const QString text = LoadFileText(path, memo.Capacity());
    TMemoUpdateGuard noDrawing(memo);
    if (memo.HasText(text))
        return;
    // Room for the memo and for the field the text goes to next, before either changes.
    EnsureMemory(memo.MemoryFor(text.size()) + next.MemoryFor(text.size()));
    memo.LoadText(text);
}
