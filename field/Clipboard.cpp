#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#ifdef ZNK_HAVE_XCB
#include "XSelection.h"
#endif

namespace {

// Qt's own wait for a clipboard owner under X.
constexpr int kOwnerTimeoutMs = 5000;
// More UTF-8 than any field can take (32 Mi UTF-16 units; no character takes more than three
// bytes a unit), so that a text cut here is refused as too long, as the whole would be.
constexpr qsizetype kMaxTextBytes = qsizetype(128) << 20;

bool offersText(const QStringList &formats)
{
    for (const QString &format : formats) {
        if (format == u"text/plain" || format.startsWith(u"text/plain;"))
            return true;
    }
    return false;
}

#ifdef ZNK_HAVE_XCB
bool ownedHere(const QClipboard &clipboard, QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? clipboard.ownsSelection() : clipboard.ownsClipboard();
}
#endif

} // namespace

QString TClipboard::Text(QClipboard::Mode mode)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return {};
#ifdef ZNK_HAVE_XCB
    // Another X client's text is read over a connection of our own, within one wait in all and
    // only in a text type; what this program owns itself Qt has at hand.
    if (QGuiApplication::platformName() == u"xcb" && !ownedHere(*clipboard, mode)) {
        const auto name = mode == QClipboard::Selection ? znk::XSelectionName::Primary : znk::XSelectionName::Clipboard;
        if (const std::optional<znk::XSelectionRead> read = znk::readXSelectionText(name, kOwnerTimeoutMs, kMaxTextBytes))
            return read->text;
    }
#endif
    const QMimeData *data = clipboard->mimeData(mode);
    if (!data || !offersText(data->formats()))
        return {};
    return data->text();
}

void TClipboard::SetText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
