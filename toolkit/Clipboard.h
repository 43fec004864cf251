// The system clipboard, as the entry fields' copy and paste reach it. Asked as few times as can
// be: under X a request to a clipboard owner that does not answer costs Qt's 5 s timeout, and
// QClipboard::text() makes up to three such requests in a row (what the owner offers, asked
// again when the answer was empty, then the text).
#pragma once

#include <QClipboard>
#include <QString>

class TClipboard final {
public:
    // The clipboard's (or the primary selection's) text: one request for what it offers, then,
    // only when it offers text, one for the text. Empty when it holds no text, when it is empty,
    // or when its owner does not answer; then at most one timeout has passed.
    [[nodiscard]] static QString Text(QClipboard::Mode mode = QClipboard::Clipboard);
    // Puts the text on the clipboard; this program owns it then.
    static void SetText(const QString &text);
};
