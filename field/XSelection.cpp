/*
 * Fetches another X client's selection text through a private xcb connection that lives for one
 * call. After connecting and finding an owner, the read asks for the list of offered targets,
 * picks one text target, converts to it, and decodes the bytes by the type that came back. Each
 * conversion lands in a property on a hidden window, where it is read and then deleted; that
 * deletion also paces an incremental transfer. A clock started at construction is shared by the
 * event waits, so time spent in one shortens the next.
 */
#include "XSelection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace znk {

namespace {

// The values index both kAtomNames and m_atoms, so the order here must match the name table, with
// AtomCount last.
enum Atom : std::size_t { Clipboard, Targets, Incr, Utf8String, PlainUtf8, Plain, OurProperty, AtomCount };

constexpr std::array<const char *, AtomCount> kAtomNames {
    "CLIPBOARD", "TARGETS", "INCR", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "_ZNAKOVNIK_SELECTION",
};

// A property's content as read from the server. The format is the item width in bits (8, 16 or 32)
// and stays 0 when the property does not exist, so the callers' format checks reject that case
// too.
struct Property {
    xcb_atom_t type { XCB_NONE };
    int format { 0 };
    QByteArray bytes;
};

// Owns the connection and the window that conversions are addressed to. Call connect() first and
// go on only if it returned true, since the other requests need the window and the atoms it sets
// up.
class Requestor {
public:
    Requestor(int timeoutMs, qsizetype maxBytes)
        : m_timeoutMs(timeoutMs)
        , m_maxBytes(maxBytes)
    {
        m_clock.start();
    }
    Requestor(const Requestor &) = delete;
    Requestor &operator=(const Requestor &) = delete;
    ~Requestor()
    {
        // xcb_connect returns an object even on failure, and that too must be disconnected.
        // Closing the connection also destroys the window on the server.
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool connect()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // The display string may name a screen other than the first, so the iterator is advanced
        // to that number.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0)
            return false;
        // All the requests go out before the first reply is awaited, so the names cost about one
        // round trip instead of one each.
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies {};
        for (std::size_t i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(m_connection, 0, uint16_t(strlen(kAtomNames[i])), kAtomNames[i]);
        for (std::size_t i = 0; i < AtomCount; ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookies[i], nullptr);
            if (!reply)
                return false;
            m_atoms[i] = reply->atom;
            free(reply);
        }
        m_window = xcb_generate_id(m_connection);
        // Without this mask the server would not report property changes, and incremental() would
        // never see a part arrive.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        return true;
    }

    [[nodiscard]] xcb_atom_t atom(Atom which) const { return m_atoms[which]; }
    [[nodiscard]] bool timedOut() const { return m_timedOut; }
    [[nodiscard]] bool isText(xcb_atom_t type) const
    {
        return type == atom(Utf8String) || type == atom(PlainUtf8) || type == XCB_ATOM_STRING || type == atom(Plain);
    }

    [[nodiscard]] bool hasOwner(xcb_atom_t selection)
    {
        xcb_get_selection_owner_reply_t *reply
            = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        free(reply);
        return owned;
    }

    // Asks the owner to convert the selection to `target` and reads what it put in our property;
    // nullopt when it refuses or does not answer in time.
    std::optional<Property> convert(xcb_atom_t selection, xcb_atom_t target)
    {
        xcb_convert_selection(m_connection, m_window, selection, target, atom(OurProperty), XCB_CURRENT_TIME);
        // Nothing here waits for a reply, which would flush by itself, and waitFor only listens,
        // so the request has to be pushed out now.
        xcb_flush(m_connection);
        std::optional<xcb_atom_t> property;
        waitFor([&](const xcb_generic_event_t *event) {
            // The top bit marks an event sent by another client, as a selection owner's answer is,
            // so it is masked off before comparing.
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (notify->requestor != m_window || notify->selection != selection || notify->target != target)
                return false;
            property = notify->property;
            return true;
        });
        // An unset optional means no answer came; XCB_NONE means the owner answered but refused.
        if (!property || *property == XCB_NONE)
            return std::nullopt;
        return take(*property);
    }

