/*
 * Gives the reliability tests repeatable random input, expected values to compare with, and ways
 * to act on the window and read it back. The generators draw solely from the QRandomGenerator
 * passed in, so the same seed and the same order of calls bring the same data again. The reference
 * functions work on plain text and bytes, while visibleText and the drops go through
 * znk::test::activeField and so depend on which field is active.
 */
#include "ReliabilitySupport.h"

#include "ReferenceCounts.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>
#include <cstdio>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace znk::reliability {

quint64 seed(const char *what)
{
    bool ok = false;
    quint64 value = qEnvironmentVariable("ZNK_SEED").toULongLong(&ok);
    // An unset or unreadable ZNK_SEED ends up here, so a mistyped one runs the fixed seed; the
    // line printed tells which was used.
    if (!ok)
        value = 20240611;
    std::printf("%s: seed %llu (set ZNK_SEED to repeat or vary)\n", what, static_cast<unsigned long long>(value));
    // Flushed at once, so that the seed is out even if the test crashes later.
    std::fflush(stdout);
    return value;
}

int cases(int base)
{
    bool ok = false;
    const double scale = qEnvironmentVariable("ZNK_CASES_SCALE").toDouble(&ok);
    // The product is cut to a whole number but stays at least 1: base 10 at 0.25 runs 2 cases, at
    // 0.01 it runs 1.
    return ok && scale > 0 ? std::max(1, int(base * scale)) : base;
}

QString randomText(QRandomGenerator &random, int maxLength)
{
    // Neighbouring pieces can join: D800 followed by DC01 is a valid pair, and a CR followed by an
    // LF is one break.
    static const QString pieces[] = {
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("7"), QStringLiteral(" "),
        QStringLiteral("word "), QStringLiteral("\t"), QStringLiteral("\r"), QStringLiteral("\n"),
        QStringLiteral("\r\n"), QStringLiteral("\n\r"), QString::fromUtf8("č"), QString::fromUtf8("Š"),
        QString::fromUtf8("ž"), QString::fromUtf8("😀"), QString(QChar(char16_t(0xD800))),
        QString(QChar(char16_t(0xDC01))), QString(QChar(u'\0')), QString(QChar(char16_t(0x2028))),
        QString(QChar(char16_t(0x2029))), QString::fromUtf8("€"), QStringLiteral("."),
    };
    const int wanted = int(random.bounded(maxLength + 1));
    QString text;
    while (text.size() < wanted) {
        // Mostly letters and blanks, so that words wrap; the rest now and then.
        const quint32 pick = random.bounded(100);
        // The letters and blanks must stay the first six pieces, as pick % 6 reaches just those:
        // 17 gives index 5, "word ".
        text += pick < 60 ? pieces[pick % 6] : pieces[random.bounded(int(std::size(pieces)))];
    }
    return text;
}

QString randomTyping(QRandomGenerator &random, int maxLength)
{
    static const QString alphabet = QString::fromUtf8("abcdefghijklmnopqrstuvwxyzABCXYZ0123456789  .,čšžČŠŽ");
    const int length = int(random.bounded(maxLength + 1));
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(random.bounded(int(alphabet.size())));
    return text;
}

QByteArray randomFileBytes(QRandomGenerator &random, int maxLength)
{
    static const char pieces[] = { 'a', 'b', ' ', 'x', '\r', '\n', '\r', '\n', '\0',
                                   char(0xE8), char(0x9A), char(0x9E), char(0x81), char(0xFF), char(0x80) };
    const int length = int(random.bounded(maxLength + 1));
    QByteArray bytes;
    for (int i = 0; i < length; ++i) {
        const quint32 pick = random.bounded(100);
        // NUL only now and then, so that most files have text after the line breaks.
        char c = pieces[pick % std::size(pieces)];
        // Seven of the hundred picks land on NUL (8, 23 and so on to 98), and three in four of
        // those turn into 'n'.
        if (c == '\0' && random.bounded(4) != 0)
            c = 'n';
        bytes += c;
    }
    return bytes;
}

void typeKeys(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        // The loop goes by UTF-16 unit, so a surrogate pair would arrive as two key events.
        if (c.unicode() < 0x80)
            QTest::keyClick(field, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

qsizetype referenceCount(const QString &text) { return znk::test::referenceCharacters(text); }

qsizetype referenceFileLength(const QByteArray &bytes)
{
    // Cut first, so that breaks after the NUL do not count. "a\rb\r\nc\nd" has 8 bytes, 2 CR, 2 LF
    // and 1 pair: 8 + 2 + 2 - 2 = 10.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray kept = nul < 0 ? bytes : bytes.left(nul);
    // A lone CR or LF grows by one; a CR LF pair stays two.
    return kept.size() + kept.count('\r') + kept.count('\n') - 2 * kept.count("\r\n");
}

QString memoFolded(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The pair is tested before the single characters, or CR LF would become two breaks. LF CR
        // is no pair and does become two.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            out += QStringLiteral("\r\n");
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString visibleText(const TForm1 &form) { return znk::test::activeField(form).Text(); }

qsizetype referenceVisibleCount(const TForm1 &form) { return referenceCount(visibleText(form)); }

bool dropUrls(TForm1 &form, const QList<QUrl> &urls)
{
    QWindow *window = form.Window()->windowHandle();
    const QPoint at = znk::test::activeField(form).Widget()->geometry().center();
    // The events hold just a pointer to this, so it must outlive all three.
    QMimeData mime;
    mime.setUrls(urls);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // Qt finds the target widget on enter and move; a drop without them would reach none.
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // Run here, so that callers can check fields and messages as soon as this returns.
    QCoreApplication::sendPostedEvents(form.Window(), QEvent::MetaCall); // the window's handler
    // Accepted means the window took the drop, not that the file loaded: a refused file still
    // gives true.
    return drop.isAccepted();
}

bool dropFiles(TForm1 &form, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return dropUrls(form, urls);
}

// Without a NUL indexOf gives -1, and left(-1) returns the whole text.
QString pastedPart(const QString &text) { return text.left(text.indexOf(QChar(u'\0'))); }

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

void setClipboardText(const QString &text) { QGuiApplication::clipboard()->setText(text); }

// Returns -1 when no figure can be had, so check for it before taking differences.
qint64 residentBytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return qint64(counters.WorkingSetSize);
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field is the resident set in pages: 2500 pages of 4096 bytes make 10240000.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
#endif
}

} // namespace znk::reliability
