#include "Form.h"

#include "Dispatch.h"
#include "Files.h"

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
#include <memory>

namespace {

int g_releasedDrops = 0;
int g_heldDrops = 0;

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
        m_form.WindowResized(event->size());
        m_form.UpdateScrollExtent();
    }
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        m_form.WindowMoved();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_form.ReconcileFrame();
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

QMargins TForm::FrameMargins() const
{
    if (!m_window->isVisible())
        return m_margins;
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    return { client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
             frame.bottom() - client.bottom() };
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
    if (dx != 0 || dy != 0) {
        for (TControl *control : m_controls)
            control->FollowWindowResize(dx, dy);
    }
    ApplyWindowGeometry();
    UpdateScrollExtent();
}

void TForm::ApplyWindowGeometry()
{
    ++m_applying;
    const QSize client(std::max(1, m_width - m_margins.left() - m_margins.right()),
                       std::max(1, m_height - m_margins.top() - m_margins.bottom()));
    if (m_window->size() != client) {
        m_pendingSizes.push_back(client);
        if (m_pendingSizes.size() > 16)
            m_pendingSizes.pop_front();
        m_window->resize(client);
    }
    if (m_window->pos() != QPoint(m_left, m_top))
        m_window->move(m_left, m_top);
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

void TForm::WindowResized(QSize clientSize)
{
    const auto pending = std::find(m_pendingSizes.begin(), m_pendingSizes.end(), clientSize);
    if (pending != m_pendingSizes.end()) {
        m_pendingSizes.erase(m_pendingSizes.begin(), pending + 1);
        return; // the size this form asked for
    }
    if (m_applying || !m_window->isVisible())
        return;
    m_margins = FrameMargins();
    const int width = clientSize.width() + m_margins.left() + m_margins.right();
    const int height = clientSize.height() + m_margins.top() + m_margins.bottom();
    const int dx = width - m_width;
    const int dy = height - m_height;
    m_width = width;
    m_height = height;
    if (dx != 0 || dy != 0) {
        for (TControl *control : m_controls)
            control->FollowWindowResize(dx, dy);
    }
}

void TForm::WindowMoved()
{
    if (m_applying || !m_window->isVisible())
        return;
    ReconcileFrame();
    m_left = m_window->x();
    m_top = m_window->y();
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

void TForm::ControlLayoutChanged() { UpdateScrollExtent(); }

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

WId TForm::Handle() const
{
    m_window->winId();
    return m_window->windowHandle()->winId();
}

void TForm::DragAcceptFiles(bool accept)
{
    m_window->winId(); // the registration belongs to the native window: make sure there is one
    m_window->setAcceptDrops(accept);
}

bool TForm::AcceptsFiles() const { return m_window->acceptDrops(); }

void TForm::Show()
{
    ApplyWindowGeometry();
    UpdateScrollExtent();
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
