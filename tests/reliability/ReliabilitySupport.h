// What the reliability tests share: a seeded random source that prints its seed, random texts of
// the characters that make trouble, plain reference counts written apart from the program's own
// counting, a real drop through the native window, and the state a user can see.
#pragma once

#include "FormTestSupport.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace znk::reliability {

// The run's seed: ZNK_SEED when set, else a fixed one, so that a run repeats exactly.
// Printed once so that a failure can be replayed.
quint64 seed(const char *what);
// How many cases to run: `base`, scaled by ZNK_CASES_SCALE (a decimal factor) when set.
int cases(int base);

// A text of up to `maxLength` UTF-16 units drawn from letters, blanks, tabs, CR, LF, CR LF,
// Slovenian letters, a character outside the BMP (a surrogate pair), a lone surrogate, NUL and
// the Unicode line and paragraph separators.
QString randomText(QRandomGenerator &random, int maxLength);
// Text a keyboard types: ASCII letters, digits, blanks and Slovenian letters.
QString randomTyping(QRandomGenerator &random, int maxLength);
// Bytes of a file: letters, CR, LF, NUL, high bytes.
QByteArray randomFileBytes(QRandomGenerator &random, int maxLength);

// Types `text` into `field` key by key, as a keyboard would; characters beyond Latin-1 arrive
// as key events that carry their text.
void typeKeys(QWidget *field, const QString &text);

// Code points, a lone surrogate counting one: Qt's UCS-4 conversion, not the program's counter.
qsizetype referenceCount(const QString &text);
// The length of a file's text: bytes before the first NUL, each lone CR or LF counted twice.
qsizetype referenceFileLength(const QByteArray &bytes);
// The memo's way of holding line breaks: CR LF, a lone CR, a lone LF, U+2028 and U+2029 each
// become one CR LF.
QString memoFolded(const QString &text);

// What the visible entry field holds, its line breaks as CR LF.
QString visibleText(const TForm1 &form);
// The visible field's characters, counted afresh from its text: a CR LF counts two.
qsizetype referenceVisibleCount(const TForm1 &form);

// A drag of `urls` entering, moving over and dropped on the window, sent to its native window so
// that Qt routes it as a real drop. True when the window took the drop.
bool dropUrls(TForm1 &form, const QList<QUrl> &urls);
bool dropFiles(TForm1 &form, const QStringList &paths);

// What a paste takes of a clipboard's text: the part before its first NUL.
QString pastedPart(const QString &text);

// The clipboard's text, and a way to set it as another program would.
QString clipboardText();
void setClipboardText(const QString &text);

// Resident memory of this process, in bytes (from /proc/self/statm).
qint64 residentBytes();

// True in a build with AddressSanitizer, where freed memory is held back and RSS says little.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace znk::reliability
