// A drag source for the end-to-end tests: a small window that, on a left-button press, drags the
// file named on its command line (as a file URL, copy or move offered) and prints on stdout what
// the drop target chose: "drop: copy", "drop: move", "drop: link" or "drop: ignore". It also
// prints "finished" the moment the drop target's XdndFinished message reaches it, the target's
// word that it is done with the drop (before that, a drag source may not reuse its data).
// It stays alive a while after the drop, because the target fetches the data once the drop is
// done, and quits on its own after that so that a forgotten source cannot linger.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

const char *actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

// Watches the X connection for the target's XdndFinished, whatever Qt then makes of it.
class FinishedWatch final : public QAbstractNativeEventFilter
{
public:
    FinishedWatch()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11) {
            std::fprintf(stderr, "dragsource: not on X11\n");
            std::exit(2);
        }
        xcb_connection_t *connection = x11->connection();
        const QByteArray name("XdndFinished");
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        m_finished = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type == m_finished && m_finished != XCB_ATOM_NONE) {
            std::printf("finished\n");
            std::fflush(stdout);
        }
        return false;
    }

private:
    xcb_atom_t m_finished { XCB_ATOM_NONE };
};

class DragSource final : public QWidget
{
public:
    explicit DragSource(QString path) : m_path(std::move(path))
    {
        setWindowTitle(QStringLiteral("dragsource"));
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::darkCyan);
        setPalette(colours);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        std::printf("shown\n");
        std::fflush(stdout);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || m_dragged)
            return;
        m_dragged = true;
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()) });
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("drop: %s\n", actionName(action));
        std::fflush(stdout);
        QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
    }

private:
    QString m_path;
    bool m_dragged { false };
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dragsource FILE\n");
        return 2;
    }
    FinishedWatch finished;
    application.installNativeEventFilter(&finished);
    DragSource window(QString::fromLocal8Bit(argv[1]));
    window.setGeometry(100, 350, 240, 120);
    window.show();
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    return application.exec();
}
