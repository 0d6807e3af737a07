// The README shows the default world as snapshot draws it: the picture it links is in docs/, is
// the viewer's window (menu bar, sky above, meadow below) and comes with the command that remakes it.

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
TEST(ReadmePictureTest, TheDefaultWorldPictureIsTheViewersWindowAndSaysHowToRemakeIt)
{
    std::ifstream in(VERDALOOM_SOURCE_DIR "/README.md");
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(readme.empty());
    const std::string link = "](docs/default-world.png)";
    EXPECT_NE(readme.find(link), std::string::npos) << "the README shows the picture";
    EXPECT_NE(readme.find("build/release/tools/snapshot/snapshot docs/default-world.png"), std::string::npos)
        << "and says how to remake it";

    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load(VERDALOOM_SOURCE_DIR "/docs/default-world.png", &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 620);
    constexpr int kBarRows = 20;
    auto at = [&](int x, int y) { return pixels + 4 * (long(y) * width + x); };
    const stbi_uc* bar = at(width - 1, kBarRows / 2);
    EXPECT_EQ(bar[0], 0xF0) << "the menu bar's grey past its items";
    int bluish = 0, greenish = 0;
    for (int x = 0; x < width; ++x)
    {
        const stbi_uc* top = at(x, kBarRows);
        const stbi_uc* bottom = at(x, height - 1);
        bluish += top[2] > top[0] && top[2] > top[1];
        greenish += bottom[1] > bottom[0] && bottom[1] > bottom[2];
    }
    EXPECT_EQ(bluish, width) << "the sky box below the bar";
    EXPECT_EQ(greenish, width) << "the meadow along the bottom";
    stbi_image_free(pixels);
}
} // namespace
