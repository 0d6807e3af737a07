// icongen: draws the viewer's window icon, a small tree, as raw pixels.
//
//   icongen FILE
//
// Writes a 32 × 32 picture, four bytes a pixel (red, green, blue, alpha), top row first, with
// nothing else in the file: a brown trunk forking into two branches under a round crown of three
// shades of green, on a transparent ground. The resource script compiles the file in as icon 102
// (resources/verdaloom-icon.rgba is this tool's output).

#include "CommandLine.h"
#include "platform/core/FileReplacement.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 32;

struct Pixel
{
    unsigned char r, g, b, a;
};

class Picture
{
public:
    Picture() : pixels(kSize * kSize, Pixel{0, 0, 0, 0}) {}

    void Put(int x, int y, Pixel colour)
    {
        if (x >= 0 && x < kSize && y >= 0 && y < kSize)
            pixels[std::size_t(y) * kSize + std::size_t(x)] = colour;
    }

    // A disc, lit from the top left: lighter towards there, darker away.
    void Disc(float cx, float cy, float radius, Pixel light, Pixel dark)
    {
        for (int y = 0; y < kSize; ++y)
        {
            for (int x = 0; x < kSize; ++x)
            {
                const float dx = float(x) + 0.5f - cx;
                const float dy = float(y) + 0.5f - cy;
                if (dx * dx + dy * dy > radius * radius)
                    continue;
                Put(x, y, dx + dy < -radius * 0.3f ? light : dark);
            }
        }
    }

    // A line `width` pixels wide from (x0, y0) to (x1, y1).
    void Line(float x0, float y0, float x1, float y1, float width, Pixel colour)
    {
        const int steps = 64;
        for (int step = 0; step <= steps; ++step)
        {
            const float t = float(step) / steps;
            const float x = x0 + (x1 - x0) * t;
            const float y = y0 + (y1 - y0) * t;
            for (int oy = -2; oy <= 2; ++oy)
            {
                for (int ox = -2; ox <= 2; ++ox)
                {
                    if (float(ox * ox + oy * oy) * 4.0f <= width * width)
                        Put(int(std::floor(x)) + ox, int(std::floor(y)) + oy, colour);
                }
            }
        }
    }

    const std::vector<Pixel>& Pixels() const { return pixels; }

private:
    std::vector<Pixel> pixels;
};

Picture DrawTree()
{
    const Pixel bark{0x6B, 0x42, 0x1E, 0xFF};
    const Pixel darkLeaves{0x1F, 0x6B, 0x24, 0xFF};
    const Pixel leaves{0x2E, 0x8B, 0x32, 0xFF};
    const Pixel lightLeaves{0x5C, 0xB8, 0x48, 0xFF};
    Picture picture;
    picture.Line(16.0f, 31.0f, 16.0f, 16.0f, 4.0f, bark);
    picture.Line(16.0f, 20.0f, 10.0f, 13.0f, 2.0f, bark);
    picture.Line(16.0f, 19.0f, 22.0f, 12.0f, 2.0f, bark);
    picture.Disc(10.0f, 12.0f, 7.0f, leaves, darkLeaves);
    picture.Disc(22.0f, 12.0f, 7.0f, leaves, darkLeaves);
    picture.Disc(16.0f, 8.0f, 8.0f, lightLeaves, leaves);
    picture.Line(16.0f, 31.0f, 16.0f, 22.0f, 4.0f, bark);
    return picture;
}

int Run(int argc, char** argv)
{
    CommandLine commandLine("icongen", "FILE",
                            "Writes the viewer's 32 x 32 window icon, a small tree, to FILE as raw RGBA\n"
                            "pixels, top row first (resources/verdaloom-icon.rgba).");
    commandLine.Operands(1, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    const std::string& path = commandLine.OperandValues()[0];
    if (const std::string problem = OutputFileProblem(path); !problem.empty())
    {
        commandLine.Error(path + ": " + problem);
        return 1;
    }
    const Picture picture = DrawTree();
    const std::vector<Pixel>& pixels = picture.Pixels();
    static_assert(sizeof(Pixel) == 4, "four bytes a pixel, nothing between them");
    std::string reason;
    if (!ReplaceFileContents(
            path,
            std::span(reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * sizeof(Pixel)),
            &reason))
    {
        commandLine.Error(path + ": cannot be written: " + reason);
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return FinishStandardOutput("icongen", Run(argc, argv));
}
