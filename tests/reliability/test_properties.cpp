// Properties that hold for any text, checked on a few thousand seeded random cases each (the seed
// is printed; ZNK_SEED repeats a run, ZNK_CASES_SCALE makes it longer): the line-break rule is
// idempotent, a dropped file counts its bytes, a text survives every command that carries it
// around, and the captions always count what the visible field shows.

#include "ReliabilitySupport.h"
#include "ReferenceCounts.h"

#include "FileText.h"
#include "TextEngineRules.h"
#include "TextRules.h"

#include <QFile>
#include <QTemporaryDir>

using namespace znk::test;
using namespace znk::reliability;

namespace {

// The captions a user must see for the visible field, counted apart from the program.
QString captionsProblem(const TForm1 &form)
{
    // The whole caption is compared, wording included, so a change to the label's text has to be
    // made here as well.
    const QString want = QStringLiteral("Število znakov: ") + QString::number(referenceVisibleCount(form));
    if (form.Label1->Caption() != want)
        return QStringLiteral("Label1 reads \"%1\", the visible field holds %2").arg(form.Label1->Caption(), want);
    // Label2 is compared only while the memo is visible; otherwise its caption is not looked at.
    if (form.Memo1->Widget()->isVisible()) {
        const QString lines = linesCaption(referenceLineCount(*form.Memo1));
        if (form.Label2->Caption() != lines)
            return QStringLiteral("Label2 reads \"%1\", the memo shows %2").arg(form.Label2->Caption(), lines);
    }
    return {};
}

// Control characters, separators and surrogate halves are written as codes, so that texts which
// look alike in a failure message can be told apart.
QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x2028 && c.unicode() <= 0x2029) || c.isSurrogate())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

} // namespace

class TestReliabilityProperties final : public QObject {
    Q_OBJECT

private slots:
    void normalisingTwiceChangesNothing();
    void droppedFileCountsItsBytesBeforeNul();
    void textSurvivesSwitchesCopyPasteAndToggles();
    void captionsCountTheVisibleField();
};

// Three things are held for each input: folding the folded bytes gives them back,
// normalizedLength() tells the folded size from the raw bytes, and raw and folded bytes read as
// the same text.
void TestReliabilityProperties::normalisingTwiceChangesNothing()
{
    QRandomGenerator random(seed("normalise"));
    const int n = cases(5000);
    for (int i = 0; i < n; ++i) {
        const QByteArray bytes = randomFileBytes(random, 64);
        const QByteArray once = znk::normalizeLineBreaks(bytes);
        // The failing input is printed as hex, since a raw NUL would end the message early.
        QVERIFY2(znk::normalizeLineBreaks(once) == once, qPrintable(QString::fromLatin1(bytes.toHex())));
        QCOMPARE(znk::normalizedLength(bytes), once.size());
        QCOMPARE(fileBytesToText(once), fileBytesToText(bytes));
    }
    std::printf("normalise: %d cases\n", n);
}

