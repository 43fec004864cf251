// Runs one operation on the main window (a drop, a paste or a mode switch) again and again under
// a limit on the address space that grows each time, from far too little to enough, and prints
// what the window showed after each try. test_bad_input runs it as a child process.
//
//   oom_probe drop|paste|ctrl-v|switch one-line|multi-line FILE
//   oom_probe drop|paste|ctrl-v|switch one-line|multi-line FILE MARGIN_MB
//
// FILE holds the text the operation brings in: the file dropped, the clipboard's text (for the
// paste button, or Ctrl+V over the whole text of the visible field), or the
// text the field switched from holds. With MARGIN_MB the operation is tried once, with that many
// MiB of address space beyond what the process uses just before, and shown under the same limit
// (the painting of what it brought in needs its memory too); the line printed then tells how it
// went and the resident memory afterwards.

#include "ReliabilitySupport.h"

#include "Dispatch.h"
#include "Form.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace znk::test;
using namespace znk::reliability;

namespace {

// A figure of /proc/self/status in bytes ("VmSize", "VmRSS").
qint64 statusBytes(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

qint64 addressSpace() { return statusBytes("VmSize"); }

bool limitAddressSpace(rlim_t bytes)
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

struct State {
    QString edit;
    QString memo;
    QString label1;
    QString label2;
    std::uint8_t mode;
    bool operator==(const State &) const = default;
};

// What a click on the button runs, run as the toolkit runs it. Not a real click: the button
// repaints itself on the press there and then, and under a tight limit Qt's painting waits for
// helper threads that cannot start, for ever.
void press(TButton &button)
{
    RunHandler([&button] { button.OnClick(&button); });
}

// Ctrl+V in the visible field, over its whole text, as a user replaces it.
void pasteByKeys(TForm1 &form)
{
    TCustomEdit &field = activeField(form);
    field.SelectAll();
    QTest::keyClick(field.Widget(), Qt::Key_V, Qt::ControlModifier);
}

State stateOf(const TForm1 &form)
{
    return { form.Edit1->Text(), form.Memo1->Text(), form.Label1->Caption(), form.Label2->Caption(), SingleLineMode };
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Znakovnik"));
    if (argc != 4 && argc != 5)
        return 2;
    const QByteArray operation = argv[1];
    const bool multiLine = QByteArray(argv[2]) == "multi-line";
    const QString file = QFile::decodeName(argv[3]);
    QStringList boxes;
    TApplication::SetExceptionBox([&boxes](const QString &, const QString &text) { boxes << text; });

    auto form = startMainForm();
    if (multiLine)
        click(*form->Button5);
    const QString earlier = file + QStringLiteral(".earlier");
    QFile small(earlier);
    if (!small.open(QIODevice::WriteOnly) || small.write("earlier\nfile") < 0)
        return 3;
    small.close();
    dropFiles(*form, { earlier });
    typeText(activeField(*form).Widget(), QStringLiteral(" typed"));
    QFile big(file);
    if (!big.open(QIODevice::ReadOnly))
        return 3;
    QByteArray expected = big.readAll();
    QString text = QString::fromLatin1(expected);
    big.close();
    const bool keys = operation == "ctrl-v"; // the field's own paste, by its key
    if (operation == "paste" || keys) {
        setClipboardText(text);
    } else if (operation == "switch") {
        activeField(*form).SetText(text); // the text the switch carries across
    }
    text.clear();
    QTest::qWait(20);

    // The operation tried: a drop of the file, Prilepi, Ctrl+V in the field, or the mode switch.
    const auto operate = [&] {
        if (operation == "drop")
            dropFiles(*form, { file });
        else if (operation == "paste")
            press(*form->Button2);
        else if (keys)
            pasteByKeys(*form);
        else
            press(*form->Button5);
    };

    if (argc == 5) {
        // One try. The window has painted and its helper threads run, and the probe holds no
        // copy of the text, so that what the limit leaves over is the operation's.
        expected = QByteArray();
        QTest::qWait(200);
        const State before = stateOf(*form);
        const qint64 residentBefore = statusBytes("VmRSS") >> 20;
        const qint64 margin = QByteArray(argv[4]).toLongLong() << 20;
        if (!limitAddressSpace(rlim_t(addressSpace() + margin)))
            return 4;
        operate();
        form->Window()->repaint();
        // The one-line field measures its line only as far as it shows it: taken to the line's
        // end, as a user reading on takes it, it measures all of it, within the same limit.
        if (&activeField(*form) == form->Edit1.get())
            QTest::keyClick(form->Edit1->Widget(), Qt::Key_End);
        const qint64 resident = statusBytes("VmRSS") >> 20;
        limitAddressSpace(RLIM_INFINITY);
        QTest::qWait(10);
        const State after = stateOf(*form);
        if (boxes.isEmpty()) {
            big.open(QIODevice::ReadOnly);
            const QString kept = QString::fromLatin1(big.readAll()).replace(u'\n', QStringLiteral("\r\n"));
            const bool complete = operation != "drop" || (after.edit == kept && after.memo == kept);
            std::printf("done at +%lld MB: %s; resident %lld MB, %lld MB before\n", static_cast<long long>(margin >> 20),
                        complete ? "complete" : "INCOMPLETE", static_cast<long long>(resident),
                        static_cast<long long>(residentBefore));
        } else {
            std::printf("%s at +%lld MB: %s\n", after == before ? "unchanged" : "CHANGED",
                        static_cast<long long>(margin >> 20), qPrintable(boxes.join(u" | ")));
        }
        std::fflush(stdout);
        std::_Exit(0); // a 30 MB text is not taken apart again for nothing
    }

    const State before = stateOf(*form);
    const qint64 base = addressSpace();
    int failures = 0;
    bool done = false;
    // From no room at all (then a quarter of a MiB) to far more than the operation needs, a
    // quarter more each time.
    for (qint64 margin = 0; margin <= qint64(1) << 30 && !done; margin = std::max<qint64>(margin * 5 / 4, 1 << 18)) {
        boxes.clear();
        if (!limitAddressSpace(rlim_t(base + margin)))
            return 4;
        operate();
        // Painting waits for helper threads of Qt's, which cannot start under a tight limit
        // (the wait never ends): the limit holds for the operation, not for what it repaints.
        limitAddressSpace(RLIM_INFINITY);
        QTest::qWait(10);
        const State after = stateOf(*form);
        if (boxes.isEmpty()) {
            done = true;
            // What the operation was to bring about, whole.
            const QString kept = QString::fromLatin1(expected).replace(u'\n', QStringLiteral("\r\n"));
            bool complete = false;
            if (operation == "drop")
                complete = after.edit == kept && after.memo == kept;
            else if (operation == "paste" || keys)
                complete = (multiLine ? after.memo == kept && after.edit == before.edit
                                      : after.edit == QString::fromLatin1(expected) && after.memo == before.memo);
            else
                complete = after.mode != before.mode && (multiLine ? after.edit == before.memo : after.memo == kept);
            std::printf("done at +%.2f MB: %s\n", double(margin) / (1 << 20), complete ? "complete" : "INCOMPLETE");
        } else {
            ++failures;
            std::printf("%s at +%.2f MB: %s\n", after == before ? "unchanged" : "CHANGED", double(margin) / (1 << 20),
                        qPrintable(boxes.join(u" | ")));
        }
    }
    // The window goes on: a small drop loads.
    boxes.clear();
    dropFiles(*form, { earlier });
    std::printf("afterwards: %s, boxes %lld, failures %d\n",
                form->Edit1->Text() == QStringLiteral("earlier\r\nfile") ? "loads" : "does not load",
                static_cast<long long>(boxes.size()), failures);
    std::fflush(stdout);
    return 0;
}
