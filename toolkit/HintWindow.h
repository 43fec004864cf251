// A label's hint: a tooltip that stays up while the mouse rests on the label, and whose text
// follows SetText while it is shown (Qt's own tooltip closes at the first key, which would hide
// counts that change with every key). It opens when the label gets its tooltip event, below and
// right of the mouse as tooltips open, and closes when the mouse leaves the label, the label or
// its window is hidden or deactivated, or the text becomes empty.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

class QLabel;
class QObject;
class QEvent;

class THintWindow final {
public:
    // Watches `owner` for its tooltip event; the hint's window is a child of it.
    explicit THintWindow(QLabel *owner);
    ~THintWindow();
    THintWindow(const THintWindow &) = delete;
    THintWindow &operator=(const THintWindow &) = delete;

    [[nodiscard]] const QString &Text() const noexcept { return m_text; }
    void SetText(const QString &text);
    [[nodiscard]] bool Showing() const;
    // The window shown, for tests.
    [[nodiscard]] QLabel *Window() const noexcept { return m_window; }

private:
    class Watcher;
    void ShowAt(QPoint globalPos);
    void Close();
    bool Filter(QObject *watched, QEvent *event);

    QPointer<QLabel> m_owner;
    QPointer<QLabel> m_window;
    Watcher *m_watcher { nullptr };
    QString m_text;
};
