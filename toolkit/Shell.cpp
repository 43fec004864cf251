#include "Shell.h"

#include <QDesktopServices>
#include <QUrl>

bool TShell::OpenDocument(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
