/*
 * Runs a private X server with a window manager on it, and reads window positions and sizes back
 * over an X connection of its own. Start works in a fixed order: spawn the server, learn its
 * display number through a pipe, connect, spawn the window manager, then wait until it announces
 * itself on the root window. The reading methods use the connection opened there and return false
 * without one. Failures are reported as false plus a reason string. The destructor undoes the
 * start, closing the connection before it ends the two programs.
 */
#include "ManagedDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
// Applied separately to the server's display number and to the window manager's announcement, so a
// slow start can take about twice this.
constexpr std::chrono::seconds kStartLimit{10};

// A program started for the test and ended with it.
class ChildProcess
{
public:
    ChildProcess() = default;
    // A copy would hold the same process id, and both destructors would then signal and reap it.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Starts `arguments` (found on PATH) with `environment`, its output thrown away. False when it
    // cannot be started.
    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    {
        // The pointers lead into the strings of `arguments`, which outlive the spawn call; the
        // cast is there because the spawn interface takes non-const char pointers.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawnp returns an error number and leaves the id unspecified on failure, so it is
        // reset here before Stop could signal it.
        if (result != 0)
            pid = -1;
        return pid > 0;
    }

    bool Running()
    {
        // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. That
        // call also reaps it, so the id is forgotten at once: the system may hand it to an
        // unrelated process.
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    void Stop()
    {
        // Also covers a child never started, already stopped or ended by itself, so Stop can be
        // called repeatedly.
        if (!Running())
            return;
        kill(pid, SIGTERM);
        for (const auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;)
        {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Two seconds after the polite request the child is killed outright. SIGKILL cannot be
        // caught, so the wait below may block.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

// The process's environment with `changes` ("NAME=value") replacing or adding variables.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** variable = environ; *variable; ++variable)
    {
        const std::string entry = *variable;
        bool replaced = false;
        for (const std::string& change : changes)
        {
            // The length includes the '=': for "HOME=/tmp/x" it is 5, so "HOME=/root" is replaced
            // while "HOMEPAGE=a" stays. Each change must contain an '='.
            const std::size_t name = change.find('=') + 1;
            replaced = replaced || entry.compare(0, name, change, 0, name) == 0;
        }
        if (!replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// The first line written to `descriptor` within the start limit; empty when none comes.
std::string ReadLine(int descriptor)
{
    std::string line;
    for (const auto end = Clock::now() + kStartLimit; Clock::now() < end;)
    {
        pollfd waiting{descriptor, POLLIN, 0};
        // Polling in steps of 100 ms brings a silent descriptor back to the deadline check, where
        // a plain read would block.
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        char c = 0;
        // End of file means the writer has gone; a line begun but not finished is dropped.
        if (read(descriptor, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

// Nothing the test asks of the X server may end the process, as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*)
{
    // With the error swallowed, the failed Xlib request returns its zero status, which the callers
    // test.
    return 0;
}

bool Fail(std::string* why, const std::string& reason)
{
    *why = reason;
    return false;
}
} // namespace

unsigned long XWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before the query, to know which structure layout
    // the caller was built with.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

std::ostream& operator<<(std::ostream& out, const WindowGeometry& geometry)
{
    return out << geometry.width << " x " << geometry.height << " at " << geometry.x << ", " << geometry.y;
}

// A null `display` marks that there is no connection yet, as after a start that failed early.
struct ManagedDisplay::State
{
    ChildProcess server;
    ChildProcess windowManager;
    std::string name;
    Display* display = nullptr;

    // A window manager announces itself with its supporting window on the root window.
    bool WindowManagerRunning() const
    {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &remaining, &data);
        if (data)
            XFree(data);
        // A missing property also returns Success, but with type None and no items, so the type
        // and count decide.
        return status == Success && type == XA_WINDOW && count == 1;
    }
};

ManagedDisplay::ManagedDisplay() : state(new State) {}

ManagedDisplay::~ManagedDisplay()
{
    // Closed while the server still lives, since Xlib's default reaction to a broken connection is
    // to exit the process.
    if (state->display)
        XCloseDisplay(state->display);
    state->windowManager.Stop();
    state->server.Stop();
}

bool ManagedDisplay::Start(int width, int height, const std::string& home, std::string* why)
{
    const std::string limit = std::to_string(kStartLimit.count()) + " s";
    // The server writes its display number into the pipe once it takes connections; only the
    // writing end goes to the server.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return Fail(why, "no pipe for the X server's display number");
    // Both ends were created close-on-exec; clearing the flag on the writing end alone lets the
    // server inherit it under the same number that is passed as text.
    const bool started = fcntl(ready[1], F_SETFD, 0) == 0 &&
                         state->server.Start({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                              std::to_string(width) + "x" + std::to_string(height) + "x24",
                                              "-nolisten", "tcp", "-noreset"},
                                             EnvironmentWith({}));
    // Our copy must go before reading: while it is open, a server that dies would never produce
    // end of file, and ReadLine would wait out its limit.
    close(ready[1]);
    const std::string number = started ? ReadLine(ready[0]) : std::string();
    close(ready[0]);
    if (!started)
        return Fail(why, "Xvfb cannot be started (the xvfb package is missing?)");
    if (number.empty())
        return Fail(why, "Xvfb reported no display within " + limit);
    state->name = ":" + number;

    XSetErrorHandler(IgnoreXError);
    state->display = XOpenDisplay(state->name.c_str());
    if (!state->display)
        return Fail(why, "no connection to Xvfb on " + state->name);

    // The home and XDG directories point at `home`, which keeps the user's own openbox settings
    // from affecting the result.
    if (!state->windowManager.Start(
            {"openbox", "--sm-disable"},
            EnvironmentWith({"DISPLAY=" + state->name, "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                             "XDG_CACHE_HOME=" + home, "XDG_DATA_HOME=" + home})))
        return Fail(why, "openbox cannot be started (the openbox package is missing?)");
    for (const auto end = Clock::now() + kStartLimit; !state->WindowManagerRunning();)
    {
        // Checked on each pass so that an early exit is reported as such at once, not as a
        // timeout.
        if (!state->windowManager.Running())
            return Fail(why, "openbox ended before it managed the display");
        if (Clock::now() > end)
            return Fail(why, "openbox did not manage the display within " + limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

const std::string& ManagedDisplay::Name() const
{
    return state->name;
}

bool ManagedDisplay::Read(unsigned long window, WindowGeometry* geometry) const
{
    XWindowAttributes attributes{};
    if (!state->display || !XGetWindowAttributes(state->display, window, &attributes))
        return false;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be the window manager's
    // frame; translating the window's own origin gives root coordinates.
    if (!XTranslateCoordinates(state->display, window, attributes.root, 0, 0, &geometry->x, &geometry->y,
                               &child))
        return false;
    geometry->width = attributes.width;
    geometry->height = attributes.height;
    return true;
}

bool ManagedDisplay::ReadFrame(unsigned long window, WindowGeometry* geometry) const
{
    if (!state->display)
        return false;
    // The frame is the window's ancestor that is a child of the root window.
    Window frame = window;
    for (;;)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(state->display, frame, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        // A window that was never put in a frame has the root as its parent and counts as its own
        // frame; the root itself has parent 0.
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    // The frame's parent is the root, so its position needs no translation. X sizes leave out the
    // border, which is added on both sides: width 398 with a border of 1 gives 400.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(state->display, frame, &attributes))
        return false;
    *geometry = {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                 attributes.height + 2 * attributes.border_width};
    return true;
}
