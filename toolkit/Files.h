// Reading a file whole, as a dropped file is read: opened read-only, without ever blocking.
#pragma once

#include <QByteArray>
#include <QString>

// The start of a file as it was read, and the size the file had when it was opened.
struct TFileStart {
    QByteArray bytes;
    qint64 size { 0 };
};

// Reads the first min(size, maxBytes) bytes of the file at `path`, in one piece. Fails with
// EFOpenError ("Cannot open file <path>") when the path is not an absolute local path naming a
// regular file that can be opened for reading (a folder, a FIFO, a socket or a device file is
// refused before it is opened), or when the file delivers fewer bytes than its size promised.
[[nodiscard]] TFileStart ReadFileStart(const QString &path, qint64 maxBytes);

// Reads the file at `path` in full; a file larger than `maxBytes` cannot be opened.
[[nodiscard]] QByteArray ReadWholeFile(const QString &path, qint64 maxBytes);
