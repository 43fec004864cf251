#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

namespace {

bool offersText(const QStringList &formats)
{
    for (const QString &format : formats) {
        if (format == u"text/plain" || format.startsWith(u"text/plain;"))
            return true;
    }
    return false;
}

} // namespace

QString TClipboard::Text(QClipboard::Mode mode)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData(mode) : nullptr;
    if (!data)
        return {};
    // Under X, formats() is the one request for what the owner offers; an owner that did not
    // answer it leaves the list empty, and nothing more is asked.
    if (!offersText(data->formats()))
        return {};
    return data->text();
}

void TClipboard::SetText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
