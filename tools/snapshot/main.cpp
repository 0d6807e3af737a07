// snapshot: runs the viewer's Application offscreen for a few seconds and writes its last frame.
//
//   snapshot [PATH]        (default build/verdaloom.png; its folder must exist)
//
// It starts the same Application the viewer does, on SDL's offscreen driver unless
// SDL_VIDEODRIVER names another, runs its message loop for three seconds, reads the window as its
// last frame showed it (menu bar and scene) into PATH as a PNG and prints PATH and the frame rate. Message
// boxes are recorded rather than shown, so a failed start is printed instead of waiting for an answer; the
// exit code is then 1.

#include "CommandLine.h"
#include "app/Application.h"
#include "platform/core/Clock.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/win/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr double kRunSeconds = 3.0;

double SecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

void PrintRecordedBoxes()
{
    for (const RecordedMessageBox& box : GetRecordedMessageBoxes())
        std::fprintf(stderr, "snapshot: %s %s\n", box.caption.c_str(), box.text.c_str());
}

bool WriteLastFrame(IDirect3DDevice9* device, const char* path)
{
    Image image;
    if (FAILED(ReadWindowImage(device, &image)))
    {
        std::fprintf(stderr, "snapshot: the window could not be read\n");
        return false;
    }
    if (!WritePng(image, path))
    {
        std::fprintf(stderr, "snapshot: cannot write %s\n", path);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    CommandLine commandLine(
        "snapshot", "[PATH]",
        "Runs the viewer offscreen for three seconds on Data/Trees.ksc and writes its last\n"
        "frame to PATH as a PNG (default build/verdaloom.png; the folder must exist).");
    commandLine.Operands(0, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    const std::string pathText =
        commandLine.OperandValues().empty() ? "build/verdaloom.png" : commandLine.OperandValues()[0];
    const char* path = pathText.c_str();
    if (const std::string problem = OutputFolderProblem(pathText); !problem.empty())
    {
        commandLine.Error(pathText + ": " + problem);
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetMessageBoxRecording(true);
    // Keeps video and the GL driver up until exit: a driver unloaded with the last device leaves
    // memory that a sanitised build's leak check can no longer attribute to it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        SDL_GL_LoadLibrary(nullptr);

    Application& application = GetApplication();
    if (!application.Initialize())
    {
        PrintRecordedBoxes();
        std::fprintf(stderr, "snapshot: start-up failed\n");
        return 1;
    }

    LARGE_INTEGER start{};
    QueryPerformanceCounter(&start);
    unsigned frames = 0;
    bool quit = false;
    while (!quit && SecondsSince(start) < kRunSeconds)
    {
        const Application::PumpResult result = application.PumpOnce();
        frames += result == Application::PumpResult::Frame;
        quit = result == Application::PumpResult::Quit;
    }
    const double seconds = SecondsSince(start);

    const bool written = frames > 0 && WriteLastFrame(application.device, path);
    const DWORD rate = application.timer.GetFrameRate();
    application.Shutdown();
    PrintRecordedBoxes();
    if (!written)
        return 1;
    std::printf("%s\n", path);
    std::printf("frame rate: %u FPS (%u frames in %.2f s)\n", unsigned(rate), frames, seconds);
    return 0;
}
