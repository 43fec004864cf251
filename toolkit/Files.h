// Reading a file whole, as a dropped file is read: opened read-only, without ever blocking.
#pragma once

#include <QByteArray>
#include <QString>

// Reads the file at `path` in full. Fails with EFOpenError ("Cannot open file <path>") when the
// path does not name a regular file that can be opened for reading, when the file delivers
// fewer bytes than its size promised, or when it is larger than `maxBytes`.
[[nodiscard]] QByteArray ReadWholeFile(const QString &path, qint64 maxBytes);
