// Reading the start of a dropped file on Windows: opened read-only through the wide (UTF-16)
// calls, sharing it with readers only, and never a device or a pipe.
#include "Files.h"

#include "Exceptions.h"

#include <QDir>
#include <QUrl>
#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

[[noreturn]] void cannotOpen(const QString &path) { throw EFOpenError(QDir::toNativeSeparators(path)); }

class FileHandle final {
public:
    explicit FileHandle(HANDLE handle) noexcept
        : m_handle(handle)
    {
    }
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    [[nodiscard]] HANDLE get() const noexcept { return m_handle; }

private:
    HANDLE m_handle;
};

// The names the system takes for a device in any folder and with any extension ("C:\a\nul.txt"
// is the null device), as it compares them: before the first dot, trailing spaces ignored.
bool namesDevice(QStringView part)
{
    QStringView base = part.left(part.indexOf(u'.') < 0 ? part.size() : part.indexOf(u'.'));
    while (!base.isEmpty() && base.back() == u' ')
        base.chop(1);
    static const QStringList fixed = { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                       QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$") };
    for (const QString &name : fixed) {
        if (base.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (base.size() == 4 && (base.startsWith(u"COM", Qt::CaseInsensitive) || base.startsWith(u"LPT", Qt::CaseInsensitive))) {
        const char16_t digit = base[3].unicode();
        return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
    }
    return false;
}

bool isDriveLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The path to hand to CreateFileW: "\\?\C:\..." or "\\?\UNC\server\share\...", which the system
// takes as it stands and at any length. Anything else a drop could name is refused: a relative
// or drive-relative path, a device or pipe in the "\\.\" or "\\?\" namespaces, a device name.
std::wstring fileNamespacePath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        cannotOpen(path);
    QString native = QDir::fromNativeSeparators(path);
    QString prefix;
    if (native.startsWith(u"//?/") || native.startsWith(u"//./")) {
        // Only a file system path already in the file namespace is taken as it is.
        const QString rest = native.mid(4);
        if (native.startsWith(u"//?/") && rest.size() >= 3 && isDriveLetter(rest[0]) && rest[1] == u':' && rest[2] == u'/')
            native = rest;
        else if (native.startsWith(u"//?/") && rest.startsWith(u"UNC/", Qt::CaseInsensitive))
            native = QStringLiteral("//") + rest.mid(4);
        else
            cannotOpen(path);
    }
    if (native.size() >= 3 && isDriveLetter(native[0]) && native[1] == u':' && native[2] == u'/') {
        prefix = QStringLiteral("\\\\?\\");
    } else if (native.startsWith(u"//") && native.size() > 2 && native[2] != u'/') {
        prefix = QStringLiteral("\\\\?\\UNC\\");
        native = native.mid(2);
    } else {
        cannotOpen(path);
    }
    // The file namespace does not resolve "." and "..": resolve them here, within the root.
    QStringList parts = native.split(u'/', Qt::SkipEmptyParts);
    QStringList kept;
    const qsizetype root = prefix.endsWith(u"UNC\\") ? 2 : 1; // server and share, or the drive
    for (const QString &part : parts) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (kept.size() > root)
                kept.removeLast();
            continue;
        }
        if (kept.size() >= root && namesDevice(part))
            cannotOpen(path);
        kept << part;
    }
    if (kept.size() <= root)
        cannotOpen(path); // a drive or a share, no file
    return (prefix + kept.join(u'\\')).toStdWString();
}

} // namespace

TFileStart ReadFileStart(const QString &path, qint64 maxBytes)
{
    const std::wstring name = fileNamespacePath(path);
    // Checked before the open, because opening a device can have effects of its own, and again
    // on the open handle, which is the one read.
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes)
        || (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        cannotOpen(path);
    // Others may go on reading it, none may write it while it is read: a file that another
    // program holds open for writing is not opened at all.
    FileHandle file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        cannotOpen(path);
    BY_HANDLE_FILE_INFORMATION info = {};
    LARGE_INTEGER size = {};
    if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || !::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0)
        cannotOpen(path);
    TFileStart start;
    start.size = size.QuadPart;
    const qint64 wanted = std::min<qint64>(start.size, std::max<qint64>(0, maxBytes));
    start.bytes = QByteArray(qsizetype(wanted), Qt::Uninitialized);
    qint64 got = 0;
    while (got < wanted) {
        DWORD n = 0;
        const DWORD ask = DWORD(std::min<qint64>(wanted - got, 1 << 30));
        if (!::ReadFile(file.get(), start.bytes.data() + got, ask, &n, nullptr) || n == 0)
            cannotOpen(path); // fewer bytes than the size promised, or a read error
        got += n;
    }
    if (wanted == start.size) {
        char extra = 0;
        DWORD n = 0;
        if (!::ReadFile(file.get(), &extra, 1, &n, nullptr) || n != 0)
            cannotOpen(path); // more than the size promised
    }
    return start;
}

QString DroppedPath(const QUrl &url)
{
    // Windows names are UTF-16, and Qt hands them over as they are.
    if (!url.isLocalFile())
        return url.toString();
    return QDir::toNativeSeparators(url.toLocalFile());
}
