// Qt's own texts in the user's language: the memo's scroll bar offers its menu in Slovenian once
// Qt's Slovenian catalogue is installed as the program installs it, for the locale it runs in
// (CTest runs this under LC_ALL=sl_SI.UTF-8), and in English before.

#include "FormTestSupport.h"
#include "TextField.h"
#include "Translation.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

using namespace znk::test;

namespace {

// The texts of the menu the scroll bar opens on a right click, read while it is open.
QStringList scrollBarMenu(QScrollBar *bar)
{
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        menu->close();
    });
    const QPoint at = bar->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &event);
    return texts;
}

} // namespace

class TestTranslation final : public QObject {
    Q_OBJECT

private slots:
    void scrollBarMenuInTheUsersLanguage();
};

void TestTranslation::scrollBarMenuInTheUsersLanguage()
{
    QCOMPARE(QLocale().language(), QLocale::Slovenian);
    auto form = startMainForm();
    click(*form->Button5);
    auto *field = qobject_cast<znk::TextField *>(form->Memo1->Widget());
    QVERIFY(field);
    QScrollBar *bar = field->verticalScrollBar();
    QVERIFY(bar && bar->isVisible());

    const QStringList english = scrollBarMenu(bar);
    QVERIFY2(english.contains(QStringLiteral("Scroll here")) && english.contains(QStringLiteral("Top"))
                 && english.contains(QStringLiteral("Bottom")),
             qPrintable(english.join(u", ")));

    QVERIFY(znk::installQtTranslation(*QCoreApplication::instance()));
    const QStringList slovenian = scrollBarMenu(bar);
    qInfo("%s", qPrintable(slovenian.join(u", ")));
    QCOMPARE(slovenian.size(), english.size());
    for (const QString &text : { QStringLiteral("Premakni sem"), QStringLiteral("Vrh"), QStringLiteral("Dno") })
        QVERIFY2(slovenian.contains(text), qPrintable(text));
    for (const QString &text : english)
        QVERIFY2(!slovenian.contains(text), qPrintable(text + QStringLiteral(" is still English")));
}

ZNK_TEST_MAIN(TestTranslation)
#include "test_translation.moc"
