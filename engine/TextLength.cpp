/*
 * Counts surrogate pairs in one walk over the UTF-16 units, which codePointCount takes off the
 * text's size.
 */
#include "TextLength.h"

#include <QChar>

qsizetype surrogatePairCount(QStringView text) noexcept
{
    qsizetype pairs = 0;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && QChar::isLowSurrogate(p[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    return pairs;
}
