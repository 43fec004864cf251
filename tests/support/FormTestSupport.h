// What the widget tests share: the program's application object around each test run, the real
// main window started as the program starts it, and a stand-in for the error box.
#pragma once

#include "Application.h"
#include "Unit1.h"

#include <QString>
#include <QTest>
#include <memory>
#include <vector>

namespace znk::test {

// Creates the main window as the application does (Form1 set, OnCreate run) and, when `show`
// is true, shows it and waits until it is active and placed.
std::unique_ptr<TForm1> startMainForm(bool show = true);

// Replaces the error box for as long as it lives and records what it would have shown.
class ExceptionBoxRecorder final {
public:
    struct Shown {
        QString caption;
        QString text;
    };
    ExceptionBoxRecorder();
    ~ExceptionBoxRecorder();
    ExceptionBoxRecorder(const ExceptionBoxRecorder &) = delete;
    ExceptionBoxRecorder &operator=(const ExceptionBoxRecorder &) = delete;

    [[nodiscard]] const std::vector<Shown> &shown() const noexcept { return m_shown; }
    [[nodiscard]] QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    std::vector<Shown> m_shown;
};

// The entry field in use: Edit1 in one-line mode, Memo1 otherwise.
TCustomEdit &activeField(const TForm1 &form);

// A left click in the middle of a control, as the user makes it.
void click(const TControl &control);

// Types `text` into the widget key by key, as a keyboard delivers it: ASCII through its keys,
// any other character (Slovenian letters, emoji) as the text of a key event.
void typeText(QWidget *widget, const QString &text);

} // namespace znk::test

// The test's main(): the program's own application object, titled as the program titles it.
#define ZNK_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                     \
        application.SetTitle(QStringLiteral("Znakovnik"));                                        \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
