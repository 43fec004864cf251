// The bytes of a dropped file as the fields receive them: the line-break rule, the Windows-1250
// table and the cut at the first NUL, on any bytes.

#include "FileText.h"
#include "FuzzCheck.h"
#include "TextEngineRules.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// The table read backwards: every byte has its own character, so each one maps back.
const std::array<int, 0x10000> &byteOfCharacter()
{
    static const std::array<int, 0x10000> table = [] {
        std::array<int, 0x10000> t;
        t.fill(-1);
        for (int b = 0; b < 256; ++b) {
            const char16_t c = cp1250ToUnicode(static_cast<unsigned char>(b));
            FUZZ_CHECK(t[c] == -1); // no two bytes share a character
            t[c] = b;
        }
        return t;
    }();
    return table;
}

QByteArray withoutBreaks(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c != '\r' && c != '\n')
            out.append(c);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray normalized = znk::normalizeLineBreaks(input);

    // Every CR is followed by LF and every LF follows a CR: no lone break is left.
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        if (normalized[i] == '\r')
            FUZZ_CHECK(i + 1 < normalized.size() && normalized[i + 1] == '\n');
        if (normalized[i] == '\n')
            FUZZ_CHECK(i > 0 && normalized[i - 1] == '\r');
    }
    // Normalising twice is normalising once; the length is known without building the text.
    FUZZ_CHECK(znk::normalizeLineBreaks(normalized) == normalized);
    FUZZ_CHECK(znk::normalizedLength(input) == normalized.size());
    FUZZ_CHECK(znk::normalizedLength(normalized) == normalized.size());

    // Only line breaks change: every other byte stays, in order, and each CR, and each LF that
    // no CR comes before, becomes exactly one CR LF.
    FUZZ_CHECK(withoutBreaks(input) == withoutBreaks(normalized));
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input[i] == '\r' || (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')))
            ++breaks;
    }
    FUZZ_CHECK(normalized.count("\r\n") == breaks);

    // One character per byte, each the table's, NUL bytes included.
    const QString text = fileBytesToText(input);
    FUZZ_CHECK(text.size() == normalized.size());
    FUZZ_CHECK(text == decodeCp1250(normalized));
    const auto &back = byteOfCharacter();
    for (qsizetype i = 0; i < text.size(); ++i)
        FUZZ_CHECK(back[text.at(i).unicode()] == static_cast<unsigned char>(normalized[i]));

    // What a field keeps, the text before the first NUL, is as long as the normalised bytes
    // before the file's first NUL.
    const qsizetype nulInBytes = input.indexOf('\0');
    const QByteArrayView beforeNul = nulInBytes < 0 ? input : input.first(nulInBytes);
    const qsizetype nulInText = text.indexOf(QChar(u'\0'));
    const qsizetype kept = nulInText < 0 ? text.size() : nulInText;
    FUZZ_CHECK(kept == znk::normalizedLength(beforeNul));
    FUZZ_CHECK(text.left(kept) == fileBytesToText(beforeNul));
    return 0;
}
