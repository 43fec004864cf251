/*
 * Keeps one list of caption and control pairs for the whole process and derives from it what a
 * screen reader is told. tieCaption() replaces a caption's pairs and captionChanged() follows a
 * new text; both then rebuild the descriptions of the controls concerned. CaptionInterface reads
 * the same list whenever it is asked for relations, so it has no copy to go stale. makeCaption()
 * must come before the label's interface is first requested, because Qt caches interfaces.
 */
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

constexpr char kCaptionProperty[] = "znkCaption";

// Both pointers turn null by themselves when their widget is destroyed, so a widget need not be
// untied before it goes.
struct Tie {
    QPointer<QLabel> caption;
    QPointer<QWidget> control;
};

// Every tie made, in the order made; ties of widgets that are gone are dropped as they are met.
std::vector<Tie> &ties()
{
    static std::vector<Tie> all;
    return all;
}

void pruneTies()
{
    std::erase_if(ties(), [](const Tie &tie) { return !tie.caption || !tie.control; });
}

QString descriptionOf(const QWidget *control)
{
    QStringList captions;
    for (const Tie &tie : ties()) {
        if (tie.control == control && tie.caption)
            captions << tie.caption->text();
    }
    return captions.join(QStringLiteral(", "));
}

void describe(QWidget *control)
{
    const QString description = descriptionOf(control);
    if (control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

// What a screen reader reads of a caption: a static text named by its accessible name, which
// labels the controls it tells about and is controlled by them.
class CaptionInterface final : public QAccessibleWidget {
public:
    explicit CaptionInterface(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto related = QAccessibleWidget::relations(match);
        for (const Tie &tie : ties()) {
            if (tie.caption != widget() || !tie.control)
                continue;
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(tie.control.data());
            if (!control)
                continue;
            // The argument is a set of flags, so one tie can add two entries, one for each
            // relation asked for.
            if (match & QAccessible::Labelled)
                related.append({ control, QAccessible::Labelled });
            if (match & QAccessible::Controller)
                related.append({ control, QAccessible::Controller });
        }
        return related;
    }
};

// Returning null leaves the object to Qt's other factories, so labels without the mark keep their
// ordinary interface.
QAccessibleInterface *captionFactory(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (label && label->property(kCaptionProperty).toBool())
        return new CaptionInterface(label);
    return nullptr;
}

} // namespace

void makeCaption(QLabel *label)
{
    static const bool installed = [] {
        QAccessible::installFactory(captionFactory);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(kCaptionProperty, true);
}

void tieCaption(QLabel *caption, const QList<QWidget *> &controls)
{
    pruneTies();
    // Holds the earlier controls as well as the new ones: when a caption moves from one field to
    // another, its text must also leave the first field's description.
    std::vector<QWidget *> touched;
    for (const Tie &tie : ties()) {
        if (tie.caption == caption)
            touched.push_back(tie.control);
    }
    std::erase_if(ties(), [caption](const Tie &tie) { return tie.caption == caption; });
    for (QWidget *control : controls) {
        ties().push_back({ caption, control });
        touched.push_back(control);
    }
    // A label has a single buddy, so the first control gets it; an empty list clears it.
    caption->setBuddy(controls.isEmpty() ? nullptr : controls.first());
    for (QWidget *control : touched)
        describe(control);
}

void captionChanged(const QLabel *caption)
{
    pruneTies();
    for (const Tie &tie : ties()) {
        if (tie.caption == caption)
            describe(tie.control);
    }
}
