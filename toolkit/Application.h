// The application object: its title, its main form, the run loop, and the one place where a
// failure raised in any handler is caught and shown to the user.
#pragma once

#include "Form.h"

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <new>

class QSocketNotifier;

class TApplication final : public QApplication {
    Q_OBJECT
public:
    // The error box: caption, text. Tests replace it to read and dismiss what would be shown.
    using TExceptionBox = std::function<void(const QString &caption, const QString &text)>;

    TApplication(int &argc, char **argv);
    ~TApplication() override;

    [[nodiscard]] QString Title() const { return m_title; }
    void SetTitle(const QString &title);

    // Creates a form, stores it in `form` before its construction begins, then runs its
    // OnCreate. A failure in OnCreate is shown and construction goes on. The first form created
    // becomes the main form. The application deletes its forms when it ends.
    template <class TFormClass>
    void CreateForm(TFormClass *&form)
    {
        void *memory = ::operator new(sizeof(TFormClass));
        form = static_cast<TFormClass *>(memory);
        try {
            new (memory) TFormClass();
        } catch (...) {
            form = nullptr;
            ::operator delete(memory);
            throw;
        }
        Adopt(std::unique_ptr<TForm>(form));
    }

    [[nodiscard]] TForm *MainForm() const noexcept { return m_mainForm; }

    // Shows the main form and runs the loop until the main form closes; returns the exit code.
    int Run();
    // Ends the run loop.
    void Terminate();
    // Ends the program when the session asks it to (SIGTERM, SIGHUP, SIGINT; on Windows the
    // session's end and the console's Ctrl+C and close events): see EndSession.
    // Should the run loop not have ended it 0.6 s after the signal (the GUI thread busy in one
    // long call), the program ends there, with exit code 0.
    void HandleTerminationSignals();
    // What a termination signal does: closes every open message box, then the main form, as
    // its close box does, and ends the run loop, whatever handler the boxes were shown from.
    // From then on no failure opens a box: the program is ending.
    void EndSession();

    // The default exception display, the one place where a failure that ended a handler is
    // shown: EAbort shows nothing; a failed allocation (std::bad_alloc) shows "Out of memory";
    // any other failure shows its message, by the message rule, in a box captioned with the
    // title. Whoever catches a handler's failure hands it here.
    void ShowFailure(std::exception_ptr failure) noexcept;
    static void SetExceptionBox(TExceptionBox box);
    [[nodiscard]] static TExceptionBox DefaultExceptionBox();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void Adopt(std::unique_ptr<TForm> form);

    QString m_title;
    std::vector<std::unique_ptr<TForm>> m_forms;
    TForm *m_mainForm { nullptr };
    QSocketNotifier *m_signalNotifier { nullptr };
    bool m_ending { false };
};

// The application object of this process.
[[nodiscard]] TApplication *Application();
