// Back-buffer read-back into an image and PNG files that read back the same through stb_image.

#include "DeviceFixture.h"
#include "support/Fifo.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Only builds a path and creates nothing, so a test that writes there removes the file itself. The
// process id keeps test processes running at the same time off each other's files.
std::string TemporaryPng(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            ("verdaloom-device-" + std::to_string(getpid()) + "-" + name + ".png"))
        .string();
}
} // namespace

class ReadBackTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: WindowedParameters takes its size from the window that the base
        // fixture makes.
        DeviceFixture::SetUp();
        ASSERT_EQ(CreateDevice(WindowedParameters()), S_OK);
        // Left half red, right half the frame colour, one green pixel at the bottom right.
        const D3DRECT halves[2] = {{0, 0, 32, 48}, {32, 0, 64, 48}};
        // One Clear gives all its rectangles the same colour, so each half needs its own call with
        // a count of 1.
        ASSERT_EQ(device->Clear(1, &halves[0], D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), S_OK);
        ASSERT_EQ(device->Clear(1, &halves[1], D3DCLEAR_TARGET, 0x0079D3FF, 1.0f, 0), S_OK);
        const D3DRECT corner{63, 47, 64, 48};
        // Comes last because it lies inside the right half, whose clear would paint over it. Right
        // and bottom edges are exclusive, so 63 to 64 by 47 to 48 is a single pixel.
        ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0), S_OK);
    }
};

TEST_F(ReadBackTest, ImageHoldsRowsTopFirst)
{
    const Image image = ReadBack();
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 48u);
    ASSERT_EQ(image.rgba.size(), 64u * 48u * 4u);
    EXPECT_TRUE(PixelIs(image, 0, 0, 0xFFFF0000));
    EXPECT_TRUE(PixelIs(image, 31, 47, 0xFFFF0000));
    EXPECT_TRUE(PixelIs(image, 32, 0, 0xFF79D3FF));
    // The green pixel shows the row order: with the bottom row first it would turn up at (63, 0).
    EXPECT_TRUE(PixelIs(image, 63, 47, 0xFF00FF00));
    EXPECT_TRUE(PixelIs(image, 62, 47, 0xFF79D3FF));
    // Coordinates are checked one by one, not as an offset: (64, 0) would otherwise land on the
    // first pixel of row 1, which is still inside the data.
    EXPECT_EQ(image.Pixel(64, 0), nullptr);
    EXPECT_EQ(image.Pixel(0, 48), nullptr);
    EXPECT_EQ(image.Color(64, 0), 0u);
}

TEST_F(ReadBackTest, PngReadsBackWithTheSamePixels)
{
    const std::string path = TemporaryPng("halves");
    ASSERT_TRUE(WritePng(ReadBack(), path.c_str()));
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for four bytes per pixel whatever the file holds, while channels still
    // reports the file's own count, so the check for 4 below proves that alpha was stored.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    // Removed before the assertion, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(channels, 4);
    // Rows are tightly packed: (63, 47) starts at (47 * 64 + 63) * 4 = 12284, the last four of
    // 12288 bytes.
    const auto at = [&](int x, int y) { return pixels + (y * width + x) * 4; };
    const stbi_uc red[4] = {0xFF, 0x00, 0x00, 0xFF};
    const stbi_uc sky[4] = {0x79, 0xD3, 0xFF, 0xFF};
    const stbi_uc green[4] = {0x00, 0xFF, 0x00, 0xFF};
    EXPECT_EQ(std::memcmp(at(0, 0), red, 4), 0);
    EXPECT_EQ(std::memcmp(at(31, 20), red, 4), 0);
    EXPECT_EQ(std::memcmp(at(32, 0), sky, 4), 0);
    EXPECT_EQ(std::memcmp(at(63, 47), green, 4), 0);
    stbi_image_free(pixels);
}

