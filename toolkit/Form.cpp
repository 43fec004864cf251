#include "Form.h"

#include "Accessibility.h"
#include "Anchors.h"
#include "Dispatch.h"
#include "Files.h"
#ifdef Q_OS_WIN
#include "FormWin.h"
#endif

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#ifdef ZNK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

int g_releasedDrops = 0;
int g_heldDrops = 0;

bool drawsOwnDecorations() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The scale that QT_SCALE_FACTOR asks of Qt alone. The window manager knows nothing of it and
// draws its frame in the desktop's own pixels, so in the program's (scaled) pixels the frame
// comes out that many times thinner; the desktop's own scale it does apply to its frame.
double qtOnlyScale()
{
    static const double scale = [] {
        bool ok = false;
        const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        return ok && factor > 0 ? factor : 1.0;
    }();
    return scale;
}

// Where Qt's idea of a window's frame differs from the system's (on Windows), by how much.
QPoint frameShift([[maybe_unused]] const QWidget *window)
{
#ifdef Q_OS_WIN
    return NativeFrameShift(window);
#else
    return {};
#endif
}

// The frame an X window manager puts around the window (_NET_FRAME_EXTENTS), in the screen's
// own pixels: Qt gives it in the program's pixels, rounded, so at a scale Qt applies alone a
// frame edge of an odd number of pixels comes back one off.
std::optional<QMargins> windowManagerFrame(const QWidget *window)
{
#ifdef ZNK_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow *native = window->windowHandle();
    if (!x11 || !x11->connection() || !native)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    static const char name[] = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(native->winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *extents = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])); // left, right, top, bottom
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

bool carriesFiles(const QMimeData *mime)
{
    return mime && mime->hasUrls() && !mime->urls().isEmpty();
}

} // namespace

TDropFiles::TDropFiles(QStringList paths)
    : m_paths(std::move(paths))
{
    ++g_heldDrops;
}

TDropFiles::~TDropFiles() { Finish(); }

std::uint32_t TDropFiles::Count() const noexcept { return m_finished ? 0 : std::uint32_t(m_paths.size()); }

QString TDropFiles::Path(std::uint32_t index) const
{
    return m_finished || index >= std::uint32_t(m_paths.size()) ? QString() : m_paths.at(qsizetype(index));
}

void TDropFiles::Finish() noexcept
{
    if (m_finished)
        return;
    m_finished = true;
    m_paths.clear();
    --g_heldDrops;
    ++g_releasedDrops;
}

int TDropFiles::ReleasedCount() noexcept { return g_releasedDrops; }
int TDropFiles::HeldCount() noexcept { return g_heldDrops; }

