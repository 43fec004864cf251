// Loading a dropped file into the memo: the file is read whole, its bytes become text by the
// rules of FileText.h, and the memo takes the text when it differs from what it holds.
#pragma once

#include <QString>
#include <optional>

#include "FileText.h"
#include "TextMemory.h"
#include "TextStore.h"

class TCustomEdit;
class TMemo;

// Reads and converts the file. Fails with EFOpenError when it cannot be read and with
// EInvalidOperation ("Text exceeds memo capacity") when the text before its first NUL would be
// longer than `capacity` characters; no more than capacity + 1 bytes are ever read or held, so a
// file of any size is safe. The text is what comes before the first NUL; what comes after it is
// not read into the text.
struct TLoadedText {
    znk::TextStore text;
    bool endedAtNul { false }; // the file had a NUL, so its text never equals a field's
    znk::TextShape shape;      // counted while the text was decoded, for the memory check (no
                               // surrogate pairs counted)
};
[[nodiscard]] TLoadedText LoadFileText(const QString &path, qsizetype capacity);

// decodeFileText (FileText.h) into a store: the file's length as text counted first, so that a
// text over `capacity` characters is refused before anything is built (`units` is then its
// length, and `store` is left empty); a large one decoded in ranges of about `rangeBytes` at
// once, each on the next of `threads` threads free (0: workThreads(), Workers.h), its leaves
// joined in order. The store holds the same text whichever way.
struct TDecodeTuning {
    int threads { 0 };
    qsizetype rangeBytes { qsizetype(1) << 20 };
};
// How LoadFileText decodes (the default unless set), for tests that drop files in ranges.
void SetFileDecodeTuning(const TDecodeTuning &tuning);
[[nodiscard]] TDecodeTuning FileDecodeTuning();
[[nodiscard]] TDecodedText DecodeFileIntoStore(QByteArrayView bytes, qsizetype capacity, znk::TextStore::Builder &store,
                                               const TDecodeTuning &tuning = {});

// Loads the file as the memo's new text. The memo is not redrawn meanwhile and is repainted once
// afterwards; when the text equals the memo's, nothing changes and no change event runs. The text
// goes on to `next` afterwards (handed this shape, it asks for no memory of its own): without the
// memory for both, the load fails with std::bad_alloc before the memo changes. Gives the shape of the memo's new text, counted once (for `next`),
// or nothing when the memo did not change.
[[nodiscard]] std::optional<znk::TextShape> LoadFileIntoMemo(TMemo &memo, const QString &path, const TCustomEdit &next);
