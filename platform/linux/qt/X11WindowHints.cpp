#include "platform/linux/qt/X11WindowHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace cg {

namespace {

// A window manager answers a frame request within a few milliseconds, but a busy one
// can take far longer, and the frame decides where the centre is; one that has not
// answered in this time is taken to have none to give.
constexpr int kFrameRequestPolls = 500;
constexpr auto kFrameRequestPollInterval = std::chrono::milliseconds(2);

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

template <typename Value>
std::vector<Value> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t property, xcb_atom_t type) {
    std::vector<Value> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const Value*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return root;
}

bool Contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

std::optional<QMargins> FrameExtents(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t extents, qreal pixelRatio) {
    const auto values = ReadProperty<std::uint32_t>(connection, window, extents, XCB_ATOM_CARDINAL);
    if (values.size() != 4) {
        return std::nullopt;
    }
    // Left, right, top, bottom, in device pixels.
    const auto scaled = [&](std::uint32_t value) {
        return static_cast<int>(std::lround(value / pixelRatio));
    };
    return QMargins(scaled(values[0]), scaled(values[2]), scaled(values[1]), scaled(values[3]));
}

}  // namespace

void MarkSkipTaskbar(QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (!Contains(ReadProperty<xcb_atom_t>(connection, id, state, XCB_ATOM_ATOM), skip)) {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                            &skip);
    }
    xcb_flush(connection);
}

std::optional<QMargins> RequestFrameExtents(Qt::WindowFlags flags, QSize size) {
    xcb_connection_t* connection = Connection();
    if (!connection) {
        return std::nullopt;
    }
    QWidget standIn(nullptr, flags);
    standIn.setFixedSize(size);
    const auto id = static_cast<xcb_window_t>(standIn.winId());
    const qreal pixelRatio = standIn.devicePixelRatioF();
    const xcb_atom_t extents = InternAtom(connection, "_NET_FRAME_EXTENTS");
    const xcb_window_t root = RootOf(connection, id);
    const xcb_atom_t request = InternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const auto supported = ReadProperty<xcb_atom_t>(
        connection, root, InternAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (root == XCB_WINDOW_NONE || !Contains(supported, request)) {
        return std::nullopt;
    }

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    for (int poll = 0; poll < kFrameRequestPolls; ++poll) {
        if (auto answered = FrameExtents(connection, id, extents, pixelRatio)) {
            return answered;
        }
        std::this_thread::sleep_for(kFrameRequestPollInterval);
    }
    return std::nullopt;
}

}  // namespace cg
