#include "Files.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <new>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void cannotOpen(const QString &path)
{
    throw EFOpenError(QStringLiteral("Cannot open file ") + QDir::toNativeSeparators(path));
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
        return QFile::encodeName(path.mid(localhost.size() - 1));
    }
    return QFile::encodeName(path);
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

QByteArray allocate(const QString &path, qint64 size)
{
    try {
        return QByteArray(qsizetype(size), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        cannotOpen(path); // too large to be held
    }
}

// Reads min(size, maxBytes) bytes; with `whole`, a file larger than maxBytes cannot be opened.
TFileStart readStart(const QString &path, qint64 maxBytes, bool whole)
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
    if (whole && start.size > maxBytes)
        cannotOpen(path); // too large to be held
    const qint64 wanted = std::min<qint64>(start.size, std::max<qint64>(0, maxBytes));
    start.bytes = allocate(path, wanted);
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd.get(), start.bytes.data() + got, size_t(wanted - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            cannotOpen(path); // fewer bytes than the size promised, or a read error
        got += n;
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
    if (whole && start.size > maxBytes)
        cannotOpen(path);
    const qint64 wanted = std::min<qint64>(start.size, std::max<qint64>(0, maxBytes));
    start.bytes = allocate(path, wanted);
    if (file.read(start.bytes.data(), wanted) != wanted)
        cannotOpen(path);
    return start;
#endif
}

} // namespace

TFileStart ReadFileStart(const QString &path, qint64 maxBytes)
{
    return readStart(path, maxBytes, false);
}

QByteArray ReadWholeFile(const QString &path, qint64 maxBytes)
{
    return readStart(path, maxBytes, true).bytes;
}
