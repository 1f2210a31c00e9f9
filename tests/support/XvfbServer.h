// A private X server for programs that must draw on a real display, a window manager on it, and the
// few X requests that look at what the server shows: where a window and its frame are, whom it is
// transient for, and key presses and clicks as a user makes them.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QStandardPaths>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace CastwardenTest {

// The X keysyms the on-screen tests and benchmarks type.
namespace Keys {
constexpr xcb_keysym_t tabKey = 0xff09;
constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t escapeKey = 0xff1b;
constexpr xcb_keysym_t upKey = 0xff52;
constexpr xcb_keysym_t rightKey = 0xff53;
constexpr xcb_keysym_t downKey = 0xff54;
constexpr xcb_keysym_t shiftKey = 0xffe1;
constexpr xcb_keysym_t controlKey = 0xffe3;
constexpr xcb_keysym_t altKey = 0xffe9;
constexpr xcb_keysym_t bracketLeft = 0x5b;
constexpr xcb_keysym_t bracketRight = 0x5d;
} // namespace Keys

// An Xvfb of its own, started before the application object; `problem` says why there is none.
struct XvfbServer {
    pid_t pid = -1;
    QByteArray display;
    QString problem;

    void start(int width = 1400, int height = 900) {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            problem = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            problem = QStringLiteral("no pipe for Xvfb");
            return;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // It goes with the test, should the test end without stopping it (a crash), and holds none
            // of the test's output open, which would keep a reader of that output waiting.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char ch = 0;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        ::close(fds[0]);
        if (pid < 0 || number.empty()) {
            problem = QStringLiteral("Xvfb did not start");
            stop();
            return;
        }
        display = QByteArray(":") + QByteArray::fromStdString(number);
    }

