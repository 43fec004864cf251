#include "Files.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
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

private:
    int m_fd;
};
#endif

} // namespace

QByteArray ReadWholeFile(const QString &path, qint64 maxBytes)
{
    // Only an absolute local path is a file; anything else (a web address among the dropped
    // items, say) is a file that cannot be opened.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0')))
        cannotOpen(path);
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a FIFO or a device never holds the window up; only regular files
    // are read.
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        cannotOpen(path);
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        cannotOpen(path);
    const qint64 size = info.st_size;
    if (size < 0 || size > maxBytes)
        cannotOpen(path);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            cannotOpen(path); // fewer bytes than the size promised
        got += n;
    }
    return bytes;
#else
    QFileInfo info(path);
    if (!info.isFile())
        cannotOpen(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path);
    const qint64 size = file.size();
    if (size > maxBytes)
        cannotOpen(path);
    QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        cannotOpen(path);
    return bytes;
#endif
}
