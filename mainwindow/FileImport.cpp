#include "FileImport.h"

#include "Controls.h"
#include "Exceptions.h"
#include "FileText.h"
#include "Files.h"

QString LoadFileText(const QString &path, qsizetype capacity)
{
    // A file may be larger than the capacity when a NUL cuts its text short; beyond four times
    // the capacity it is too large to be held at all.
    const QByteArray bytes = ReadWholeFile(path, qint64(capacity) * 4);
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView kept = nul < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(nul);
    if (normalizedLength(kept) > capacity)
        throw EInvalidOperation(QStringLiteral("Text exceeds memo capacity"));
    return fileBytesToText(bytes);
}

void LoadFileIntoMemo(TMemo &memo, const QString &path)
{
    const QString text = LoadFileText(path, memo.Capacity());
    TMemoUpdateGuard noDrawing(memo);
    if (text == memo.Text())
        return;
    memo.LoadText(text);
}
