// The system clipboard, as the entry fields' copy and paste reach it. Asked as few times as can
// be: under X a request to a clipboard owner that does not answer costs Qt's 5 s timeout, and
// QMimeData::text() asks for the text once in each form the owner offers (UTF-8 text/plain, then
// plain text/plain), waiting the full timeout for each; so another client's text is read over a
// connection of our own (XSelection.h), which waits once in all and takes only text.
#pragma once

#include <QClipboard>
#include <QString>

class TClipboard final {
public:
    // The clipboard's (or the primary selection's) text: one request for what it offers, then,
    // only when it offers text, one for the text in one form. Empty when it holds no text, when
    // it is empty, when its owner does not answer or sends what is not text; then at most one
    // timeout (5 s) has passed.
    [[nodiscard]] static QString Text(QClipboard::Mode mode = QClipboard::Clipboard);
    // Puts the text on the clipboard; this program owns it then.
    static void SetText(const QString &text);
};
