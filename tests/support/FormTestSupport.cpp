/*
 * Starts the real main window for a test, records error boxes in place of showing them, and sends
 * clicks and keys to widgets. The mode is global: startMainForm resets it and activeField reads it
 * at each call, so a reference kept across a mode switch still names the earlier field.
 */
#include "FormTestSupport.h"

#include <QWidget>

namespace znk::test {

std::unique_ptr<TForm1> startMainForm(bool show)
{
    // Globals outlive a window, so values from an earlier test would otherwise carry over.
    SingleLineMode = 0;
    WebPageUrl.clear();
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    if (form->OnCreate)
        form->OnCreate(nullptr);
    if (show) {
        form->Show();
        form->Window()->activateWindow();
        if (!QTest::qWaitForWindowActive(form->Window()))
            qWarning("the main window did not become active");
        QTest::qWait(0);
    }
    return form;
}

ExceptionBoxRecorder::ExceptionBoxRecorder()
{
    // The handler captures this recorder's address, so the destructor has to remove it.
    TApplication::SetExceptionBox([this](const QString &caption, const QString &text) {
        m_shown.push_back({ caption, text });
    });
}

ExceptionBoxRecorder::~ExceptionBoxRecorder() { TApplication::SetExceptionBox({}); }

QStringList ExceptionBoxRecorder::texts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.text;
    return out;
}

TCustomEdit &activeField(const TForm1 &form)
{
    if (SingleLineMode == 1)
        return *form.Edit1;
    return *form.Memo1;
}

void click(const TControl &control)
{
    QTest::mouseClick(control.Widget(), Qt::LeftButton, Qt::NoModifier, control.Widget()->rect().center());
}

void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QString one(c);
        // U+1F600 is two units, D83D DE00; both must go in one key event, so the index skips the
        // second.
        if (c.isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
    }
}

} // namespace znk::test