// One form takes all the drops, so each must replace whatever the last one left. The reference
// length comes from the raw bytes and is held against the caption and against Edit1, and Memo1
// must then equal Edit1.
void TestReliabilityProperties::droppedFileCountsItsBytesBeforeNul()
{
    QRandomGenerator random(seed("dropped file"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto form = startMainForm();
    ExceptionBoxRecorder box;
    const int n = cases(2000);
    for (int i = 0; i < n; ++i) {
        if (random.bounded(8) == 0)
            click(*form->Button5); // both modes take drops
        const QByteArray bytes = randomFileBytes(random, 80);
        // Seven names are used in turn: case 7 writes file0.txt again with other bytes, so a drop
        // has to read the file afresh and not go by its path.
        const QString path = dir.filePath(QStringLiteral("file%1.txt").arg(i % 7));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        // Closed before the drop, because QFile buffers its writes and the form could otherwise
        // read a file that is still incomplete.
        file.close();

        QVERIFY(dropFiles(*form, { path }));
        const QString want = charactersCaption(referenceFileLength(bytes));
        QVERIFY2(form->Label1->Caption() == want,
                 qPrintable(QStringLiteral("%1 for bytes %2").arg(form->Label1->Caption(), QString::fromLatin1(bytes.toHex()))));
        QCOMPARE(form->Edit1->Text().size(), referenceFileLength(bytes));
        QCOMPARE(form->Memo1->Text(), form->Edit1->Text());
        QCOMPARE(captionsProblem(*form), QString());
    }
    // The recorder spans the whole loop, so a box raised in any case fails the test here.
    QCOMPARE(box.texts(), QStringList());
    std::printf("dropped file: %d cases\n", n);
}

// The variable expected follows the text through the commands. After the first paste it changes
// only on a switch into the memo; copying, pasting the copy back and the check box must leave the
// text alone.
void TestReliabilityProperties::textSurvivesSwitchesCopyPasteAndToggles()
{
    QRandomGenerator random(seed("survives"));
    auto form = startMainForm();
    ExceptionBoxRecorder box;
    const int n = cases(1500);
    int operations = 0;
    for (int i = 0; i < n; ++i) {
        const QString text = randomText(random, 40);
        // The mode is left over from the case before, as the form is shared, so a case can start
        // in either field.
        const bool inMemo = SingleLineMode != 1;
        // The text arrives as the user would bring it: on the clipboard, pasted over.
        setClipboardText(text);
        click(*form->Button2);
        // Once a text has been in the memo it holds the memo's line breaks from then on.
        // An empty clipboard changes nothing: the field keeps what it held.
        // A paste takes the clipboard's text up to its first NUL.
        const QString pasted = pastedPart(text);
        QString expected = pasted.isEmpty() ? visibleText(*form) : inMemo ? memoFolded(pasted) : pasted;
        QString history = QStringLiteral("paste");
        const int steps = 1 + int(random.bounded(8));
        for (int s = 0; s < steps; ++s) {
            switch (random.bounded(4)) {
            case 0:
                click(*form->Button5);
                history += QStringLiteral(", switch");
                // Read after the click, so it tells the new mode: entering the memo folds the
                // text, while leaving it changes nothing and the CR LF breaks stay.
                if (SingleLineMode != 1)
                    expected = memoFolded(expected);
                break;
            case 1:
                click(*form->Button1);
                history += QStringLiteral(", copy");
                QCOMPARE(clipboardText(), expected);
                break;
            case 2:
                // Pasting a field's own copied text over it must give the same text, so expected
                // is not touched.
                click(*form->Button1);
                click(*form->Button2);
                history += QStringLiteral(", copy+paste");
                break;
            case 3:
                click(*form->CheckBox1);
                history += QStringLiteral(", on top");
                break;
            }
            ++operations;
            const QString seen = visibleText(*form);
            // Compared after each operation, so the last entry in history is the one that changed
            // the text.
            QVERIFY2(seen == expected, qPrintable(QStringLiteral("case %1 [%2]: \"%3\" became \"%4\"")
                                                      .arg(i).arg(history, printable(expected), printable(seen))));
            const QString problem = captionsProblem(*form);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("case %1 [%2]: %3").arg(i).arg(history, problem)));
        }
    }
    QCOMPARE(box.texts(), QStringList());
    std::printf("survives: %d cases, %d operations\n", n, operations);
}

// No expected text is kept here: the captions are counted afresh from what the field holds, so
// keys whose effect depends on the caret can be mixed in freely.
void TestReliabilityProperties::captionsCountTheVisibleField()
{
    QRandomGenerator random(seed("captions"));
    auto form = startMainForm();
    ExceptionBoxRecorder box;
    const int n = cases(1500);
    for (int i = 0; i < n; ++i) {
        // Fetched anew for each case, because a switch in the case before may have made the other
        // field the active one.
        QWidget *field = activeField(*form).Widget();
        QString what;
        switch (random.bounded(7)) {
        case 0:
        case 1: {
            const QString typed = randomTyping(random, 6);
            typeKeys(field, typed);
            what = QStringLiteral("type \"%1\"").arg(typed);
            break;
        }
        case 2:
            QTest::keyClick(field, Qt::Key_Backspace);
            what = QStringLiteral("backspace");
            break;
        case 3:
            // Sent in either mode; nothing is assumed about whether a break is added, only that
            // the captions agree with the result.
            QTest::keyClick(field, Qt::Key_Return);
            what = QStringLiteral("return");
            break;
        case 4: {
            const QString text = randomText(random, 30);
            setClipboardText(text);
            click(*form->Button2);
            what = QStringLiteral("paste over \"%1\"").arg(printable(text));
            break;
        }
        case 5:
            click(*form->Button5);
            what = QStringLiteral("switch");
            break;
        case 6:
            // Brings the field back to empty now and then, so the captions are also checked at
            // that end and later cases grow from nothing again.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            what = QStringLiteral("select all, delete");
            break;
        }
        const QString problem = captionsProblem(*form);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("case %1 (%2): %3").arg(i).arg(what, problem)));
    }
    QCOMPARE(box.texts(), QStringList());
    std::printf("captions: %d cases\n", n);
}

ZNK_TEST_MAIN(TestReliabilityProperties)
#include "test_properties.moc"
