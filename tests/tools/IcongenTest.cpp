// icongen draws the icon the resource script compiles in: the committed file is its output, and
// the picture is a tree (a brown trunk under a green crown) on a transparent ground.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IcongenTest, TheCommittedIconIsTheToolsTreeOnATransparentGround)
{
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() / ("icon_" + std::to_string(getpid()) + ".rgba");
    ASSERT_EQ(std::system(("'" ICONGEN_PATH "' '" + written.string() + "'").c_str()), 0);
    const std::vector<unsigned char> drawn = Bytes(written);
    std::filesystem::remove(written);
    ASSERT_EQ(drawn.size(), 32u * 32u * 4u);
    EXPECT_EQ(drawn, Bytes(VERDALOOM_ICON_PATH)) << "run icongen resources/verdaloom-icon.rgba";

    auto pixel = [&drawn](int x, int y) { return &drawn[std::size_t(y * 32 + x) * 4]; };
    for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}})
        EXPECT_EQ(pixel(x, y)[3], 0) << "corner " << x << "," << y;
    const unsigned char* trunk = pixel(16, 29);
    EXPECT_EQ(trunk[3], 0xFF);
    EXPECT_GT(trunk[0], trunk[2]) << "bark is brown: more red than blue";
    const unsigned char* crown = pixel(16, 8);
    EXPECT_EQ(crown[3], 0xFF);
    EXPECT_GT(crown[1], crown[0]);
    EXPECT_GT(crown[1], crown[2]) << "leaves are green";
}
} // namespace
