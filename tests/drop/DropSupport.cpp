/*
 * Plays a drag onto the main window by sending Qt's drag events to its native window. The helpers
 * build on one another: dropFiles turns paths into URLs and aims at the field in use, dropAt calls
 * sendDrop and then delivers the calls left queued, and sendDrop alone sends the events and
 * records the outcome.
 */
#include "DropSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

namespace znk::test {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    // Closed by its destructor on return, so the bytes are written out before the caller uses the
    // path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QPoint pointOver(const TForm1 &form, const TControl &control)
{
    return control.Widget()->mapTo(form.Window(), control.Widget()->rect().center());
}

DropOutcome sendDrop(TForm1 &form, QPoint position, const QList<QUrl> &urls, const QString &text,
                     bool dropWhenRefused)
{
    // The events point to this local object, so it must outlive them; sendEvent delivers before it
    // returns. Work queued for later needs its own copy of the data.
    QMimeData mime;
    if (!urls.isEmpty())
        mime.setUrls(urls);
    if (!text.isEmpty())
        mime.setText(text);
    // Null until the form has a native window, so the form must be shown before a drop is sent.
    QWindow *window = form.Window()->windowHandle();
    Q_ASSERT(window);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers modifiers = Qt::ShiftModifier;

    DropOutcome outcome;
    QDragEnterEvent enter(position, actions, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(window, &enter);
    outcome.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(position, actions, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(window, &move);
    outcome.moveAccepted = move.isAccepted();
    // The answer to the move decides, not the one to the enter.
    if (!outcome.moveAccepted && !dropWhenRefused) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return outcome;
    }
    QDropEvent drop(QPointF(position), actions, &mime, Qt::LeftButton, modifiers);
    outcome.proposedAction = drop.proposedAction();
    QCoreApplication::sendEvent(window, &drop);
    outcome.dropAccepted = drop.isAccepted();
    outcome.dropAction = drop.dropAction();
    // Read before any queued call runs, so these two show what the drop event alone did.
    outcome.heldWhenDropReturned = TDropFiles::HeldCount();
    outcome.editTextWhenDropReturned = form.Edit1->Text();
    return outcome;
}

DropOutcome dropAt(TForm1 &form, QPoint position, const QList<QUrl> &urls, const QString &text,
                   bool dropWhenRefused)
{
    const DropOutcome outcome = sendDrop(form, position, urls, text, dropWhenRefused);
    // Delivers just the queued calls addressed to the form's window; other posted events stay in
    // the queue.
    QCoreApplication::sendPostedEvents(form.Window(), QEvent::MetaCall);
    return outcome;
}

DropOutcome dropFiles(TForm1 &form, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    const TControl &field = SingleLineMode == 1 ? static_cast<const TControl &>(*form.Edit1)
                                                : static_cast<const TControl &>(*form.Memo1);
    return dropAt(form, pointOver(form, field), urls);
}

} // namespace znk::test
