#include "Files.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN // FilesWin.cpp has the Windows side
[[noreturn]] void cannotOpen(const QString &path)
{
    QString shown = QDir::toNativeSeparators(path);
    for (QChar &c : shown) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QChar::ReplacementCharacter; // a byte of a name that is not UTF-8
    }
    throw EFOpenError(shown);
}
#endif

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0.
qsizetype utf8SequenceLength(QByteArrayView bytes)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    }
    return length;
}

#ifdef Q_OS_UNIX
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) noexcept
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const noexcept { return m_fd; }
    void reset(int fd) noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QByteArray localBytes(const QString &path, QStringView local)
{
    QByteArray bytes = EncodeLocalPath(local);
    if (bytes.isEmpty())
        cannotOpen(path);
    return bytes;
}

// The local file a path names. A path is local when it starts with one slash; "//host/..." is
// how a file:// address with a host arrives, and only "localhost" is this machine.
QByteArray localNativePath(const QString &path)
{
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        cannotOpen(path);
    if (path.startsWith(u"//") && !path.startsWith(u"///")) {
        static const QString localhost = QStringLiteral("//localhost/");
        if (!path.startsWith(localhost, Qt::CaseInsensitive))
            cannotOpen(path);
        return localBytes(path, path.mid(localhost.size() - 1));
    }
    return localBytes(path, path);
}

// The system takes a path shorter than PATH_MAX in one piece. A longer one is entered a few
// folders at a time: `folder` ends up holding the folder in which `name` is to be opened.
void enterFolders(const QString &path, QByteArray &name, FileDescriptor &folder)
{
    while (name.size() >= PATH_MAX) {
        const qsizetype slash = name.lastIndexOf('/', PATH_MAX - 1);
        if (slash <= 0)
            cannotOpen(path);
        const QByteArray part = name.left(slash);
        const int next = ::openat(folder.get() < 0 ? AT_FDCWD : folder.get(), part.constData(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            cannotOpen(path);
        folder.reset(next);
        name = name.mid(slash + 1);
    }
}
#endif

} // namespace

#ifndef Q_OS_WIN
TFileStart ReadFileStart(const QString &path, qint64 maxBytes)
{
    if (path.isEmpty())
        cannotOpen(path);
#ifdef Q_OS_UNIX
    QByteArray name = localNativePath(path);
    FileDescriptor folder(-1);
    enterFolders(path, name, folder);
    const int at = folder.get() < 0 ? AT_FDCWD : folder.get();
    // Only regular files are read. The type is checked before the open, because opening a
    // device can have effects of its own, and again on the open file, which is the one read.
    struct stat info = {};
    if (::fstatat(at, name.constData(), &info, 0) != 0 || !S_ISREG(info.st_mode))
        cannotOpen(path);
    // Non-blocking, so that a file replaced by a FIFO meanwhile never holds the window up.
    FileDescriptor fd(::openat(at, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        cannotOpen(path);
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        cannotOpen(path);
    TFileStart start;
    start.size = info.st_size;
    const qint64 wanted = std::min<qint64>(start.size, std::max<qint64>(0, maxBytes));
    start.bytes = QByteArray(qsizetype(wanted), Qt::Uninitialized);
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd.get(), start.bytes.data() + got, size_t(wanted - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            cannotOpen(path); // fewer bytes than the size promised, or a read error
        got += n;
    }
    if (wanted == start.size) {
        // The whole file was wanted: it must end where its size says. A file that delivers more
        // (those in /proc report a size of 0) has no size to be trusted.
        char extra = 0;
        ssize_t n = 0;
        do
            n = ::read(fd.get(), &extra, 1);
        while (n < 0 && errno == EINTR);
        if (n != 0)
            cannotOpen(path);
    }
    return start;
#else
    QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        cannotOpen(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path);
    TFileStart start;
    start.size = file.size();
    const qint64 wanted = std::min<qint64>(start.size, std::max<qint64>(0, maxBytes));
    start.bytes = QByteArray(qsizetype(wanted), Qt::Uninitialized);
    if (file.read(start.bytes.data(), wanted) != wanted)
        cannotOpen(path);
    char extra = 0;
    if (wanted == start.size && file.read(&extra, 1) != 0)
        cannotOpen(path); // more than the size promised
    return start;
#endif
}
#endif


QString DecodeLocalPath(QByteArrayView native)
{
    QString path;
    path.reserve(native.size());
    while (!native.isEmpty()) {
        const qsizetype length = utf8SequenceLength(native);
        if (length == 0) {
            path.append(QChar(char16_t(0xDC00 + static_cast<unsigned char>(native[0]))));
            native = native.sliced(1);
        } else {
            path.append(QString::fromUtf8(native.first(length)));
            native = native.sliced(length);
        }
    }
    return path;
}

QByteArray EncodeLocalPath(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            bytes.append(path.sliced(i, 2).toUtf8());
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            bytes.append(char(c - 0xDC00));
        } else if (QChar::isSurrogate(c)) {
            return {};
        } else {
            bytes.append(QString(QChar(c)).toUtf8());
        }
    }
    return bytes;
}

#ifndef Q_OS_WIN
QString DroppedPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.toString();
    const QString host = url.host();
    const QString path = DecodeLocalPath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return host.isEmpty() ? path : QStringLiteral("//") + host + path;
}
#endif
