// Reading the start of a file, as a dropped file is read: opened read-only, without ever blocking.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QUrl;

// The start of a file as it was read, and the size the file had when it was opened.
struct TFileStart {
    QByteArray bytes;
    qint64 size { 0 };
};

// Reads the first min(size, maxBytes) bytes of the file at `path`, in one piece. Fails with
// EFOpenError ("Cannot open file <path>") when the path is not an absolute local path naming a
// regular file that can be opened for reading (a folder, a FIFO, a socket or a device file is
// refused before it is opened), or when the file delivers fewer bytes than its size promised
// or, when all of it was wanted, more. Fails with std::bad_alloc when there is no memory
// for the bytes.
[[nodiscard]] TFileStart ReadFileStart(const QString &path, qint64 maxBytes);

// A local path holds bytes, which need not be UTF-8. These keep every byte: a byte that is not
// part of valid UTF-8 stands in the text as the lone surrogate U+DC80..U+DCFF of its value, and
// turns back into itself when the path is opened. Valid UTF-8 reads and writes as usual.
[[nodiscard]] QString DecodeLocalPath(QByteArrayView native);
// The bytes of a path; empty when the text holds a surrogate that stands for no byte.
[[nodiscard]] QByteArray EncodeLocalPath(QStringView path);

// What a dropped address names: for a file:// address its path with every byte kept
// ("//host/path" when it names a host), otherwise the address itself, which no file has.
[[nodiscard]] QString DroppedPath(const QUrl &url);