// The top-level widget behind a form: it reports its size, place, activation and drops to the form.
class TFormWindow final : public QWidget {
public:
    explicit TFormWindow(TForm &form)
        : m_form(form)
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_form.m_scroll->setGeometry(rect());
        m_form.UpdateScrollExtent();
    }
    // What the window system says of the native window's size arrives here, before the widget
    // hears of it; the widget's own resize events also echo the form's requests at once.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == windowHandle() && event->type() == QEvent::Resize)
            m_form.WindowSizeReported(static_cast<QResizeEvent *>(event)->size());
        return QWidget::eventFilter(watched, event);
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        m_form.WindowMoved();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_form.WindowShown();
    }
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::WindowActivate)
            m_form.WindowActivated();
        return handled;
    }
    void dragEnterEvent(QDragEnterEvent *event) override { acceptFileDrag(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { acceptFileDrag(event); }
    void dropEvent(QDropEvent *event) override
    {
        if (!carriesFiles(event->mimeData())) {
            event->ignore();
            return;
        }
        QStringList paths;
        for (const QUrl &url : event->mimeData()->urls())
            paths << DroppedPath(url);
        // Taken as a copy, never as a move, so that the source keeps its files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The drop is finished towards the source as soon as this returns; the form handles it
        // from the event loop right after, so that a message box the handler shows does not
        // hold the drag source waiting. The drop is held from here on and released once: by
        // the handler, or with the call when the window goes before it runs.
        auto drop = std::make_shared<TDropFiles>(std::move(paths));
        QMetaObject::invokeMethod(
            this, [this, drop] { m_form.DropFiles(*drop); }, Qt::QueuedConnection);
    }

private:
    static void acceptFileDrag(QDropEvent *event)
    {
        if (carriesFiles(event->mimeData())) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    TForm &m_form;
};

TForm::TForm(const QString &name)
    : m_window(new TFormWindow(*this))
{
    m_window->setObjectName(name);
    m_window->setAcceptDrops(false);
    m_scroll = new QScrollArea(m_window);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_canvas = new QWidget;
    m_canvas->setObjectName(name + QStringLiteral("Client"));
    makeControlArea(m_canvas); // before any control is made on it
    m_scroll->setWidget(m_canvas);
    m_scroll->viewport()->setAcceptDrops(false);
}

TForm::~TForm()
{
    delete m_window; // the widgets of the controls go with it
}

QWidget *TForm::Window() const noexcept { return m_window; }
QWidget *TForm::Canvas() const noexcept { return m_canvas; }

QString TForm::Caption() const { return m_window->windowTitle(); }
void TForm::SetCaption(const QString &caption) { m_window->setWindowTitle(caption); }
void TForm::SetFont(const QFont &font) { m_window->setFont(font); }

// The frame that the outer bounds include is the one a window manager draws around the client
// area, and its sides count as they stand, so that the strip spans the screen exactly (the
// stretched controls take up any difference). Its top and bottom (the title bar) count in the
// desktop's pixels: the stored heights assume them, and at a scale that Qt applies alone they
// would otherwise leave the client area taller than at 1x, an empty band under the bottom row.
// On Wayland the program draws its own decorations (Qt's client-side ones); their title bar and
// lower edge lie outside the bounds, so that they do not take the bottom row's place.
QMargins TForm::FrameMargins() const
{
    if (!m_window->isVisible())
        return m_margins;
#ifdef Q_OS_WIN
    // The system's own rectangles: Qt's frame margins leave out the borders under some systems.
    if (const std::optional<QMargins> native = NativeFrameMargins(m_window))
        return *native;
#endif
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    const int left = client.left() - frame.left();
    const int right = frame.right() - client.right();
    if (drawsOwnDecorations())
        return { left, 0, right, 0 };
    const double scale = qtOnlyScale();
    if (scale != 1.0) {
        if (const std::optional<QMargins> exact = windowManagerFrame(m_window))
            return { left, exact->top(), right, exact->bottom() };
    }
    return { left, qRound((client.top() - frame.top()) * scale), right,
             qRound((frame.bottom() - client.bottom()) * scale) };
}

int TForm::ClientWidth() const { return m_window->width(); }
int TForm::ClientHeight() const { return m_window->height(); }

void TForm::SetBounds(int left, int top, int width, int height)
{
    const int dx = width - m_width;
    const int dy = height - m_height;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    FollowWindowResize(dx, dy);
    ApplyWindowGeometry();
    UpdateScrollExtent();
}

// Side by side, controls keep at least this far apart (the form's own margin on the left).
constexpr int kControlGap = 8;

static bool stretches(const TControl &control) { return (control.Anchors() & akLeft) && (control.Anchors() & akRight); }

// A control stretched between both sides follows the window's width, always: it meets no
// other side by side, and a field keeps the width it is shown at. The others follow it down to
// the narrowest width at which no two of them would meet, and stay as at that width below it,
// where the form scrolls: a window narrower than its controls need (a small screen, a large
// scale, the user's drag) never shows one control over another.
void TForm::FollowWindowResize(int dx, int dy)
{
    if (dx != 0 || dy != 0) {
        for (TControl *control : m_controls)
            control->FollowWindowResize(stretches(*control) ? dx : 0, dy);
    }
    FitLayoutWidth();
}

// Until the window is first shown the controls stand as they were built (their anchors come
// after their bounds), following the window's width as it is.
void TForm::FitLayoutWidth()
{
    if (m_fitting)
        return;
    m_fitting = true;
    const auto done = qScopeGuard([this] { m_fitting = false; });
    int width = m_width;
    if (m_shown) {
        std::vector<TAnchoredBounds> shown;
        for (const TControl *control : m_controls) {
            if (control->Visible())
                shown.push_back({ control->Bounds(), control->Anchors() });
        }
        if (const std::optional<int> change = widthChangeToSeparate(shown, kControlGap))
            width = std::max(width, m_layoutWidth + *change);
    }
    const int dx = width - m_layoutWidth;
    m_layoutWidth = width;
    if (dx != 0) {
        for (TControl *control : m_controls) {
            if (!stretches(*control))
                control->FollowWindowResize(dx, 0);
        }
    }
}

void TForm::ApplyWindowGeometry()
{
    ++m_applying;
    const QSize client(std::max(1, m_width - m_margins.left() - m_margins.right()),
                       std::max(1, m_height - m_margins.top() - m_margins.bottom()));
    if (m_window->size() != client) {
        // A shown window's size is a request to the window system, answered later; a hidden
        // one's is simply its size when it is shown.
        if (m_window->isVisible() && (m_requestedSizes.empty() || m_requestedSizes.back() != client)) {
            m_requestedSizes.push_back(client);
            if (m_requestedSizes.size() > 16)
                m_requestedSizes.pop_front();
        }
        m_window->resize(client);
    }
    const QPoint position = QPoint(m_left, m_top) - frameShift(m_window);
    if (m_window->pos() != position)
        m_window->move(position);
    --m_applying;
}

// The frame becomes known only once the window manager has framed the window; the outer bounds
// stay what they were and the client area takes what the frame leaves.
void TForm::ReconcileFrame()
{
    const QMargins margins = FrameMargins();
    if (margins == m_margins)
        return;
    m_margins = margins;
    ApplyWindowGeometry();
}

void TForm::WindowShown()
{
    // Showing asks the window system for the window at its present size.
    m_requestedSizes.assign(1, m_window->size());
    m_confirmedSize = QSize();
    ReconcileFrame();
}

// The window system answers the form's size requests in the order they were made, and it may
// still report an earlier size after the form has asked for a newer one (a configure sent
// before the request reached it). A reported size is the form's own answer when it is one the
// form asked for; it is late when a newer request is still pending and it is the size from
// before the pending requests; only otherwise did the size change by itself (the user dragged
// the frame, or the window system chose another size than asked), and then the controls
// follow it.
void TForm::WindowSizeReported(QSize clientSize)
{
    if (!m_window->isVisible())
        return;
    // At a fractional scale the window system holds whole pixels of the screen, and a size in the
    // program's pixels comes back one off either way.
    const double ratio = m_window->devicePixelRatioF();
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    const auto same = [slack](QSize a, QSize b) {
        return std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
    };
    const auto answered = std::find_if(m_requestedSizes.begin(), m_requestedSizes.end(),
                                       [&](QSize asked) { return same(asked, clientSize); });
    if (answered != m_requestedSizes.end()) {
        m_confirmedSize = *answered;
        m_requestedSizes.erase(m_requestedSizes.begin(), answered + 1);
        return;
    }
    if (!m_requestedSizes.empty() && same(clientSize, m_confirmedSize))
        return;
    m_requestedSizes.clear();
    m_confirmedSize = clientSize;
    m_margins = FrameMargins();
    const int width = clientSize.width() + m_margins.left() + m_margins.right();
    const int height = clientSize.height() + m_margins.top() + m_margins.bottom();
    const int dx = width - m_width;
    const int dy = height - m_height;
    m_width = width;
    m_height = height;
    FollowWindowResize(dx, dy);
    UpdateScrollExtent();
}

void TForm::WindowMoved()
{
    if (m_applying || !m_window->isVisible())
        return;
    ReconcileFrame();
    const QPoint position = m_window->pos() + frameShift(m_window);
    m_left = position.x();
    m_top = position.y();
}

void TForm::WindowActivated()
{
    ReconcileFrame();
    if (m_activated)
        return;
    m_activated = true; // the window stays recorded as the one last focused for the whole run
    if (OnActivate)
        RunHandler([this] { OnActivate(nullptr); });
}

void TForm::ControlLayoutChanged()
{
    FitLayoutWidth();
    UpdateScrollExtent();
}

void TForm::UpdateScrollExtent()
{
    int right = 0;
    int bottom = 0;
    for (const TControl *control : m_controls) {
        if (!control->Visible())
            continue;
        right = std::max(right, control->Left() + std::max(0, control->Width()));
        bottom = std::max(bottom, control->Top() + std::max(0, control->Height()));
    }
    const QSize client = m_window->size();
    const QSize extent(std::max(right, client.width()), std::max(bottom, client.height()));
    QSize size = extent;
    // Leave room for a scroll bar only on the axis that needs one.
    if (right <= client.width() && bottom > client.height())
        size.setWidth(std::max(right, client.width() - m_scroll->verticalScrollBar()->sizeHint().width()));
    if (bottom <= client.height() && right > client.width())
        size.setHeight(std::max(bottom, client.height() - m_scroll->horizontalScrollBar()->sizeHint().height()));
    if (m_canvas->size() != size)
        m_canvas->resize(size);
}

void TForm::SetFormStyle(TFormStyle style)
{
    if (style == m_formStyle)
        return;
    m_formStyle = style;
    const bool onTop = style == fsStayOnTop;
    // The native window's own flag: QWidget::setWindowFlag would destroy and re-create the window,
    // hide it, lose the focus and, under some window managers, move it.
    if (QWindow *window = m_window->windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    else
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

QWindow *TForm::NativeWindow() const
{
    m_window->winId();
    QWindow *window = m_window->windowHandle();
    window->installEventFilter(m_window); // once: a filter installed again only moves to the front
    return window;
}

WId TForm::Handle() const { return NativeWindow()->winId(); }

void TForm::DragAcceptFiles(bool accept)
{
    NativeWindow(); // the registration belongs to the native window: make sure there is one
    m_window->setAcceptDrops(accept);
}

bool TForm::AcceptsFiles() const { return m_window->acceptDrops(); }

void TForm::Show()
{
    m_shown = true;
    FitLayoutWidth();
    ApplyWindowGeometry();
    UpdateScrollExtent();
    NativeWindow();
    m_window->show();
}

bool TForm::Visible() const { return m_window->isVisible(); }

void TForm::Close() { m_window->close(); }

TWinControl *TForm::ActiveControl() const
{
    const QWidget *focus = m_window->focusWidget();
    for (TControl *control : m_controls) {
        if (control->Widget() == focus)
            return dynamic_cast<TWinControl *>(control);
    }
    return nullptr;
}

void TForm::SetTabOrder(const std::vector<TWinControl *> &controls)
{
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1]->Widget(), controls[i]->Widget());
}

void TForm::DropFiles(TDropFiles &drop)
{
    RunHandler([&] {
        // Released on every path, before a failure reaches the error box.
        const auto release = qScopeGuard([&drop] { drop.Finish(); });
        if (OnDropFiles)
            OnDropFiles(drop);
    });
}

int TScreen::Width()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int TScreen::Height()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}
