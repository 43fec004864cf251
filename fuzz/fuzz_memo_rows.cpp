// The memo's row count on any text at any width: counted while the memo is hidden (the rows it
// would show) it must equal the count from the shown memo's own layout, and both must be rows a
// wrapped text can have.

#include "Application.h"
#include "FuzzCheck.h"
#include "Unit1.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

TForm1 *g_form = nullptr;

// Input: a flag byte, two bytes of width, then the text (UTF-8, or raw UTF-16 code units so that
// lone surrogates, NUL and every separator reach the memo), at most 2 KB of it.
struct Case {
    bool staleWidth { false };
    int width { 0 };
    QString text;
};

Case decode(const std::uint8_t *data, std::size_t size)
{
    Case c;
    if (size < 3)
        return c;
    const std::uint8_t flags = data[0];
    c.staleWidth = flags & 2;
    c.width = int((data[1] << 8 | data[2]) % 1200) - 40;
    const std::size_t length = std::min<std::size_t>(size - 3, 2048);
    const std::uint8_t *bytes = data + 3;
    if (flags & 1) {
        for (std::size_t i = 0; i + 1 < length; i += 2)
            c.text.append(QChar(char16_t(bytes[i] | bytes[i + 1] << 8)));
    } else {
        c.text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(length));
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ACCESSIBILITY", "0");
    static int argc = 1;
    static char name[] = "fuzz_memo_rows";
    static char *argv[] = { name, nullptr };
    static TApplication application(argc, argv);
    g_form = new TForm1; // lives for the whole run
    g_form->Show();
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Case c = decode(data, size);
    TMemo &memo = *g_form->Memo1;
    memo.Hide();
    if (c.staleWidth) {
        // Laid out once at another width while shown, then resized while hidden.
        memo.SetWidth(c.width / 2 + 20);
        memo.Show();
        memo.SetText(c.text);
        (void)memo.LineCount();
        memo.Hide();
    }
    memo.SetWidth(c.width);
    memo.SetText(c.text);
    const qsizetype hiddenRows = memo.DisplayRows();
    const qsizetype hiddenLines = memo.LineCount();
    memo.Show();
    const qsizetype shownRows = memo.DisplayRows();
    const qsizetype shownLines = memo.LineCount();
    memo.Hide();
    // What the shown memo posted (repaints, deferred deletions) is handled as the run loop would.
    QCoreApplication::processEvents();
    if (hiddenRows != shownRows || hiddenLines != shownLines) {
        std::fprintf(stderr, "width %d (memo %dx%d): hidden %lld rows / %lld lines, shown %lld rows / %lld lines\n",
                     c.width, memo.Widget()->width(), memo.Widget()->height(), (long long)hiddenRows,
                     (long long)hiddenLines, (long long)shownRows, (long long)shownLines);
    }
    FUZZ_CHECK(hiddenRows == shownRows);
    FUZZ_CHECK(hiddenLines == shownLines);

    // Every block has at least one row, and a row holds at least one character.
    const QTextDocument *document = memo.PlainTextEdit()->document();
    qsizetype most = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        most += std::max(1, block.length() - 1);
    FUZZ_CHECK(shownRows >= document->blockCount());
    FUZZ_CHECK(shownRows <= most);
    FUZZ_CHECK(shownLines == shownRows - (document->lastBlock().length() <= 1 ? 1 : 0));
    return 0;
}
