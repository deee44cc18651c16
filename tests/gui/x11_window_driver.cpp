// Starts a window program on the X display of the environment, waits for its top-level window
// with the given title, asks it to close as a window manager would (WM_DELETE_WINDOW) and checks
// that the program then ends by itself with exit code 0.
//
// Usage: x11_window_driver TITLE PROGRAM [ARGS...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each wait polls every 100 ms, so 60 seconds allow about 600 attempts before giving up.
constexpr auto kWaitForWindow = std::chrono::seconds(60);
constexpr auto kWaitForExit = std::chrono::seconds(60);

// The deleter closes the display connection on every return from main, the fail paths included.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
std::string title_of(Display* display, Window window) {
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length of 1024 counts 32-bit units, so a title of up to 4096 bytes is read whole, and
    // count is the number of 8-bit items, that is, bytes.
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        // An empty _NET_WM_NAME falls through to WM_NAME.
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Depth-first search of the window tree for a mapped window with the title.
std::optional<Window> find_window(Display* display, Window root, const std::string& title) {
    Window parent_return = 0, root_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_return, &parent_return, &children, &count) == 0)
        return std::nullopt;
    // The child list is copied and freed before recursing, so every level releases its Xlib
    // buffer, and a null list with a count of 0 gives an empty vector.
    std::vector<Window> list(children, children + count);
    if (children != nullptr) XFree(children);
    for (Window w : list) {
        XWindowAttributes attributes;
        // A window is tested before its children are searched, so the outermost viewable match
        // wins, and unmapped windows never match.
        if (XGetWindowAttributes(display, w, &attributes) != 0 &&
            attributes.map_state == IsViewable && title_of(display, w) == title)
            return w;
        if (auto found = find_window(display, w, title)) return found;
    }
    return std::nullopt;
}

// When given a child, it kills and reaps it so no process is left behind; callers pass -1 before
// the fork or once the child is already reaped.
int fail(const char* message, pid_t child) {
    std::fprintf(stderr, "x11_window_driver: %s\n", message);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11_window_driver TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string title = argv[1];
    // A null name makes Xlib use the DISPLAY variable of the environment.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return fail("cannot open the X display", -1);

    const pid_t child = fork();
    if (child < 0) return fail("cannot start the program", -1);
    if (child == 0) {
        // execv takes the path as given, without a PATH search, and argv + 2 makes PROGRAM its own
        // argv[0]; if exec fails, _exit skips the exit handlers and stdio buffers copied from the
        // parent.
        execv(argv[2], argv + 2);
        std::perror("exec");
        _exit(127);
    }

    std::optional<Window> window;
    const auto window_deadline = Clock::now() + kWaitForWindow;
    while (!window && Clock::now() < window_deadline) {
        int status = 0;
        // A child that has already ended is reaped here, so fail gets -1 rather than a pid to
        // kill.
        if (waitpid(child, &status, WNOHANG) == child)
            return fail("the program ended before showing its window", -1);
        window = find_window(display.get(), DefaultRootWindow(display.get()), title);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!window) return fail("no window with the title appeared", child);
    std::printf("window 0x%lx found\n", static_cast<unsigned long>(*window));

    // Zeroing the event first leaves every field not set below at 0.
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // data.l[0] carries the WM_DELETE_WINDOW atom and l[1] a timestamp; the empty event mask sends
    // it only to the window's own client, and XFlush pushes it out because no later Xlib call
    // would.
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), *window, False, NoEventMask, &event);
    XFlush(display.get());

    const auto exit_deadline = Clock::now() + kWaitForExit;
    while (Clock::now() < exit_deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // Only a normal exit with code 0 passes; a death by signal or a nonzero code prints
            // the raw status and returns 1 without fail, since the child is already reaped.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                std::printf("the program closed with exit code 0\n");
                return 0;
            }
            std::fprintf(stderr, "x11_window_driver: the program ended with status %d\n", status);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail("the program did not end after its window was closed", child);
}
