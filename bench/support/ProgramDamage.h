// What other processes draw on an X server, seen from outside them: the screen is watched with the
// DAMAGE extension, and each rectangle the server reports drawn is kept with the moment it arrived
// here, the server's time of the drawing and the process whose window was shown there (its
// _NET_WM_PID). The server's own time of each key and button press is kept too (the input
// extension's raw events, which every client may watch on the root), so that an input's figure runs
// on the server's clock from the input to the end of the drawing.
#pragma once

#include <QByteArray>
#include <QRect>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace CastwardenBench {

class ProgramDamage {
public:
    using Clock = std::chrono::steady_clock;

    struct Drawn {
        Clock::time_point arrived;
        std::uint32_t serverTime = 0;
        // The process that owns the window drawn into, and where in that window.
        int pid = 0;
        QRect rect;
    };

    explicit ProgramDamage(const QByteArray& display) {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event;
        // The server answers damage requests only once the client has said which version it speaks.
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                                 nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        // The root's damage covers every window on it: watched from before any program starts, so
        // that no first frame can be drawn before the watch begins.
        xcb_damage_create(m_connection, xcb_generate_id(m_connection), m_root,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, 11, "_NET_WM_PID");
        if (xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(m_connection, cookie, nullptr)) {
            m_pidAtom = atom->atom;
            std::free(atom);
        }
        watchPresses();
        roundTrip();
        m_usable = m_pidAtom != 0 && m_inputOpcode != 0;
    }
    ~ProgramDamage() { xcb_disconnect(m_connection); }
    ProgramDamage(const ProgramDamage&) = delete;
    ProgramDamage& operator=(const ProgramDamage&) = delete;

    bool usable() const { return m_usable && !xcb_connection_has_error(m_connection); }

    // Reads what the server has sent until `deadline`, or only what is there now when it has passed.
    void readUntil(Clock::time_point deadline) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(event);
                std::free(event);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return;
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            if (::poll(&descriptor, 1, int(std::min<long long>(left.count(), 5))) < 0)
                return;
        }
    }

    // Forgets the presses seen so far, before an input is sent.
    void forgetPresses() { m_presses.clear(); }

    // The server's time of the last of `count` presses since `forgetPresses`, read as they come
    // until `deadline`; none when they have not all come by then.
    std::optional<std::uint32_t> pressTime(std::size_t count, Clock::time_point deadline) {
        while (m_presses.size() < count && Clock::now() < deadline)
            readUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(2)));
        if (m_presses.size() < count)
            return std::nullopt;
        return m_presses[count - 1];
    }

    // What process `pid`'s windows have had drawn since the last take; what other processes drew in
    // the meantime is forgotten.
    std::vector<Drawn> take(int pid) {
        std::vector<Drawn> taken;
        for (const Drawn& drawn : m_drawn)
            if (drawn.pid == pid)
                taken.push_back(drawn);
        m_drawn.clear();
        return taken;
    }

    // The largest window of process `pid` that the server shows, 0 while it shows none.
    xcb_window_t mainWindow(int pid) {
        xcb_window_t largest = 0;
        int largestArea = 0;
        for (const auto& [window, mapped] : m_mapped)
            if (mapped.pid == pid && mapped.rect.width() * mapped.rect.height() > largestArea) {
                largestArea = mapped.rect.width() * mapped.rect.height();
                largest = window;
            }
        return largest;
    }

    // Gives the window the keyboard, as a window manager does for the window clicked.
    void focus(xcb_window_t window) {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        roundTrip();
    }

    // The process that owns the window (its _NET_WM_PID), 0 when it says none.
    int owner(xcb_window_t window) {
        auto known = m_owners.find(window);
        if (known != m_owners.end() && known->second)
            return known->second;
        int pid = 0;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        if (property && xcb_get_property_value_length(property) >= 4)
            std::memcpy(&pid, xcb_get_property_value(property), 4);
        std::free(property);
        m_owners[window] = pid;
        return pid;
    }

