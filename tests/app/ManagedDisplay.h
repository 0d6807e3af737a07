#pragma once
// A virtual X server of its own with openbox managing it, for tests of what a window manager does
// to the program's window, and the window's outline read back from the X server itself. Every wait
// is bounded: a server or window manager that does not come up is reported, never waited on.
// Xlib stays inside ManagedDisplay.cpp: its macros (None, Bool, Status) clash with GoogleTest.

#include <memory>
#include <ostream>
#include <string>

struct SDL_Window;

struct WindowGeometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowGeometry& geometry);

// The X window of an SDL window; 0 when SDL does not run it on X.
unsigned long XWindowOf(SDL_Window* window);

class ManagedDisplay
{
public:
    ManagedDisplay();
    // Ends openbox and the server (terminated, killed if they do not go within two seconds).
    ~ManagedDisplay();
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    // Starts Xvfb with one screen of `width` × `height` on a display number it picks itself, then
    // openbox, whose configuration and cache go to `home`. False, with the reason in `why`, when
    // either cannot be started or does not come up within ten seconds.
    bool Start(int width, int height, const std::string& home, std::string* why);
    // ":<number>", for DISPLAY.
    const std::string& Name() const;
    // The window's outline on the screen (the position of its inside top left corner, and its
    // size) as the X server has it; false when the server cannot say.
    bool Read(unsigned long window, WindowGeometry* geometry) const;
    // The outline of what the window manager put around the window (its frame, with the border),
    // or of the window itself when it has no frame; false when the server cannot say.
    bool ReadFrame(unsigned long window, WindowGeometry* geometry) const;

private:
    struct State;
    std::unique_ptr<State> state;
};
