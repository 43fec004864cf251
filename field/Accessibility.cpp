/*
 * Links captions to the controls they describe for screen readers, and makes an area report just
 * its shown controls as accessible children. One process-wide list of ties, for the GUI thread
 * like the widgets it points at, feeds the controls' accessible descriptions and the relations
 * reported from either side. Marking a label or an area sets a property that the factories
 * installed here look for when Qt asks for an interface. Mark a widget before that happens: Qt
 * caches the interface it got and does not ask the factories again.
 */
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

constexpr char kCaptionProperty[] = "znkCaption";
constexpr char kDetailsProperty[] = "znkCaptionDetails";

// Owns neither widget: a QPointer turns null when its widget is destroyed, so readers test both
// ends before use.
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

// Captions come first in the order tied, then their details, each distinct detail once: captions
// "Width" and "Height" that both have the details "in mm" give "Width, Height, in mm". A control
// with no ties left gets an empty string, which clears its old description.
QString descriptionOf(const QWidget *control)
{
    QStringList captions;
    QStringList details;
    for (const Tie &tie : ties()) {
        if (tie.control != control || !tie.caption)
            continue;
        captions << tie.caption->text();
        const QString more = tie.caption->property(kDetailsProperty).toString();
        if (!more.isEmpty() && !details.contains(more))
            details << more;
    }
    return (captions + details).join(QStringLiteral(", "));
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
            if (tie.caption != widget() || !tie.control || tie.control->isHidden())
                continue; // a hidden control is not there for a screen reader
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(tie.control.data());
            if (!control)
                continue;
            // The flag says what the other object is to this one, so the control is Labelled here
            // and the caption is Label in captionRelations(). `match` is a mask: a control is
            // listed twice when both relations are asked for.
            if (match & QAccessible::Labelled)
                related.append({ control, QAccessible::Labelled });
            if (match & QAccessible::Controller)
                related.append({ control, QAccessible::Controller });
        }
        return related;
    }
};

QAccessibleInterface *captionFactory(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (label && label->property(kCaptionProperty).toBool())
        return new CaptionInterface(label);
    // Null leaves the object to the other factories, so unmarked labels keep Qt's usual interface.
    return nullptr;
}

constexpr char kControlAreaProperty[] = "znkControlArea";

// The child widgets of `area` that are not hidden, in the order Qt lists children.
QList<QWidget *> shownControls(const QWidget *area)
{
    // isHidden() tells of the child's own state, not its ancestors', so hiding the whole area does
    // not empty the list.
    QList<QWidget *> shown;
    for (QObject *child : area->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            shown.append(widget);
    }
    return shown;
}

// Count, child and index all come from the same filtered list and so agree: of three controls with
// the second hidden, the count is 2 and index 1 is the third. The list is built anew on each call,
// so an index holds only until a control is shown or hidden.
class ControlAreaInterface final : public QAccessibleWidget {
public:
    explicit ControlAreaInterface(QWidget *area)
        : QAccessibleWidget(area)
    {
    }

    int childCount() const override { return int(shownControls(widget()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = shownControls(widget());
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(shownControls(widget()).indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }
};

// Tells screen readers of a control of the area shown (a child that comes) or hidden (one that goes).
class ControlAreaWatch final : public QObject {
public:
    // The area is the parent, so the watch is deleted with it and m_area needs no guard.
    explicit ControlAreaWatch(QWidget *area)
        : QObject(area)
        , m_area(area)
    {
        area->installEventFilter(this);
        for (QWidget *child : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area) {
            if (event->type() == QEvent::ChildAdded) {
                QObject *child = static_cast<QChildEvent *>(event)->child();
                // The child may still be under construction when this event comes, so only its
                // widget flag is asked, not its class.
                if (child->isWidgetType())
                    child->installEventFilter(this);
            }
        } else if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
                   && watched->parent() == m_area && QAccessible::isActive()) {
            // Told once the event is over, and only of a control still there: an interface asked
            // for a control on its way out would outlive it in Qt's cache.
            const auto change = event->type() == QEvent::ShowToParent ? QAccessible::ObjectCreated
                                                                      : QAccessible::ObjectDestroyed;
            // With `this` as the context, Qt drops the queued call if the watch is destroyed
            // first.
            QMetaObject::invokeMethod(this, [control = QPointer<QObject>(watched), change] {
                if (!control)
                    return;
                QAccessibleEvent told(control.data(), change);
                QAccessible::updateAccessibility(&told);
            }, Qt::QueuedConnection);
        }
        // The watch only listens: each event goes on to its widget.
        return false;
    }

private:
    QWidget *m_area;
};

QAccessibleInterface *controlAreaFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kControlAreaProperty).toBool())
        return new ControlAreaInterface(widget);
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

// Call it once for an area: each call adds a watch, and two would announce the same change twice.
void makeControlArea(QWidget *area)
{
    static const bool installed = [] {
        QAccessible::installFactory(controlAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
    area->setProperty(kControlAreaProperty, true);
    new ControlAreaWatch(area);
}

// Replaces the caption's ties with `controls`, which must hold no null; an empty list unties it.
// Controls tied before are collected ahead of the erase, so that those left out lose the caption
// from their description: going from A, B to B, C describes A, B and C anew. The second visit to B
// finds nothing to change.
void tieCaption(QLabel *caption, const QList<QWidget *> &controls)
{
    pruneTies();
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
    // A label has room for one buddy, so the first control gets the caption's shortcut key; the
    // others are known through the ties alone.
    caption->setBuddy(controls.isEmpty() ? nullptr : controls.first());
    for (QWidget *control : touched)
        describe(control);
}

// The control's side of what CaptionInterface::relations() reports. A hidden caption is left out
// here, though its text stays in the control's description.
QList<QPair<QAccessibleInterface *, QAccessible::Relation>> captionRelations(const QWidget *control,
                                                                           QAccessible::Relation match)
{
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> related;
    for (const Tie &tie : ties()) {
        if (tie.control != control || !tie.caption || tie.caption->isHidden())
            continue;
        QAccessibleInterface *caption = QAccessible::queryAccessibleInterface(tie.caption.data());
        if (!caption)
            continue;
        if (match & QAccessible::Label)
            related.append({ caption, QAccessible::Label });
        if (match & QAccessible::Controlled)
            related.append({ caption, QAccessible::Controlled });
    }
    return related;
}

// To be called after a caption's text changes: nothing here watches the label, and the
// descriptions hold a copy of its text. Pruning first leaves no null control for describe() to
// follow.
void captionChanged(const QLabel *caption)
{
    pruneTies();
    for (const Tie &tie : ties()) {
        if (tie.caption == caption)
            describe(tie.control);
    }
}

void setCaptionDetails(QLabel *caption, const QString &details)
{
    // A property never set reads as an empty string, so giving empty details to a new caption ends
    // here.
    if (caption->property(kDetailsProperty).toString() == details)
        return;
    caption->setProperty(kDetailsProperty, details);
    captionChanged(caption);
}
