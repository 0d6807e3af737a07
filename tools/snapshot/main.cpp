// snapshot: runs the viewer's Application offscreen for a few seconds and writes its last frame.
//
//   snapshot [options] [PATH]   (default build/verdaloom.png; its folder must exist)
//
// It starts the same Application the viewer does, on SDL's offscreen driver unless
// SDL_VIDEODRIVER names another, runs its message loop for three seconds (or --seconds), reads the
// window as its last frame showed it (menu bar and scene) into PATH as a PNG and prints PATH and the
// frame rate. --world opens another world or .x file, --size gives the window another size, --eye,
// --yaw and --pitch put the camera elsewhere. Message boxes are recorded rather than shown, so a
// failed start is printed instead of waiting for an answer; the exit code is then 1.

#include "CommandLine.h"
#include "app/Application.h"
#include "platform/core/Clock.h"
#include "platform/gl/device/BackBufferImage.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Video.h"
#include "platform/win/Window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
constexpr double kDefaultSeconds = 3.0;
constexpr double kMostSeconds = 3600.0;
constexpr int kSmallestSide = 64;
constexpr int kLargestSide = 8192;

// A finite number and nothing after it.
std::optional<double> ParseNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the first character it could not use, so "12abc" stops at 'a' and is
    // refused. An empty text needs its own test, because end then points at the terminator and the
    // value 0 would pass. "1e999" overflows to infinity and is turned away by isfinite.
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Holds what the option callbacks in main accept while Parse runs. An empty string, a size of 0 or
// an empty optional means that the option was not given.
struct Options
{
    std::string out;
    std::string world;
    double seconds = kDefaultSeconds;
    int width = 0, height = 0; // 0: the viewer's own window
    std::optional<D3DXVECTOR3> eye;
    // Degrees; optional because 0 is a valid angle and could not mark an absent option.
    std::optional<float> yaw, pitch;
};

double SecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Both counts are ticks, so their difference over the ticks per second gives seconds:
    // 25,000,000 ticks at 10,000,000 a second are 2.5. The conversion to double comes before the
    // division, which would otherwise drop the fraction.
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
    std::string reason;
    if (!WritePng(image, path, &reason))
    {
        std::fprintf(stderr, "snapshot: %s: cannot be written: %s\n", path, reason.c_str());
        return false;
    }
    return true;
}

