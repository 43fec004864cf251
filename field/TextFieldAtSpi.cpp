#include "TextFieldAtSpi.h"

#include "TextFieldAccessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QRect>

namespace znk {
namespace {

// A range of text as Text.GetBoundedRanges answers it: (start, end, text, value).
struct BoundedRange {
    int start { 0 };
    int end { 0 };
    QString text;
    QDBusVariant value { QString() };
};

QDBusArgument &operator<<(QDBusArgument &argument, const BoundedRange &range)
{
    argument.beginStructure();
    argument << range.start << range.end << range.text << range.value;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, BoundedRange &range)
{
    argument.beginStructure();
    argument >> range.start >> range.end >> range.text >> range.value;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace znk

Q_DECLARE_METATYPE(znk::BoundedRange)

namespace znk {
namespace {

// Where Qt's bridge serves every accessible object: the objects are its sub-paths, each named
// by the object's accessibility id.
const QString kObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
// The name Qt's bridge gives its connection to the accessibility bus.
const QString kBusName = QStringLiteral("a11y");
constexpr uint kWindowCoordinates = 1; // AT-SPI's ATSPI_COORD_TYPE_WINDOW

TextFieldAccessible *fieldAt(const QString &path)
{
    if (!path.startsWith(kObjectsPath + u'/'))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = QStringView(path).sliced(kObjectsPath.size() + 1).toUInt(&ok);
    if (!ok)
        return nullptr;
    QAccessibleInterface *object = QAccessible::accessibleInterface(id);
    if (!object || !object->isValid())
        return nullptr;
    return dynamic_cast<TextFieldAccessible *>(object);
}

// How many arguments the AT-SPI methods take that Qt's bridge serves on any object: it reads
// them without looking how many came, and a call with fewer would make it read past them.
struct Method {
    const char *interface;
    const char *member;
    int arguments;
};
constexpr Method kMethods[] = {
    { "org.a11y.atspi.Accessible", "GetChildAtIndex", 1 },
    { "org.a11y.atspi.Action", "DoAction", 1 },
    { "org.a11y.atspi.Action", "GetDescription", 1 },
    { "org.a11y.atspi.Action", "GetKeyBinding", 1 },
    { "org.a11y.atspi.Action", "GetName", 1 },
    { "org.a11y.atspi.Application", "GetLocale", 1 },
    { "org.a11y.atspi.Component", "Contains", 3 },
    { "org.a11y.atspi.Component", "GetAccessibleAtPoint", 3 },
    { "org.a11y.atspi.Component", "GetExtents", 1 },
    { "org.a11y.atspi.Component", "GetPosition", 1 },
    { "org.a11y.atspi.Component", "SetExtents", 5 },
    { "org.a11y.atspi.Component", "SetPosition", 3 },
    { "org.a11y.atspi.Component", "SetSize", 2 },
    { "org.a11y.atspi.EditableText", "CopyText", 2 },
    { "org.a11y.atspi.EditableText", "CutText", 2 },
    { "org.a11y.atspi.EditableText", "DeleteText", 2 },
    { "org.a11y.atspi.EditableText", "InsertText", 3 },
    { "org.a11y.atspi.EditableText", "PasteText", 1 },
    { "org.a11y.atspi.EditableText", "SetTextContents", 1 },
    { "org.a11y.atspi.Text", "AddSelection", 2 },
    { "org.a11y.atspi.Text", "GetAttributeRun", 2 },
    { "org.a11y.atspi.Text", "GetAttributeValue", 2 },
    { "org.a11y.atspi.Text", "GetAttributes", 1 },
    { "org.a11y.atspi.Text", "GetBoundedRanges", 7 },
    { "org.a11y.atspi.Text", "GetCharacterAtOffset", 1 },
    { "org.a11y.atspi.Text", "GetCharacterExtents", 2 },
    { "org.a11y.atspi.Text", "GetOffsetAtPoint", 3 },
    { "org.a11y.atspi.Text", "GetRangeExtents", 3 },
    { "org.a11y.atspi.Text", "GetSelection", 1 },
    { "org.a11y.atspi.Text", "GetText", 2 },
    { "org.a11y.atspi.Text", "GetTextAfterOffset", 2 },
    { "org.a11y.atspi.Text", "GetTextAtOffset", 2 },
    { "org.a11y.atspi.Text", "GetTextBeforeOffset", 2 },
    { "org.a11y.atspi.Text", "RemoveSelection", 1 },
    { "org.a11y.atspi.Text", "SetCaretOffset", 1 },
    { "org.a11y.atspi.Text", "SetSelection", 3 },
    // The bridge takes every property call as (interface, name[, value]).
    { "org.freedesktop.DBus.Properties", "Get", 2 },
    { "org.freedesktop.DBus.Properties", "Set", 3 },
};

// Refuses a call the bridge would read past the end of: too few arguments, or a property call
// it does not take as such (GetAll: it would read a second argument that is not there).
bool refusedForm(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString interface = message.interface();
    const QString member = message.member();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties") && member != QLatin1String("Get")
        && member != QLatin1String("Set")) {
        connection.send(message.createErrorReply(QDBusError::NotSupported,
                                                 QStringLiteral("Only Get and Set of one property are served")));
        return true;
    }
    for (const Method &method : kMethods) {
        if (interface == QLatin1String(method.interface) && member == QLatin1String(method.member)) {
            if (message.arguments().size() >= method.arguments)
                return false;
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("%1 takes %2 arguments").arg(member).arg(method.arguments)));
            return true;
        }
    }
    return false;
}

// The window a rectangle in window coordinates is taken from, as the bridge finds it for the
// calls it answers itself: the nearest window or dialog around the object.
QRect windowRect(QAccessibleInterface *object)
{
    for (QAccessibleInterface *up = object; up; up = up->parent()) {
        if (up->role() == QAccessible::Window || up->role() == QAccessible::Dialog)
            return up->rect();
    }
    return QRect();
}

// Sits where the bridge's object was and answers the fields' calls listed in the header; every
// other call, and every question about what the objects offer, goes to the bridge's object.
class FieldCalls final : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit FieldCalls(QDBusVirtualObject *bridge)
        : QDBusVirtualObject(bridge) // goes when the bridge's object goes
        , m_bridge(bridge)
    {
    }

