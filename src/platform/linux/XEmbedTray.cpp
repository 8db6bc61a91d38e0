/*
 * Finds which program runs the XEmbed system tray on an X display, and where such a tray puts new
 * icons. xembedTrayProgram connects to the display, looks up the window that owns the screen's
 * system tray selection, reads that window's _NET_WM_PID, and returns that process's command name
 * from the proc root. Each step that fails yields nothing.
 */
#include "platform/linux/XEmbedTray.h"

#include "platform/Log.h"
#include "platform/linux/ProcFiles.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace morvanex::platform {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A reply xcb allocated, freed with free().
template <typename T> struct Reply {
    // The deleter is std::free because xcb allocates replies with malloc; the bool conversion
    // tells whether a reply came back at all.
    std::unique_ptr<T, decltype(&std::free)> value;
    explicit Reply(T* reply) : value(reply, &std::free) {}
    T* operator->() const { return value.get(); }
    explicit operator bool() const { return value != nullptr; }
};

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()),
        nullptr));
    // XCB_ATOM_NONE stands in for an atom that could not be interned, and callers test for it.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

NewItemPlacement xembedPlacementOfProgram(QByteArrayView program) {
    // Only trayer is taken to put new icons at the left; every other program is taken to append at
    // the right.
    return program == QByteArrayView("trayer") ? NewItemPlacement::leftmost
                                               : NewItemPlacement::rightmost;
}

std::optional<QByteArray> xembedTrayProgram(const Roots& roots, const QString& display) {
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    // An empty display name passes null, which lets xcb use DISPLAY; screenNumber receives the
    // screen the name selects.
    const Connection connection(
        xcb_connect(display.isEmpty() ? nullptr : name.constData(), &screenNumber));
    // xcb_connect returns a connection object even when it fails, with its error state set, so
    // both the pointer and the error state are tested.
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        qCInfo(log::platform) << "no X display to find the system tray on";
        return std::nullopt;
    }
    xcb_connection_t* const c = connection.get();
    // The tray selection is kept per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0".
    const xcb_atom_t selection =
        atom(c, QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    const xcb_atom_t pidAtom = atom(c, QByteArrayLiteral("_NET_WM_PID"));
    if (selection == XCB_ATOM_NONE || pidAtom == XCB_ATOM_NONE)
        return std::nullopt;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // Only one 32-bit value is asked for; a property of another format, or one shorter than 4
    // bytes, gives no process id.
    if (!property || property->format != 32 ||
        xcb_get_property_value_length(property.value.get()) < 4) {
        qCInfo(log::platform) << "the system tray's window does not say which process it is";
        return std::nullopt;
    }
    const quint32 pid = *static_cast<const quint32*>(xcb_get_property_value(property.value.get()));
    // Yields nothing when the process's comm file cannot be read.
    return procfiles::readLine(roots.proc + QLatin1Char('/') + QString::number(pid) +
                               QStringLiteral("/comm"));
}

} // namespace morvanex::platform
