// A form: a top-level window with outer bounds (frame included), child controls that follow its
// size by their anchors, scroll bars when its controls do not fit, stay-on-top, file drops and a
// one-time activation event.
#pragma once

#include "Controls.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QWindow;
class TFormWindow;

enum TFormStyle : std::uint8_t {
    fsNormal = 0,
    fsStayOnTop = 3,
};

// One drop of files, as the window received it: the paths in the drop's order. The drop is
// released once, by Finish or, on every other path, when the object goes away.
class TDropFiles final {
public:
    explicit TDropFiles(QStringList paths);
    ~TDropFiles();
    TDropFiles(const TDropFiles &) = delete;
    TDropFiles &operator=(const TDropFiles &) = delete;

    [[nodiscard]] std::uint32_t Count() const noexcept;
    [[nodiscard]] QString Path(std::uint32_t index) const;
    void Finish() noexcept;
    [[nodiscard]] bool Finished() const noexcept { return m_finished; }

    // How many drops have been released in this process, and how many are still held.
    [[nodiscard]] static int ReleasedCount() noexcept;
    [[nodiscard]] static int HeldCount() noexcept;

private:
    QStringList m_paths;
    bool m_finished { false };
};

class TForm {
public:
    explicit TForm(const QString &name);
    virtual ~TForm();
    TForm(const TForm &) = delete;
    TForm &operator=(const TForm &) = delete;

    [[nodiscard]] QString Caption() const;
    void SetCaption(const QString &caption);
    void SetFont(const QFont &font);

    // Outer bounds on the screen, frame and title bar included. Assigning a size re-lays out
    // the controls by their anchors before it returns.
    [[nodiscard]] int Left() const noexcept { return m_left; }
    [[nodiscard]] int Top() const noexcept { return m_top; }
    [[nodiscard]] int Width() const noexcept { return m_width; }
    [[nodiscard]] int Height() const noexcept { return m_height; }
    void SetLeft(int left) { SetBounds(left, m_top, m_width, m_height); }
    void SetTop(int top) { SetBounds(m_left, top, m_width, m_height); }
    void SetWidth(int width) { SetBounds(m_left, m_top, width, m_height); }
    void SetHeight(int height) { SetBounds(m_left, m_top, m_width, height); }
    void SetBounds(int left, int top, int width, int height);
    [[nodiscard]] int ClientWidth() const;
    [[nodiscard]] int ClientHeight() const;

    [[nodiscard]] TFormStyle FormStyle() const noexcept { return m_formStyle; }
    // fsStayOnTop keeps the window above ordinary windows; fsNormal stacks it as usual again.
    // The window keeps its place, size, contents and focus.
    void SetFormStyle(TFormStyle style);

    // The native window, created if there is none yet.
    [[nodiscard]] WId Handle() const;
    // Registers (or unregisters) the native window as a target for dropped files.
    void DragAcceptFiles(bool accept);
    [[nodiscard]] bool AcceptsFiles() const;

    void Show();
    [[nodiscard]] bool Visible() const;
    // Closes the window as its close box does.
    void Close();

    [[nodiscard]] TWinControl *ActiveControl() const;
    void SetTabOrder(const std::vector<TWinControl *> &controls);

    TNotifyEvent OnActivate;
    TNotifyEvent OnCreate;
    // Files dropped on the window: raised from the event loop right after the drop, which is by
    // then finished towards the program the files came from. The drop is released once the
    // handler returns, whether or not it finished it, and before its failure is shown.
    std::function<void(TDropFiles &drop)> OnDropFiles;

    [[nodiscard]] QWidget *Window() const noexcept;
    [[nodiscard]] QWidget *Canvas() const noexcept;
    [[nodiscard]] const std::vector<TControl *> &Controls() const noexcept { return m_controls; }

private:
    friend class TControl;
    friend class TFormWindow;

    void AddControl(TControl *control) { m_controls.push_back(control); }
    void ControlLayoutChanged();
    void FollowWindowResize(int dx, int dy);
    void FitLayoutWidth();
    void ApplyWindowGeometry();
    QWindow *NativeWindow() const;
    void WindowShown();
    void WindowSizeReported(QSize clientSize);
    void WindowMoved();
    void WindowActivated();
    void ReconcileFrame();
    void DropFiles(TDropFiles &drop);
    [[nodiscard]] QMargins FrameMargins() const;
    void UpdateScrollExtent();

    TFormWindow *m_window { nullptr };
    QScrollArea *m_scroll { nullptr };
    QWidget *m_canvas { nullptr };
    std::vector<TControl *> m_controls;
    int m_left { 0 };
    int m_top { 0 };
    int m_width { 0 };
    int m_height { 0 };
    // The outer width the controls not stretched between both sides stand as for: the window's,
    // or the narrowest at which no two of them meet where the window is narrower (the form then
    // scrolls).
    int m_layoutWidth { 0 };
    bool m_fitting { false };
    bool m_shown { false };
    QMargins m_margins;
    // Client sizes asked of the window system and not answered yet, oldest first, and the last
    // size it confirmed.
    std::deque<QSize> m_requestedSizes;
    QSize m_confirmedSize;
    int m_applying { 0 };
    bool m_activated { false };
    TFormStyle m_formStyle { fsNormal };
};

class TScreen final {
public:
    // The width in pixels of the primary screen, read now.
    [[nodiscard]] static int Width();
    [[nodiscard]] static int Height();
};
