/*
 * Shows a label's tooltip in a window of its own, so that the text can change while it is up. An
 * event filter on the label, and from the first showing on its top-level window too, passes events
 * to Filter, which opens the hint through ShowAt or hides it through Close. The hint's window is
 * made at the first showing and then reused. SetText stores the text for the next showing and, if
 * the hint is up, updates it in place.
 */
#include "HintWindow.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolTip>

namespace {

// Drawn as the style draws a tooltip.
class TipLabel final : public QLabel {
public:
    explicit TipLabel(QWidget *parent)
        : QLabel(parent, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    {
        setObjectName(QStringLiteral("HintWindow"));
        setTextFormat(Qt::PlainText);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
        setFrameStyle(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft);
        setIndent(1);
        setWindowOpacity(style()->styleHint(QStyle::SH_ToolTipLabel_Opacity, nullptr, this) / 255.0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QStylePainter painter(this);
        QStyleOptionFrame option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
        // QLabel's paintEvent opens a painter of its own on this widget, and two may not be active
        // on it at once.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

class THintWindow::Watcher final : public QObject {
public:
    Watcher(THintWindow &hint, QObject *parent)
        : QObject(parent)
        , m_hint(hint)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override { return m_hint.Filter(watched, event); }

private:
    THintWindow &m_hint;
};

THintWindow::THintWindow(QLabel *owner)
    : m_owner(owner)
    , m_watcher(new Watcher(*this, owner))
{
    owner->installEventFilter(m_watcher);
}

THintWindow::~THintWindow()
{
    // The watcher is the label's child: once the label is gone, so is the watcher, and m_watcher
    // must not be touched.
    if (m_owner) {
        m_owner->removeEventFilter(m_watcher);
        if (m_owner->window() != m_owner)
            m_owner->window()->removeEventFilter(m_watcher);
        delete m_watcher;
    }
    if (m_window)
        delete m_window.data();
}

void THintWindow::SetText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_owner)
        m_owner->setToolTip(text);
    if (!Showing())
        return;
    if (text.isEmpty()) {
        Close();
        return;
    }
    // The top-left corner stays; the window grows or shrinks with the text.
    m_window->setText(text);
    m_window->resize(m_window->sizeHint());
}

bool THintWindow::Showing() const { return m_window && m_window->isVisible(); }

void THintWindow::ShowAt(QPoint globalPos)
{
    if (!m_window)
        m_window = new TipLabel(m_owner);
    m_window->setText(m_text);
    const QSize size = m_window->sizeHint();
    QPoint at = globalPos + QPoint(2, 16);
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)) {
        const QRect room = screen->availableGeometry();
        // QRect's right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a
        // hint 200 wide starts at 1720 at most. The left limit is applied last, so a hint wider
        // than the screen keeps its start visible.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        // No room below: the hint goes above the mouse. With room down to 1039, the mouse at y
        // 1020 and a height of 20, 1036 + 20 passes 1040, so the top becomes 996.
        if (at.y() + size.height() > room.bottom() + 1)
            at.setY(globalPos.y() - 4 - size.height());
    }
    m_window->setGeometry(QRect(at, size));
    m_window->show();
    // The window's deactivation or hiding closes the hint too.
    if (m_owner->window() != m_owner)
        m_owner->window()->installEventFilter(m_watcher);
}

void THintWindow::Close()
{
    if (m_window)
        m_window->hide();
}

bool THintWindow::Filter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        if (watched != m_owner)
            return false;
        if (!m_text.isEmpty() && m_owner->isVisible())
            ShowAt(static_cast<QHelpEvent *>(event)->globalPos());
        return true; // Qt's own tooltip stays closed
    case QEvent::Leave:
        if (watched == m_owner)
            Close();
        return false;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::MouseButtonPress:
        // Returning false afterwards lets the label and its window still handle the event
        // themselves.
        if (watched == m_owner || (m_owner && watched == m_owner->window()))
            Close();
        return false;
    default:
        return false;
    }
}
