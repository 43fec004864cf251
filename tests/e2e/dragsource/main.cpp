// A drag source for the end-to-end tests: a small window that, on a left-button press, drags the
// file named on its command line (as a file URL, copy or move offered) and prints on stdout what
// the drop target chose: "drop: copy", "drop: move", "drop: link" or "drop: ignore".
// It stays alive a while after the drop, because the target fetches the data once the drop is
// done, and quits on its own after that so that a forgotten source cannot linger.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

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
    DragSource window(QString::fromLocal8Bit(argv[1]));
    window.setGeometry(100, 350, 240, 120);
    window.show();
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    return application.exec();
}
