/*
 * Runs one table of seeks and reads against a stream over a file and one over memory, and compares
 * each result with a model worked out from the same byte array. CheckSteps keeps its own position
 * across the rows, so the order of the table matters. A separate test covers opening a path that
 * does not exist.
 */
#include "worldfile/BufferedStream.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> CountingBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The pattern i * 7 alone repeats after 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte
    // 256 is 1, and data taken from the wrong block shows.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

struct Step
{
    int64_t seek; // absolute target, or -1 to read on from where the last step stopped
    size_t read;
    int64_t limit; // read limit for this step, or -1 for the end
};

// Seeks inside and outside the buffer, reads across refills, at and past the end and the limit.
const Step kSteps[] = {
    {-1, 10, -1},        {5, 3, -1},       {-1, 70000, -1},    {100, 4, -1},     {65530, 20, -1},
    {199990, 100, -1},   {250000, 4, -1},  {0, 1, -1},         {1000, 50, 1020}, {-1, 10, 1020},
    {130000, 8, 130004}, {-1, 131072, -1}, {64 * 1024, 2, -1},
};

void CheckSteps(BufferedStream& stream, const std::vector<uint8_t>& bytes)
{
    const int64_t size = static_cast<int64_t>(bytes.size());
    int64_t position = 0;
    for (const Step& step : kSteps)
    {
        SCOPED_TRACE(testing::Message() << "seek " << step.seek << " read " << step.read);
        const int64_t limit = step.limit < 0 ? size : step.limit;
        stream.SetReadLimit(limit);
        if (step.seek >= 0)
        {
            ASSERT_TRUE(stream.Seek(step.seek, BufferedStream::Origin::Begin));
            position = step.seek;
        }
        std::vector<uint8_t> read(step.read, 0xEE);
        // Past the limit or the end the difference is negative and clamps to 0: at 250000 of
        // 200000 nothing is read and Tell stays at 250000. From 1000 with limit 1020, 20 of the 50
        // bytes come.
        const int64_t expected = std::clamp<int64_t>(std::min(limit, size) - position, 0, int64_t(step.read));
        ASSERT_EQ(stream.Read(read.data(), step.read), size_t(expected));
        for (int64_t i = 0; i < expected; ++i)
            ASSERT_EQ(read[i], bytes[position + i]) << "byte " << position + i;
        position += expected;
        ASSERT_EQ(stream.Tell(), position);
    }
    // A refused seek must leave the position alone, since the relative seek after it counts from
    // there.
    EXPECT_FALSE(stream.Seek(-1, BufferedStream::Origin::Begin));
    ASSERT_TRUE(stream.Seek(-2, BufferedStream::Origin::Current));
    EXPECT_EQ(stream.Tell(), position - 2);
}

TEST(BufferedStream, FileAndMemoryGiveTheSameBytesForEverySeekAndRead)
{
    const std::vector<uint8_t> bytes = CountingBytes(200000);
    TempFolder folder;
    const std::string path = folder.Write("bytes.bin", bytes);
    BufferedStream file;
    ASSERT_TRUE(file.OpenRead(path.c_str()));
    EXPECT_EQ(file.Size(), 200000);
    CheckSteps(file, bytes);

    BufferedStream memory;
    memory.OpenMemory(bytes.data(), bytes.size());
    CheckSteps(memory, bytes);
}

TEST(BufferedStream, MissingFileDoesNotOpen)
{
    BufferedStream stream;
    EXPECT_FALSE(stream.OpenRead("/nonexistent/folder/file.bin"));
    EXPECT_FALSE(stream.IsOpen());
    uint8_t byte;
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
}
} // namespace
