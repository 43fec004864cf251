// The loader as a whole: the input is written to a file, the file is loaded as a drop loads it,
// and the text must be what the bytes give, or the refusal the capacity calls for.

#include "Controls.h"
#include "Exceptions.h"
#include "FileImport.h"
#include "FileText.h"
#include "FuzzCheck.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString g_path;

void writeFile(const std::uint8_t *data, std::size_t size)
{
    const QByteArray native = g_path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0);
        done += std::size_t(n);
    }
    ::close(fd);
}

enum class Outcome { Text, CannotOpen, OverCapacity };

Outcome load(qsizetype capacity, TLoadedText &text)
{
    try {
        text = LoadFileText(g_path, capacity);
        return Outcome::Text;
    } catch (const EFOpenError &failure) {
        FUZZ_CHECK(failure.Message() == QStringLiteral("Cannot open file ") + g_path);
        return Outcome::CannotOpen;
    } catch (const EInvalidOperation &failure) {
        FUZZ_CHECK(failure.Message() == QStringLiteral("Text exceeds memo capacity"));
        return Outcome::OverCapacity;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/znk-fuzz-loader-XXXXXX";
    FUZZ_CHECK(::mkdtemp(dir) != nullptr);
    g_path = QString::fromLocal8Bit(dir) + QStringLiteral("/dropped file.txt");
    std::atexit([] {
        const QByteArray native = g_path.toLocal8Bit();
        ::unlink(native.constData());
        ::rmdir(native.left(native.lastIndexOf('/')).constData());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    writeFile(data, size);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArrayView kept = nul < 0 ? bytes : bytes.first(nul);
    const QString expected = fileBytesToText(kept);

    // The field's own capacity takes any of these inputs. A field keeps the text before the
    // first NUL; the loaded text says whether there was one.
    TLoadedText text;
    const auto isExpected = [&] { return text.text.equals(expected) && text.endedAtNul == (nul >= 0); };
    FUZZ_CHECK(load(kDefaultFieldCapacity, text) == Outcome::Text);
    FUZZ_CHECK(isExpected());
    // The shape counted while decoding is the text's.
    const znk::TextShape shape = znk::shapeOf(text.text);
    FUZZ_CHECK(text.shape.units == shape.units && text.shape.lineBreaks == shape.lineBreaks && text.shape.tabs == shape.tabs
               && text.shape.loneBreaks == shape.loneBreaks);

    // At the capacity's edge: exactly as long is taken, one character more is refused, whatever
    // follows a NUL.
    const qsizetype keptLength = expected.size();
    for (const qsizetype capacity : { keptLength, keptLength - 1, qsizetype(0) }) {
        if (capacity < 0)
            continue;
        const Outcome outcome = load(capacity, text);
        if (keptLength > capacity)
            FUZZ_CHECK(outcome == Outcome::OverCapacity);
        else
            FUZZ_CHECK(outcome == Outcome::Text && isExpected());
    }
    return 0;
}
