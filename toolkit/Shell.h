// The desktop shell: opening an address with the user's default program for it.
#pragma once

#include <QString>

class TShell final {
public:
    // Hands the address to the desktop's default handler. Where the desktop has none to start
    // (no web browser, no xdg-open), says so in the error box, naming the address; whatever
    // the started program then does is the desktop's. True when a program was started.
    static bool OpenDocument(const QString &address);
};