private:
    // A child of the root's rectangle, which is where it is on the screen.
    QRect geometry(xcb_window_t window) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        QRect rect;
        if (reply)
            rect = QRect(reply->x, reply->y, reply->width, reply->height);
        std::free(reply);
        return rect;
    }

    // Asks for the input extension's raw key and button presses of the master devices, which the
    // server sends to every client that selects them on the root, whoever has the focus or a grab.
    // libxcb has no binding for the extension on every system, so the two requests are written here.
    void watchPresses() {
        static xcb_extension_t input = {"XInputExtension", 0};
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &input);
        if (!extension || !extension->present)
            return;
        // Raw events reach the root even under a grab from version 2.1 on.
        struct {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            std::uint16_t majorVersion = 2, minorVersion = 2;
        } version{};
        iovec versionPart[3];
        versionPart[2] = {&version, sizeof(version)};
        xcb_protocol_request_t versionHeader = {1, &input, xiQueryVersion, 0};
        const unsigned int sequence = xcb_send_request(m_connection, 0, &versionPart[2], &versionHeader);
        xcb_generic_error_t* error = nullptr;
        void* reply = xcb_wait_for_reply(m_connection, sequence, &error);
        std::free(error);
        if (!reply)
            return;
        std::uint16_t major = 0;
        std::uint16_t minor = 0;
        std::memcpy(&major, static_cast<const char*>(reply) + 8, 2);
        std::memcpy(&minor, static_cast<const char*>(reply) + 10, 2);
        std::free(reply);
        if (major < 2 || (major == 2 && minor < 1))
            return;
        struct {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            xcb_window_t window = 0;
            std::uint16_t maskCount = 1, pad = 0;
            std::uint16_t device = allMasterDevices, maskLength = 1;
            std::uint32_t mask = (1u << rawKeyPress) | (1u << rawButtonPress);
        } select{};
        select.window = m_root;
        static_assert(sizeof(select) == 20);
        iovec selectPart[3];
        selectPart[2] = {&select, sizeof(select)};
        xcb_protocol_request_t selectHeader = {1, &input, xiSelectEvents, 1};
        xcb_send_request(m_connection, 0, &selectPart[2], &selectHeader);
        m_inputOpcode = extension->major_opcode;
    }

    void roundTrip() {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    void handle(xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            // A raw event: its extension's opcode, its type and its time at these offsets.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(event);
            std::uint16_t rawType = 0;
            std::uint32_t time = 0;
            std::memcpy(&rawType, bytes + 8, 2);
            std::memcpy(&time, bytes + 12, 4);
            if (bytes[1] == m_inputOpcode && (rawType == rawKeyPress || rawType == rawButtonPress))
                m_presses.push_back(time);
            return;
        }
        if (type == XCB_MAP_NOTIFY) {
            // Asked now, while the window is there: a probe that quits at its first frame destroys it
            // soon after.
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            m_mapped[window] = {owner(window), geometry(window)};
            return;
        }
        if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            auto mapped = m_mapped.find(configured->window);
            if (mapped != m_mapped.end())
                mapped->second.rect =
                    QRect(configured->x, configured->y, configured->width, configured->height);
            return;
        }
        if (type == XCB_UNMAP_NOTIFY) {
            m_mapped.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
            return;
        }
        if (type == XCB_DESTROY_NOTIFY) {
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            m_mapped.erase(window);
            m_owners.erase(window);
            return;
        }
        if (m_damageEvent && type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            const Clock::time_point arrived = Clock::now();
            const QRect rect(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
            // The window shown where it was drawn, as the server had its windows at that moment:
            // events come in the server's order.
            for (const auto& [window, mapped] : m_mapped)
                if (mapped.rect.intersects(rect)) {
                    m_drawn.push_back(
                        {arrived, damage->timestamp, mapped.pid, rect.translated(-mapped.rect.topLeft())});
                    return;
                }
        }
    }

    static constexpr std::uint8_t xiSelectEvents = 46;
    static constexpr std::uint8_t xiQueryVersion = 47;
    static constexpr std::uint16_t allMasterDevices = 1;
    static constexpr std::uint16_t rawKeyPress = 13;
    static constexpr std::uint16_t rawButtonPress = 15;

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_inputOpcode = 0;
    std::vector<std::uint32_t> m_presses;
    xcb_atom_t m_pidAtom = 0;
    std::uint8_t m_damageEvent = 0;
    bool m_usable = false;
    std::vector<Drawn> m_drawn;
    std::map<xcb_window_t, int> m_owners;
    struct Mapped {
        int pid = 0;
        QRect rect;
    };
    std::map<xcb_window_t, Mapped> m_mapped;
};

} // namespace CastwardenBench
