/*
 * Puts a TextField and a second focusable widget into one window, then shows it and waits until it
 * is active, since keyboard focus needs an active window; it also adds the two data rows for the
 * kinds of field.
 */
#include "FieldTestSupport.h"

#include "TextField.h"

#include <QTest>
#include <QVBoxLayout>

namespace znk::test {

FieldWindow::FieldWindow(bool multiLine, QSize size, const QString &text)
{
    auto *layout = new QVBoxLayout(&window);
    field = new TextField(multiLine, &window);
    field->setFont(fieldFont());
    field->setFixedSize(multiLine ? size : QSize(size.width(), 26));
    other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setFixedSize(20, 20);
    layout->addWidget(field);
    layout->addWidget(other);
    field->setText(text);
    window.show();
    window.activateWindow();
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void addFieldRows()
{
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one-line field") << false;
    QTest::newRow("memo") << true;
}

} // namespace znk::test
