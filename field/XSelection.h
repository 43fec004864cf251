// The text of an X selection that another client owns, read over a connection of this program's
// own rather than through Qt's. Qt asks an owner again for each form of text it might have and
// waits its full timeout for each, and takes whatever bytes come back as text; here the whole
// exchange (what the owner offers, the text in the one form chosen, an incremental transfer) runs
// within one time limit, and only data of a text type is taken.
#pragma once

#include <QString>
#include <optional>

namespace znk {

enum class XSelectionName { Clipboard, Primary };

struct XSelectionRead {
    QString text;        // empty when the owner offers no text, refuses, or does not finish in time
    bool timedOut { false };
};

// Reads the selection's text, waiting at most `timeoutMs` in all and taking at most `maxBytes`
// bytes (what is read up to there, when the owner sends more). nullopt when no X server can be
// reached (the program runs on another platform), so that the caller asks its platform instead.
[[nodiscard]] std::optional<XSelectionRead> readXSelectionText(XSelectionName name, int timeoutMs, qsizetype maxBytes);

} // namespace znk