    // Points the application made next at this server, or at the offscreen platform when it has none
    // (the on-screen tests then skip with `problem`). Returns whether there is a server.
    bool useForQt() const {
        if (!problem.isEmpty()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return false;
        }
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// The test program's own server: started by runOnOwnXServer before the application object, asked by the
// test cases whether there is one (its `problem`) and where it is (its `display`).
inline XvfbServer& ownXServer() {
    static XvfbServer server;
    return server;
}

// Starts the program's own server, points Qt at it, runs `tests` (which makes the application object and
// runs the test cases) and stops the server again; what `tests` returned. Without a server Qt draws
// offscreen, and the test cases skip.
template <class Tests> int runOnOwnXServer(Tests&& tests, int width = 1400, int height = 900) {
    XvfbServer& server = ownXServer();
    server.start(width, height);
    server.useForQt();
    const int status = tests();
    server.stop();
    return status;
}

// A window manager on that server (openbox), as a desktop has one; `problem` says why there is none.
// Started after the server and before the program's first window.
struct WindowManager {
    pid_t pid = -1;
    QString problem;

    void start(const QByteArray& display) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            problem = QStringLiteral("openbox is not installed (scripts/install-deps installs it)");
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::setenv("DISPLAY", display.constData(), 1);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0)
            problem = QStringLiteral("openbox did not start");
    }

    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// A connection of its own to the server, as another client (a window manager, a user's keyboard)
// sees it.
class XClient {
public:
    explicit XClient(const QByteArray& display) {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_minimum = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
        if (mapping) {
            const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
            m_perCode = mapping->keysyms_per_keycode;
            m_symbols.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping));
            std::free(mapping);
        }
    }
    ~XClient() { xcb_disconnect(m_connection); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool usable() const { return !xcb_connection_has_error(m_connection) && !m_symbols.empty(); }

    // The window's rectangle on the screen, as the server has it now.
    std::optional<QRect> screenGeometry(xcb_window_t window) const {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        std::optional<QRect> rect;
        if (origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(origin);
        std::free(geometry);
        return rect;
    }

    // The window's WM_TRANSIENT_FOR, or 0 when it has none.
    xcb_window_t transientFor(xcb_window_t window) const {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        xcb_window_t owner = 0;
        if (property && xcb_get_property_value_length(property) >= int(sizeof(xcb_window_t)))
            owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        std::free(property);
        return owner;
    }

    // The rectangle of the window with the frame a window manager put around it: its ancestor just
    // below the root. The window's own rectangle when nothing framed it.
    std::optional<QRect> frameGeometry(xcb_window_t window) const {
        xcb_window_t framed = window;
        for (;;) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, framed), nullptr);
            if (!tree)
                return std::nullopt;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_WINDOW_NONE)
                break;
            framed = parent;
        }
        return screenGeometry(framed);
    }

    // Whether a window manager runs on the server: it names its check window on the root.
    bool hasWindowManager() const {
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool running = property && xcb_get_property_value_length(property) >= int(sizeof(xcb_window_t));
        std::free(property);
        return running;
    }

    // Whether the server shows the window (mapped, and every parent with it).
    bool isViewable(xcb_window_t window) const {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // A window of this client's at `rect`, not yet mapped.
    xcb_window_t createWindow(QRect rect) {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(m_connection);
        return window;
    }

    void map(xcb_window_t window) {
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
    }

    void destroy(xcb_window_t window) {
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
    }

    // Presses the keys in order and lets them go in reverse, as a chord, through XTEST, which the
    // server treats as coming from the keyboard.
    void chord(const std::vector<xcb_keysym_t>& keys) {
        for (const xcb_keysym_t key : keys)
            fake(XCB_KEY_PRESS, keycode(key));
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            fake(XCB_KEY_RELEASE, keycode(*key));
        xcb_flush(m_connection);
    }

    // Moves the pointer, so that the window under it has the keyboard as it would for a user.
    void pointAt(QPoint point) {
        fake(XCB_MOTION_NOTIFY, 0, point);
        xcb_flush(m_connection);
    }

    // A click of the first button where the pointer is, as a user's.
    void click() {
        fake(XCB_BUTTON_PRESS, 1);
        fake(XCB_BUTTON_RELEASE, 1);
        xcb_flush(m_connection);
    }

    // Moves the pointer to `point` and clicks the first button there, as a user's mouse does.
    void click(QPoint point) {
        fake(XCB_MOTION_NOTIFY, 0, point);
        click();
    }

    // Where the server has the pointer now.
    QPoint pointer() const {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        if (!reply)
            return {-1, -1};
        const QPoint at(reply->root_x, reply->root_y);
        std::free(reply);
        return at;
    }

    // The key that gives `symbol` unshifted, else any key that gives it.
    xcb_keycode_t keycode(xcb_keysym_t symbol) const {
        for (int column = 0; column < m_perCode; ++column)
            for (std::size_t index = std::size_t(column); index < m_symbols.size();
                 index += std::size_t(m_perCode))
                if (m_symbols[index] == symbol)
                    return xcb_keycode_t(m_minimum + index / std::size_t(m_perCode));
        return 0;
    }

private:
    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // The XTEST FakeInput request; libxcb has no binding for it on every system.
    void fake(std::uint8_t type, xcb_keycode_t code, QPoint point = {}) {
        static xcb_extension_t xtest = {"XTEST", 0};
        struct {
            std::uint8_t major = 0, minor = 0;
            std::uint16_t length = 0;
            std::uint8_t type, detail;
            std::uint16_t pad0 = 0;
            std::uint32_t time = 0;
            xcb_window_t root;
            std::uint8_t pad1[8] = {};
            std::int16_t rootX = 0, rootY = 0;
            std::uint8_t pad2[7] = {};
            std::uint8_t device = 0;
        } request{};
        request.type = type;
        request.detail = code;
        request.root = m_root;
        request.rootX = std::int16_t(point.x());
        request.rootY = std::int16_t(point.y());
        static_assert(sizeof(request) == 36);
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        xcb_protocol_request_t header = {1, &xtest, 2, 1};
        xcb_send_request(m_connection, 0, &parts[2], &header);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_minimum = 0;
    int m_perCode = 1;
    std::vector<xcb_keysym_t> m_symbols;
};

} // namespace CastwardenTest
