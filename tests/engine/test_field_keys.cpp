// The field's key table, through real key events on the real widget: every key the table binds
// is kept from the window's shortcuts and taken by the key handler, and a key the table leaves
// alone reaches the window's shortcut and is not taken by the handler either.

#include "FieldKeys.h"
#include "FieldTestSupport.h"
#include "TextField.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace znk;

namespace {

// Whether the field keeps a key from the window's shortcuts.
bool claims(TextField &field, int key, Qt::KeyboardModifiers modifiers, const QString &text = QString())
{
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers, text);
    event.ignore();
    QApplication::sendEvent(&field, &event);
    return event.isAccepted();
}

// Whether the field's key handler takes a key.
bool takes(TextField &field, int key, Qt::KeyboardModifiers modifiers, const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    event.ignore();
    QApplication::sendEvent(&field, &event);
    return event.isAccepted();
}

void closeMenus()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
            menu->close();
    }
}

} // namespace

class TestFieldKeys final : public QObject {
    Q_OBJECT

private slots:
    void everyBoundKeyIsClaimedAndTaken_data() { test::addFieldRows(); }
    void everyBoundKeyIsClaimedAndTaken();
    void unboundKeysGoToTheWindow_data();
    void unboundKeysGoToTheWindow();
    void typedTextIsClaimed_data() { test::addFieldRows(); }
    void typedTextIsClaimed();
};

void TestFieldKeys::everyBoundKeyIsClaimedAndTaken()
{
    QFETCH(bool, multiLine);
    test::FieldWindow f(multiLine, QSize(300, 120), QStringLiteral("one two\r\nthree"));
    int checked = 0;
    for (const FieldKeyBinding &binding : fieldKeyBindings()) {
        if (binding.memoOnly && !multiLine) {
            // Left to others in the one-line field, by both.
            QVERIFY(!claims(*f.field, binding.key, binding.modifiers));
            QVERIFY(!takes(*f.field, binding.key, binding.modifiers));
            continue;
        }
        // The binding's modifiers, and each one it sets aside held as well.
        QList<Qt::KeyboardModifiers> variants { binding.modifiers, binding.modifiers | binding.ignored };
        for (const Qt::KeyboardModifiers modifiers : variants) {
            const QByteArray what = QKeySequence(binding.key | modifiers.toInt()).toString().toUtf8();
            f.field->setSelection(0, 3);
            QVERIFY2(claims(*f.field, binding.key, modifiers), what.constData());
            QVERIFY2(takes(*f.field, binding.key, modifiers), what.constData());
            closeMenus();
            ++checked;
        }
    }
    QVERIFY(checked > 0);
}

void TestFieldKeys::unboundKeysGoToTheWindow_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Alt+Left") << false << int(Qt::Key_Left) << int(Qt::AltModifier);
    QTest::newRow("Meta+Right") << true << int(Qt::Key_Right) << int(Qt::MetaModifier);
    QTest::newRow("Ctrl+Alt+C") << false << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("Ctrl+B") << true << int(Qt::Key_B) << int(Qt::ControlModifier);
    QTest::newRow("F5") << true << int(Qt::Key_F5) << 0;
    QTest::newRow("Up, one-line") << false << int(Qt::Key_Up) << 0;
    QTest::newRow("Return, one-line") << false << int(Qt::Key_Return) << 0;
    QTest::newRow("Ctrl+Return, memo") << true << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Alt+Backspace") << true << int(Qt::Key_Backspace) << int(Qt::AltModifier);
}

void TestFieldKeys::unboundKeysGoToTheWindow()
{
    QFETCH(bool, multiLine);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    test::FieldWindow f(multiLine, QSize(300, 120), QStringLiteral("one two"));
    const auto mods = Qt::KeyboardModifiers::fromInt(modifiers);
    QVERIFY(!claims(*f.field, key, mods));
    QVERIFY(!takes(*f.field, key, mods));

    // The window's shortcut on that key fires, and the text stays as it was.
    QAction action(&f.window);
    action.setShortcut(QKeySequence(key | modifiers));
    action.setShortcutContext(Qt::WindowShortcut);
    f.window.addAction(&action);
    int fired = 0;
    connect(&action, &QAction::triggered, this, [&] { ++fired; });
    QTest::keyClick(f.field, Qt::Key(key), mods);
    QCOMPARE(fired, 1);
    QCOMPARE(f.field->text(), QStringLiteral("one two"));
}

void TestFieldKeys::typedTextIsClaimed()
{
    QFETCH(bool, multiLine);
    test::FieldWindow f(multiLine);
    // A letter is the field's even when the window binds it; with Ctrl it is not typed.
    QVERIFY(claims(*f.field, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
    QVERIFY(claims(*f.field, Qt::Key_Q, Qt::ShiftModifier, QStringLiteral("Q")));
    QVERIFY(!claims(*f.field, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11")));
    QVERIFY(takes(*f.field, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
    QCOMPARE(f.field->text(), QStringLiteral("q"));
    QVERIFY(!takes(*f.field, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11")));
    QCOMPARE(f.field->text(), QStringLiteral("q"));
}

QTEST_MAIN(TestFieldKeys)
#include "test_field_keys.moc"