TEST_F(ReadBackTest, MultisampledBackBufferReadsBackAndDrawsOn)
{
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    // Replaces the device from SetUp, so the red and blue halves are gone and the test clears its
    // own picture.
    ASSERT_EQ(CreateDevice(parameters), S_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00204060, 1.0f, 0), S_OK);
    EXPECT_TRUE(PixelIs(ReadBack(), 40, 40, 0xFF204060));
    // Reading back leaves the multisampled buffer the target of the next clear.
    const D3DRECT rect{0, 0, 8, 8};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0), S_OK);
    const Image image = ReadBack();
    EXPECT_TRUE(PixelIs(image, 7, 7, 0xFFFFFFFF));
    EXPECT_TRUE(PixelIs(image, 8, 8, 0xFF204060));
}

TEST_F(ReadBackTest, RefusesWhatCannotBeReadOrWritten)
{
    Image image;
    EXPECT_EQ(ReadBackBuffer(nullptr, &image), D3DERR_INVALIDCALL);
    EXPECT_EQ(ReadBackBuffer(device, nullptr), D3DERR_INVALIDCALL);
    EXPECT_FALSE(WritePng(image, TemporaryPng("empty").c_str()));
    image = ReadBack();
    EXPECT_FALSE(WritePng(image, nullptr));
    EXPECT_FALSE(WritePng(image, "/nonexistent-folder/verdaloom.png"));
    // Width and height still say 64 by 48, which needs 12288 bytes.
    image.rgba.resize(16);
    EXPECT_FALSE(WritePng(image, TemporaryPng("short").c_str())) << "fewer bytes than the size says";
}

// Each row is a destination that WritePng must refuse with an exact reason; afterwards the folder
// must look as it did before the loop.
TEST_F(ReadBackTest, AFailedPngWriteSaysWhyAndLeavesWhatWasThere)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    const fs::path root = folder.Path();
    const std::string old = "the picture before";
    const std::string kept = folder.Write("kept.png", std::vector<uint8_t>(old.begin(), old.end()));
    fs::create_symlink("/dev/null", root / "device.png");
    // Opening a FIFO for writing can block until a reader arrives, hence the
    // ReturnsWithoutBlocking wrapper around every call below.
    Fifo fifo((root / "pipe.png").string());
    ASSERT_TRUE(fifo.Made());
    const Image image = ReadBack();
    const struct
    {
        const char* name;
        std::string path;
        // Empty means no limit. The 40 used below stops a PNG part way: signature 8, IHDR 25, IDAT
        // at least 12 and IEND 12 already make 57 bytes.
        std::optional<rlim_t> sizeLimit;
        std::string reason;
    } rows[] = {
        {"a link to a device", (root / "device.png").string(), std::nullopt, "is not a regular file"},
        {"a FIFO", fifo.Path(), std::nullopt, "is not a regular file"},
        {"a write that fails part way", kept, 40, "File too large"},
        {"a missing folder", (root / "absent" / "frame.png").string(), std::nullopt,
         "No such file or directory"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Fresh for each row, so a text left by the previous row cannot satisfy the comparison.
        std::string reason;
        EXPECT_TRUE(fifo.ReturnsWithoutBlocking(
            [&]
            {
                // Declared inside the lambda so that the limit object is gone before the next row
                // and the checks after the loop.
                std::optional<FileSizeLimit> limit;
                if (row.sizeLimit)
                    limit.emplace(*row.sizeLimit);
                EXPECT_FALSE(WritePng(image, row.path.c_str(), &reason));
            }));
        EXPECT_EQ(reason, row.reason);
    }
    // Renaming a finished file over the path would have replaced the link itself.
    EXPECT_EQ(fs::read_symlink(root / "device.png"), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(FileContents(kept), old);
    // Comparing the whole listing also catches a leftover temporary file or a newly made "absent"
    // folder.
    EXPECT_EQ(FolderEntries(root), (std::set<std::string>{"device.png", "kept.png", "pipe.png"}))
        << "nothing left beside";
}
