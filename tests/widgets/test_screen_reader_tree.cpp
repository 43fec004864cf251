// What a screen reader finds in the main window through Qt's accessibility interfaces: the
// controls on screen and no hidden one, and the count captions tied to the fields both ways.
// A program of its own with one window: Qt 6.4 keeps interfaces of widgets made and destroyed
// before in its cache, which a second window's widgets can meet at the same addresses.

#include "FormTestSupport.h"

#include <QAccessible>

using namespace znk::test;

class TestScreenReaderTree final : public QObject {
    Q_OBJECT

private slots:
    void screenReadersMeetWhatIsShownTiedBothWays();
};

// What a screen reader finds in the window: the controls on screen, none hidden (Label3 is never
// shown), each count caption labelling the fields it counts and each field labelled by all of
// its counts.
void TestScreenReaderTree::screenReadersMeetWhatIsShownTiedBothWays()
{
    auto form = startMainForm();
    auto objectsOf = [](QAccessibleInterface *interface, QAccessible::Relation relation) {
        QStringList names;
        for (const auto &[other, kind] : interface->relations(relation)) {
            if (kind == relation)
                names << other->object()->objectName();
        }
        return names;
    };
    auto tree = [&]() -> QStringList {
        QAccessibleInterface *area = QAccessible::queryAccessibleInterface(form->Label1->Widget())->parent();
        QStringList names;
        for (int i = 0; i < area->childCount(); ++i) {
            QAccessibleInterface *child = area->child(i);
            names << child->object()->objectName();
            if (area->indexOfChild(child) != i)
                names << QStringLiteral("(not at %1)").arg(i);
        }
        return names;
    };
    auto accessible = [](const TControl &control) { return QAccessible::queryAccessibleInterface(control.Widget()); };

    QCOMPARE(tree(), (QStringList { "Label1", "Edit1", "Button1", "Button2", "Button3", "Button4", "Button5", "CheckBox1" }));
    QCOMPARE(objectsOf(accessible(*form->Edit1), QAccessible::Label), QStringList { "Label1" });
    QCOMPARE(objectsOf(accessible(*form->Edit1), QAccessible::Controlled), QStringList { "Label1" });
    QCOMPARE(objectsOf(accessible(*form->Label1), QAccessible::Labelled), QStringList { "Edit1" });
    QCOMPARE(objectsOf(accessible(*form->Label1), QAccessible::Controller), QStringList { "Edit1" });

    znk::test::click(*form->Button5);
    QCOMPARE(tree(), (QStringList { "Label1", "Label2", "Button1", "Button2", "Button3", "Button4", "Button5", "CheckBox1", "Memo1" }));
    QCOMPARE(objectsOf(accessible(*form->Memo1), QAccessible::Label), (QStringList { "Label1", "Label2" }));
    QCOMPARE(objectsOf(accessible(*form->Memo1), QAccessible::Controlled), (QStringList { "Label1", "Label2" }));
    QCOMPARE(objectsOf(accessible(*form->Label1), QAccessible::Labelled), QStringList { "Memo1" });
    QCOMPARE(objectsOf(accessible(*form->Label2), QAccessible::Labelled), QStringList { "Memo1" });
}

ZNK_TEST_MAIN(TestScreenReaderTree)
#include "test_screen_reader_tree.moc"
