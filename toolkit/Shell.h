// The desktop shell: opening an address with the user's default program for it.
#pragma once

#include <QString>

class TShell final {
public:
    // Hands the address to the desktop's default handler; the outcome is the desktop's.
    static bool OpenDocument(const QString &address);
};
