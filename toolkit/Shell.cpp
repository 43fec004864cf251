/*
 * Hands an address, parsed strictly, to the desktop to open; a failure goes to the error box when
 * there is an application.
 */
#include "Shell.h"

#include "Application.h"
#include "Exceptions.h"

#include <QDesktopServices>
#include <QUrl>
#include <exception>

bool TShell::OpenDocument(const QString &address)
{
    if (QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        return true;
    if (TApplication *application = Application())
        application->ShowFailure(std::make_exception_ptr(EShellOpenError(address)));
    return false;
}
