// Dropping onto the main window as the window system does: a drag enters, moves and drops,
// each event sent to the native window so that Qt routes it to the widget under the position;
// then the event loop delivers what the window left for after the drop.
#pragma once

#include "Unit1.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QUrl>

namespace znk::test {

struct DropOutcome {
    bool enterAccepted { false };
    bool moveAccepted { false };
    bool dropAccepted { false };
    Qt::DropAction proposedAction { Qt::IgnoreAction };
    Qt::DropAction dropAction { Qt::IgnoreAction };
    // As the drop event returned, that is as the drop was finished towards the source: how many
    // drops were still held, and what the one-line field held.
    int heldWhenDropReturned { 0 };
    QString editTextWhenDropReturned;
};

// Writes a fixture file of `bytes` (the test stops when it cannot) and returns its path.
QString writeFile(const QString &path, const QByteArray &bytes);

// The middle of a control, in the window's coordinates.
QPoint pointOver(const TForm1 &form, const TControl &control);

// A drag of `urls` (and `text`, when given) from a source that offers copy and move and, the
// Shift key held, proposes a move. Enter, move and drop at `position`; when the drag is not
// accepted the drop is still sent, as a careless window system might, unless `dropWhenRefused`
// is false, in which case the drag leaves instead.
DropOutcome dropAt(TForm1 &form, QPoint position, const QList<QUrl> &urls, const QString &text = {},
                   bool dropWhenRefused = true);

// The same drag and drop events only: what the window leaves for after the drop stays queued.
DropOutcome sendDrop(TForm1 &form, QPoint position, const QList<QUrl> &urls, const QString &text = {},
                     bool dropWhenRefused = true);

// Local files dropped over the active entry field.
DropOutcome dropFiles(TForm1 &form, const QStringList &paths);

} // namespace znk::test