    // The rest of an incremental transfer, whose start the property held: each part the owner
    // writes is read and deleted, which asks for the next, until an empty part ends it.
    std::optional<Property> incremental()
    {
        Property whole;
        for (;;) {
            const bool arrived = waitFor([&](const xcb_generic_event_t *event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                // Deleting the property raises the same event with another state, so only a new
                // value counts as a part.
                return notify->window == m_window && notify->atom == atom(OurProperty)
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!arrived)
                return std::nullopt;
            const std::optional<Property> part = take(atom(OurProperty));
            if (!part || part->format != 8 || !isText(part->type))
                return std::nullopt;
            // If the very first part is empty, the result keeps format 0 and the caller reports no
            // text.
            if (part->bytes.isEmpty())
                return whole;
            whole.type = part->type;
            whole.format = 8;
            // Takes no more than the room left: with a limit of 10 and 8 bytes held, a 5-byte part
            // adds 2 and the transfer stops there, without waiting for the empty part.
            whole.bytes += part->bytes.first(std::min(part->bytes.size(), m_maxBytes - whole.bytes.size()));
            if (whole.bytes.size() >= m_maxBytes)
                return whole;
        }
    }

private:
    // Reads the property whole (up to the byte limit) and deletes it.
    std::optional<Property> take(xcb_atom_t property)
    {
        Property read;
        uint32_t offset = 0; // in 32-bit units
        for (;;) {
            // The length is asked in 32-bit units, rounded up and capped at 4 MiB a request. A
            // limit of 10 bytes asks for 3 units, and the 2 bytes too many are truncated after the
            // loop.
            const uint32_t wanted = uint32_t(std::min<qsizetype>((m_maxBytes - read.bytes.size() + 3) / 4, 1 << 20));
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, wanted),
                nullptr);
            if (!reply)
                return std::nullopt;
            std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> owned(reply, &free);
            read.type = reply->type;
            read.format = reply->format;
            const int length = xcb_get_property_value_length(reply);
            read.bytes.append(static_cast<const char *>(xcb_get_property_value(reply)), length);
            // When more bytes remain, the server has filled the request, so the length is a
            // multiple of 4 and the division loses nothing.
            offset += uint32_t(length / 4);
            if (reply->bytes_after == 0 || length == 0 || read.bytes.size() >= m_maxBytes)
                break;
        }
        if (read.bytes.size() > m_maxBytes)
            read.bytes.truncate(m_maxBytes);
        // The deletion tells an owner sending incrementally to write its next part, so it must
        // come after the reading and be flushed at once.
        xcb_delete_property(m_connection, m_window, property);
        xcb_flush(m_connection);
        return read;
    }

    // Waits for the event `matches` takes, until the one time limit of the whole read runs out.
    template <typename Matches>
    bool waitFor(Matches matches)
    {
        for (;;) {
            // The queue is emptied before sleeping, because events xcb has already read from the
            // socket would not wake poll. Events that do not match are dropped, including the
            // notice of the property write that precedes an owner's answer.
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool found = matches(event);
                free(event);
                if (found)
                    return true;
            }
            const qint64 left = m_timeoutMs - m_clock.elapsed();
            if (xcb_connection_has_error(m_connection) || left <= 0) {
                // A broken connection ends the wait as well, but counts as a timeout only if the
                // time has also run out.
                m_timedOut = left <= 0;
                return false;
            }
            pollfd socket { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
            ::poll(&socket, 1, int(left));
        }
    }

    int m_timeoutMs;
    qsizetype m_maxBytes;
    QElapsedTimer m_clock;
    xcb_connection_t *m_connection { nullptr };
    xcb_window_t m_window { XCB_NONE };
    std::array<xcb_atom_t, AtomCount> m_atoms {};
    bool m_timedOut { false };
};

// Goes by the type the owner actually delivered, which may differ from the one requested. Plain
// text names no charset and is read in the locale's encoding; both UTF-8 types reach the last
// line.
QString decoded(const Requestor &x, const Property &property)
{
    if (property.type == XCB_ATOM_STRING)
        return QString::fromLatin1(property.bytes);
    if (property.type == x.atom(Plain))
        return QString::fromLocal8Bit(property.bytes);
    return QString::fromUtf8(property.bytes);
}

} // namespace

std::optional<XSelectionRead> readXSelectionText(XSelectionName name, int timeoutMs, qsizetype maxBytes)
{
    Requestor x(timeoutMs, maxBytes);
    if (!x.connect())
        return std::nullopt;
    XSelectionRead result;
    const xcb_atom_t selection = name == XSelectionName::Clipboard ? x.atom(Clipboard) : xcb_atom_t(XCB_ATOM_PRIMARY);
    // No owner gives an empty result rather than nullopt, because the X server was reached and the
    // selection is simply empty.
    if (!x.hasOwner(selection))
        return result;

    const std::optional<Property> targets = x.convert(selection, x.atom(Targets));
    result.timedOut = x.timedOut();
    if (!targets || targets->format != 32)
        return result;
    // Each atom takes 4 bytes on the wire; a remainder is dropped, so a list cut at 10 bytes
    // yields 2 atoms.
    QList<xcb_atom_t> offered(targets->bytes.size() / 4);
    memcpy(offered.data(), targets->bytes.constData(), std::size_t(offered.size()) * 4);
    // The one form asked for: UTF-8 first, as every current toolkit offers it.
    xcb_atom_t chosen = XCB_NONE;
    // The order of this list decides, not the owner's: an owner offering both text/plain and
    // STRING is asked for STRING.
    for (const xcb_atom_t wanted : { x.atom(Utf8String), x.atom(PlainUtf8), xcb_atom_t(XCB_ATOM_STRING), x.atom(Plain) }) {
        if (offered.contains(wanted)) {
            chosen = wanted;
            break;
        }
    }
    if (chosen == XCB_NONE)
        return result;

    std::optional<Property> text = x.convert(selection, chosen);
    // The INCR property only announces the transfer. convert() has already deleted it, which is
    // the owner's cue to begin, so the parts are collected right away.
    if (text && text->type == x.atom(Incr))
        text = x.incremental();
    result.timedOut = x.timedOut();
    if (!text || text->format != 8 || !x.isText(text->type))
        return result;
    result.text = decoded(x, *text);
    return result;
}

} // namespace znk