    QString introspect(const QString &path) const override
    {
        return m_bridge ? m_bridge->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage
            && (refusedForm(message, connection) || answered(message, connection)))
            return true;
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    static bool answered(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString interface = message.interface();
        const QString member = message.member();
        const bool editable = interface == QLatin1String("org.a11y.atspi.EditableText");
        const bool text = interface == QLatin1String("org.a11y.atspi.Text");
        const char *signature = nullptr;
        if (editable && member == QLatin1String("InsertText"))
            signature = "isi";
        else if (editable && member == QLatin1String("SetTextContents"))
            signature = "s";
        else if (text && member == QLatin1String("GetRangeExtents"))
            signature = "iiu";
        else if (text && member == QLatin1String("GetBoundedRanges"))
            signature = "iiiiuuu";
        else if (editable && (member == QLatin1String("CopyText") || member == QLatin1String("CutText")))
            signature = "ii";
        if (!signature)
            return false;
        TextFieldAccessible *field = fieldAt(message.path());
        if (!field)
            return false;
        if (message.signature() != QLatin1String(signature)) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("%1 takes (%2)").arg(member, QLatin1String(signature))));
            return true;
        }
        const QList<QVariant> arguments = message.arguments();
        if (member == QLatin1String("InsertText")) {
            const bool done = field->insertText(arguments.at(0).toInt(), arguments.at(1).toString(),
                                                arguments.at(2).toInt());
            connection.send(message.createReply(done));
        } else if (member == QLatin1String("CopyText")) {
            field->copyText(arguments.at(0).toInt(), arguments.at(1).toInt());
            connection.send(message.createReply(true));
        } else if (member == QLatin1String("CutText")) {
            connection.send(message.createReply(field->cutText(arguments.at(0).toInt(), arguments.at(1).toInt())));
        } else if (member == QLatin1String("SetTextContents")) {
            connection.send(message.createReply(field->setTextContents(arguments.at(0).toString())));
        } else if (member == QLatin1String("GetBoundedRanges")) {
            // No ranges, as the bridge means to answer; its own answer never reaches the bus
            // (it cannot write the ranges' type), and the client waits for it until it gives up.
            connection.send(message.createReply(QVariant::fromValue(QList<BoundedRange>())));
        } else {
            QRect box = field->rangeExtents(arguments.at(0).toInt(), arguments.at(1).toInt());
            if (box.isNull()) {
                box = QRect(-1, -1, 0, 0);
            } else if (arguments.at(2).toUInt() == kWindowCoordinates) {
                const QRect window = windowRect(field);
                box.translate(-window.x(), -window.y());
            }
            connection.send(message.createReply(QList<QVariant> { box.x(), box.y(), box.width(), box.height() }));
        }
        return true;
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

// Takes the bridge's place on the accessibility bus, if the bridge is there and holds it.
void takeFront()
{
    QDBusConnection bus(kBusName);
    if (!bus.isConnected())
        return;
    QObject *holder = bus.objectRegisteredAt(kObjectsPath);
    if (!holder || qobject_cast<FieldCalls *>(holder))
        return;
    auto *bridge = qobject_cast<QDBusVirtualObject *>(holder);
    if (!bridge)
        return;
    qDBusRegisterMetaType<BoundedRange>();
    qDBusRegisterMetaType<QList<BoundedRange>>();
    auto *front = new FieldCalls(bridge);
    bus.unregisterObject(kObjectsPath);
    if (!bus.registerVirtualObject(kObjectsPath, front, QDBusConnection::SubPath)) {
        bus.registerVirtualObject(kObjectsPath, bridge, QDBusConnection::SubPath);
        delete front;
    }
}

// The bridge turns accessibility on, then puts its object on the bus, in one go: the place is
// taken right after, before any call to the object can be delivered.
class BridgeWatch final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QMetaObject::invokeMethod(QCoreApplication::instance(), takeFront, Qt::QueuedConnection);
    }
};

} // namespace

bool sendTextChanged(TextFieldAccessible *field, int offset, const QString &removed, const QString &inserted)
{
    QDBusConnection bus(kBusName);
    if (!bus.isConnected() || !qobject_cast<FieldCalls *>(bus.objectRegisteredAt(kObjectsPath)))
        return false;
    const QString path = kObjectsPath + u'/' + QString::number(QAccessible::uniqueId(field));
    const auto announce = [&](const char *kind, const QString &text) {
        if (text.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                         QStringLiteral("TextChanged"));
        // The length in code points, as the offsets count; the text as the field presents it.
        qsizetype length = text.size();
        for (qsizetype i = 1; i < text.size(); ++i)
            length -= text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
        signal.setArguments({ QLatin1String(kind), offset, int(length), QVariant::fromValue(QDBusVariant(text)),
                              QVariantMap() });
        bus.send(signal);
    };
    announce("delete", removed);
    announce("insert", inserted);
    return true;
}

void installTextFieldAtSpi()
{
    static BridgeWatch watch;
    static const bool installed = [] {
        QAccessible::installActivationObserver(&watch);
        if (QAccessible::isActive())
            watch.accessibilityActiveChanged(true);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace znk

#include "TextFieldAtSpi.moc"