int Run(int argc, char** argv)
{
    CommandLine commandLine(
        "snapshot", "[PATH]",
        "Runs the viewer offscreen for three seconds on Data/Trees.ksc and writes its last\n"
        "frame to PATH as a PNG (default build/verdaloom.png; the folder must exist).");
    Options options;
    commandLine.Option("--world", "FILE",
                       "open FILE (a world file, else a .x mesh file) instead of Data/Trees.ksc",
                       [&](const std::string& value)
                       {
                           options.world = value;
                           return std::string();
                       });
    commandLine.Option("--out", "FILE", "write the picture to FILE (the same as PATH)",
                       [&](const std::string& value)
                       {
                           options.out = value;
                           return std::string();
                       });
    commandLine.Option("--seconds", "S", "run for S seconds (more than 0, at most 3600; default 3)",
                       [&](const std::string& value)
                       {
                           const std::optional<double> seconds = ParseNumber(value);
                           if (!seconds || *seconds <= 0.0 || *seconds > kMostSeconds)
                               return std::string("is not a number of seconds above 0 and at most 3600");
                           options.seconds = *seconds;
                           return std::string();
                       });
    commandLine.Option("--size", "WxH", "make the window W by H pixels, menu bar included (64 to 8192 each)",
                       [&](const std::string& value)
                       {
                           int width = 0, height = 0;
                           char tail = 0;
                           if (std::sscanf(value.c_str(), "%dx%d%c", &width, &height, &tail) != 2 ||
                               width < kSmallestSide || height < kSmallestSide || width > kLargestSide ||
                               height > kLargestSide)
                               return std::string("is not a size WxH with sides from 64 to 8192");
                           options.width = width;
                           options.height = height;
                           return std::string();
                       });
    commandLine.Option("--eye", "X Y Z", 3, "put the camera's eye at (X, Y, Z)",
                       [&](const std::vector<std::string>& values)
                       {
                           D3DXVECTOR3 eye;
                           float* axes[3] = {&eye.x, &eye.y, &eye.z};
                           for (int i = 0; i < 3; ++i)
                           {
                               const std::optional<double> value = ParseNumber(values[i]);
                               if (!value || std::abs(*value) > 1e6)
                                   return std::string("is not a position of three numbers");
                               *axes[i] = float(*value);
                           }
                           options.eye = eye;
                           return std::string();
                       });
    commandLine.Option("--yaw", "D", "turn the camera to D degrees about the vertical (the start is 199)",
                       [&](const std::string& value)
                       {
                           const std::optional<double> yaw = ParseNumber(value);
                           if (!yaw || std::abs(*yaw) > 3600.0)
                               return std::string("is not an angle in degrees");
                           options.yaw = float(*yaw);
                           return std::string();
                       });
    commandLine.Option("--pitch", "D",
                       "tilt the camera to D degrees, -89 to 89; negative looks up (the start is -4.33)",
                       [&](const std::string& value)
                       {
                           const std::optional<double> pitch = ParseNumber(value);
                           if (!pitch || std::abs(*pitch) > 89.0)
                               return std::string("is not an angle from -89 to 89 degrees");
                           options.pitch = float(*pitch);
                           return std::string();
                       });
    commandLine.Operands(0, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    if (!options.out.empty() && !commandLine.OperandValues().empty())
    {
        commandLine.Error("give the picture's path once, as PATH or with --out");
        return 2;
    }
    const std::string pathText = !options.out.empty()                  ? options.out
                                 : commandLine.OperandValues().empty() ? "build/verdaloom.png"
                                                                       : commandLine.OperandValues()[0];
    const char* path = pathText.c_str();
    // Before the run, so a device, FIFO or folder at PATH costs no seconds and blocks nothing.
    if (const std::string problem = OutputFileProblem(pathText); !problem.empty())
    {
        commandLine.Error(pathText + ": " + problem);
        return 1;
    }
    if (!options.world.empty())
    {
        if (const std::string problem = FileProblem(options.world); !problem.empty())
        {
            commandLine.Error(options.world + ": " + problem);
            return 1;
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetMessageBoxRecording(true);
    // Video and the GL driver stay up until exit: a driver unloaded with the last device leaves
    // memory that a sanitised build's leak check can no longer attribute to it.
    if (!StartVideo())
    {
        std::fprintf(stderr, "snapshot: %s\n", VideoProblem().c_str());
        return 1;
    }

    Application& application = GetApplication();
    // The window is made at its size rather than resized: an offscreen window keeps the drawing
    // surface it was made with, so a grown one would show its first size in a corner.
    if (options.width > 0)
    {
        application.windowWidth = options.width;
        application.windowHeight = options.height;
    }
    if (!application.Initialize(options.world.empty() ? nullptr : options.world.c_str()))
    {
        PrintRecordedBoxes();
        if (!application.startProblem.empty())
            std::fprintf(stderr, "snapshot: %s\n", application.startProblem.c_str());
        else if (GetRecordedMessageBoxes().empty())
            std::fprintf(stderr, "snapshot: start-up failed\n");
        return 1;
    }
    // The navigator turns and moves by differences from where the viewer put it.
    if (options.eye)
        application.navigator.Translate(*options.eye - application.navigator.position, false);
    if (options.pitch || options.yaw)
    {
        Navigator& navigator = application.navigator;
        navigator.Rotate(options.pitch ? *options.pitch - navigator.pitch : 0.0f,
                         options.yaw ? *options.yaw - navigator.yaw : 0.0f, 0.0f);
    }

    LARGE_INTEGER start{};
    QueryPerformanceCounter(&start);
    unsigned frames = 0;
    bool quit = false;
    while (!quit && SecondsSince(start) < options.seconds)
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
} // namespace

int main(int argc, char** argv)
{
    return FinishStandardOutput("snapshot", Run(argc, argv));
}
