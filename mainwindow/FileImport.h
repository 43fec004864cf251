// Loading a dropped file into the memo: the file is read whole, its bytes become text by the
// rules of FileText.h, and the memo takes the text when it differs from what it holds.
#pragma once

#include <QString>

class TMemo;

// Reads and converts the file; fails with EFOpenError when it cannot be read and with
// EInvalidOperation ("Text exceeds memo capacity") when the text before its first NUL would be
// longer than `capacity` characters, before the text is built.
[[nodiscard]] QString LoadFileText(const QString &path, qsizetype capacity);

// Loads the file as the memo's new text. The memo is not redrawn meanwhile and is repainted once
// afterwards; when the text equals the memo's, nothing changes and no change event runs.
void LoadFileIntoMemo(TMemo &memo, const QString &path);
