// The memo's line count on any text at any width: counted while the memo is hidden (the rows it
// would show), it must equal the count once it is shown and a count made from scratch at the
// shown memo's row width, and it must be a count a wrapped text can have.

#include "Application.h"
#include "FuzzCheck.h"
#include "ReferenceCounts.h"
#include "Unit1.h"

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
    // Never destroyed: at exit Qt's accessibility is gone before an application's clean-up
    // would ask it to forget the fields.
    static TApplication *application = new TApplication(argc, argv);
    Q_UNUSED(application);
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
    const qreal hiddenWidth = memo.RowWidth();
    const qsizetype hiddenLines = memo.LineCount();
    memo.Show();
    const qreal shownWidth = memo.RowWidth();
    const qsizetype shownLines = memo.LineCount();
    const qsizetype reference = znk::test::referenceLineCount(memo);
    memo.Hide();
    // What the shown memo posted (repaints, deferred deletions) is handled as the run loop would.
    QCoreApplication::processEvents();
    const QString text = memo.Text();
    if (hiddenWidth != shownWidth || hiddenLines != shownLines || shownLines != reference) {
        std::fprintf(stderr, "width %d (memo %dx%d): hidden %lld lines at %g px, shown %lld lines at %g px, from scratch %lld\n",
                     c.width, memo.Widget()->width(), memo.Widget()->height(), (long long)hiddenLines, hiddenWidth,
                     (long long)shownLines, shownWidth, (long long)reference);
    }
    FUZZ_CHECK(hiddenWidth == shownWidth);
    FUZZ_CHECK(hiddenLines == shownLines);
    FUZZ_CHECK(shownLines == reference);

    // Every hard line has at least one row, and a row holds at least one unit of the text.
    const qsizetype hardLines = text.count(QStringLiteral("\r\n")) + 1;
    const bool lastRowEmpty = text.isEmpty() || text.endsWith(QStringLiteral("\r\n"));
    FUZZ_CHECK(shownLines >= hardLines - (lastRowEmpty ? 1 : 0));
    FUZZ_CHECK(shownLines <= std::max<qsizetype>(text.size(), hardLines));
    return 0;
}
