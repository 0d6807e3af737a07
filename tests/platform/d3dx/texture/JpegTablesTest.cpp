// The JPEG walk that keeps Huffman tables of more than 256 codes away from the decoder: it must
// find such a table wherever the decoder would read it, and only there.

#include "TextureLoadFixture.h"

#include "platform/d3dx/texture/JpegTables.h"

#include <fstream>
#include <iterator>

namespace
{
using Bytes = std::vector<BYTE>;

// The start-of-image and end-of-image markers, which have no length field or payload.
const Bytes kStart = {0xFF, 0xD8};
const Bytes kEnd = {0xFF, 0xD9};
// One 8-bit component of 1 × 1 texels, baseline (0xC0) or progressive (0xC2).
Bytes Frame(BYTE marker)
{
    // The length 0x000B counts itself and what follows: precision 8, height 1, width 1, one
    // component, then its id 1, sampling 1 × 1 and quantisation table 0.
    return {0xFF, marker, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00};
}

// A scan of that component with DC table `tables` >> 4 and AC table `tables` & 15 over the spectral
// range `start` to `end` at approximation `approximation`, then entropy-coded bytes with a stuffed
// 0xFF, a restart and fill bytes.
Bytes Scan(BYTE tables, BYTE start = 0, BYTE end = 63, BYTE approximation = 0)
{
    // The length of 8 covers the scan header only. The ten bytes after it have no length of their
    // own, so a walk has to pass over them byte by byte and must not take the stuffed 0xFF 0x00 or
    // the restart 0xFF 0xD0 for the end of the scan.
    return {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, tables, start, end,  approximation,
            0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56,   0xFF,  0xFF, 0x00};
}

// One DHT table: class and slot, the 16 counts, then `codes` values (the sum of the counts).
Bytes Table(std::initializer_list<int> lastCounts, BYTE classAndSlot = 0x00)
{
    // Byte 0 is class and slot, bytes 1 to 16 count the codes of each length, so an index here
    // equals a code length.
    Bytes table(17, 0);
    table[0] = classAndSlot;
    // The given counts fill the end of the list: {255, 2} goes to indices 15 and 16, that is 255
    // codes of 15 bits and 2 of 16. At most 16 counts fit.
    int codes = 0, length = 17 - int(lastCounts.size());
    for (int count : lastCounts)
    {
        // A count is one byte, so a table of 256 or more codes has to spread them over two
        // lengths.
        table[size_t(length++)] = BYTE(count);
        codes += count;
    }
    // The values only have to be present in the right number; the same one serves for every code.
    table.insert(table.end(), size_t(codes), 0x05);
    return table;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes file;
    for (const Bytes& part : parts)
        file.insert(file.end(), part.begin(), part.end());
    return file;
}

Bytes Segment(BYTE marker, const Bytes& payload)
{
    // A segment's length includes its own two bytes but not the marker, and is stored big-endian.
    // An empty payload thus gives length 2.
    const size_t length = payload.size() + 2;
    return Join({{0xFF, marker, BYTE(length >> 8), BYTE(length)}, payload});
}

const Bytes kFrame = Frame(0xC0), kProgressiveFrame = Frame(0xC2), kScan = Scan(0x00);
const Bytes kDcTable = Segment(0xC4, Table({1}));
// Two tables in one segment: the upper half of 0x10 selects class AC, so this defines DC slot 0
// and AC slot 0, which is what a baseline scan with `tables` 0x00 needs.
const Bytes kTables = Segment(0xC4, Join({Table({1}), Table({2}, 0x10)}));
// 255 + 1 = 256 codes, the most a table may have; the next constant is one above it.
const Bytes k256Codes = Segment(0xC4, Table({255, 1}));
const Bytes k257Codes = Segment(0xC4, Table({255, 2}));
} // namespace

struct JpegWalkCase
{
    const char* name;
    Bytes file;
    // True also where an overlong table is present but lies where the decoder would not read it.
    bool fits;
};

class JpegTablesTest : public testing::TestWithParam<JpegWalkCase>
{
};

// Calls the walk directly on bytes, without a device or a decoder, so the files need only the
// segments that matter to the case.
TEST_P(JpegTablesTest, FindsTheOverlongTablesTheDecoderWouldRead)
{
    EXPECT_EQ(JpegTablesFit(GetParam().file), GetParam().fits);
}

// Position decides the outcome: the same 257-code table is refused before the frame, between scans
// or second in its segment (200 + 57), but accepted inside an application segment, after the end
// of the image or behind a marker that stops the walk. The table cut at 21 bytes keeps marker,
// length and all 16 counts but no value, so the counts alone must condemn it. A scan also needs
// its tables defined before it, in the slots it names; a DC refinement reads plain bits and needs
// none.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegTablesTest,
    testing::Values(
        JpegWalkCase{"SmallTables", Join({kStart, kTables, kFrame, kScan, kTables, kScan, kEnd}), true},
        JpegWalkCase{"ExactlyTheLargestTable", Join({kStart, k256Codes, kFrame, kEnd}), true},
        JpegWalkCase{"OneCodeTooManyBeforeTheFrame", Join({kStart, k257Codes, kFrame, kEnd}), false},
        JpegWalkCase{"BehindFillBytes", Join({kStart, {0xFF, 0xFF}, k257Codes, kFrame, kEnd}), false},
        JpegWalkCase{"BehindStrayBytesBeforeTheFrame",
                     Join({kStart, Segment(0xE0, {'J', 'F', 'I', 'F', 0}), {0x00, 0x12}, k257Codes}), false},
        JpegWalkCase{"SecondTableOfASegment",
                     Join({kStart, Segment(0xC4, Join({Table({1}), Table({200, 57})})), kFrame}), false},
        JpegWalkCase{"BetweenScans", Join({kStart, kTables, kFrame, kScan, k257Codes, kScan, kEnd}), false},
        JpegWalkCase{"CutShortInItsValues", Join({kStart, Bytes(k257Codes.begin(), k257Codes.begin() + 21)}),
                     false},
        JpegWalkCase{"InsideAnApplicationSegment", Join({kStart, Segment(0xE1, k257Codes), kFrame, kEnd}),
                     true},
        JpegWalkCase{"AfterTheEndOfImage", Join({kStart, kTables, kFrame, kScan, kEnd, k257Codes}), true},
        JpegWalkCase{"ScanWithoutItsAcTable", Join({kStart, kDcTable, kFrame, kScan, kEnd}), false},
        JpegWalkCase{"ScanWithATableOfAnotherSlot", Join({kStart, kTables, kFrame, Scan(0x01), kEnd}), false},
        JpegWalkCase{"TableDefinedOnlyAfterItsScan", Join({kStart, kFrame, kScan, kTables, kEnd}), false},
        JpegWalkCase{"ProgressiveDcPassNeedsNoAcTable",
                     Join({kStart, kDcTable, kProgressiveFrame, Scan(0x00, 0, 0), kEnd}), true},
        JpegWalkCase{"ProgressiveAcPassWithoutItsAcTable",
                     Join({kStart, kDcTable, kProgressiveFrame, Scan(0x00, 1, 63), kEnd}), false},
        JpegWalkCase{"ProgressiveDcRefinementNeedsNoTable",
                     Join({kStart, kProgressiveFrame, Scan(0x00, 0, 0, 0x10), kEnd}), true},
        JpegWalkCase{"ProgressiveDcPassWithoutItsDcTable",
                     Join({kStart, kProgressiveFrame, Scan(0x00, 0, 0), kEnd}), false},
        JpegWalkCase{"AfterAnUnknownMarker", Join({kStart, Segment(0xC8, {}), k257Codes}), true},
        JpegWalkCase{"NoStartOfImage", Join({k257Codes}), true}),
    [](const testing::TestParamInfo<JpegWalkCase>& info) { return std::string(info.param.name); });

namespace
{
// A frame of `width` × `height` whose components have the sampling factors given (0xHV each).
Bytes SizedFrame(BYTE marker, int width, int height, std::initializer_list<BYTE> sampling = {0x11})
{
    // Height comes before width in a frame header, both big-endian. The component count follows
    // from the sampling list, and Segment adds the matching length.
    Bytes payload = {0x08,        BYTE(height >> 8),    BYTE(height), BYTE(width >> 8),
                     BYTE(width), BYTE(sampling.size())};
    // Ids count up from 1, so the first component is the one DataScan refers to.
    BYTE id = 1;
    for (BYTE factors : sampling)
        payload.insert(payload.end(), {id++, factors, 0x00});
    return Segment(marker, payload);
}

// A scan of component 1 with tables 0 followed by `bytes` bytes of entropy-coded data.
Bytes DataScan(size_t bytes, BYTE start = 0, BYTE end = 63)
{
    // The filler 0x55 contains no 0xFF, so no byte reads as a marker or as stuffing and exactly
    // `bytes` bytes count as scan data.
    return Join({{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, start, end, 0x00}, Bytes(bytes, 0x55)});
}

struct CoverCase
{
    const char* name;
    Bytes file;
    bool covered;
};

class JpegCoverTest : public testing::TestWithParam<CoverCase>
{
};

// The fewest bits a block takes: two in a baseline frame (a DC and an end-of-block code), one in
// the first DC pass of a progressive frame. 64 × 64 texels of one component are 64 blocks; with
// 2 × 2 luma sampling two chroma components of 32 × 32 add 16 blocks each.
TEST_P(JpegCoverTest, RefusesFramesTheirDataCannotCoverAndFilesWithoutTheirEnd)
{
    // The check compares sizes only, so scan data need not decode to anything.
    EXPECT_EQ(JpegScansCoverFrame(GetParam().file), GetParam().covered);
}

// 64 baseline blocks at two bits are 128 bits, 16 bytes; a progressive DC pass at one bit needs 8.
// With chroma it is 64 + 16 + 16 = 96 blocks, 24 bytes. Each limit is tried exactly and one byte
// short. A width of 57 still takes 8 blocks per row, so 15 bytes fall short there too. The 16384 ×
// 16384 frame has 2048 · 2048 blocks and would need 1 MiB, against ten bytes of scan.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegCoverTest,
    testing::Values(
        CoverCase{"OneBlockWithItsData", Join({kStart, kTables, kFrame, kScan, kEnd}), true},
        CoverCase{"TwoScans", Join({kStart, kTables, kFrame, kScan, kScan, kEnd}), true},
        CoverCase{"NoEndOfImage", Join({kStart, kTables, kFrame, kScan}), false},
        CoverCase{"CutInsideTheEndMarker", Join({kStart, kTables, kFrame, kScan, {0xFF}}), false},
        CoverCase{"UnknownMarkerInsteadOfTheEnd", Join({kStart, kTables, kFrame, kScan, Segment(0xC8, {})}),
                  false},
        CoverCase{"NoScan", Join({kStart, kTables, kFrame, kEnd}), false},
        CoverCase{"NoFrame", Join({kStart, kTables, kEnd}), false},
        CoverCase{"BaselineJustCovered",
                  Join({kStart, kTables, SizedFrame(0xC0, 64, 64), DataScan(16), kEnd}), true},
        CoverCase{"BaselineOneByteShort",
                  Join({kStart, kTables, SizedFrame(0xC0, 64, 64), DataScan(15), kEnd}), false},
        CoverCase{"PartialBlocksCount", Join({kStart, kTables, SizedFrame(0xC0, 57, 64), DataScan(15), kEnd}),
                  false},
        CoverCase{"ProgressiveJustCovered",
                  Join({kStart, kTables, SizedFrame(0xC2, 64, 64), DataScan(8, 0, 0), kEnd}), true},
        CoverCase{"ProgressiveOneByteShort",
                  Join({kStart, kTables, SizedFrame(0xC2, 64, 64), DataScan(7, 0, 0), kEnd}), false},
        CoverCase{"SubsampledChromaJustCovered",
                  Join({kStart, kTables, SizedFrame(0xC0, 64, 64, {0x22, 0x11, 0x11}), DataScan(24), kEnd}),
                  true},
        CoverCase{"SubsampledChromaOneByteShort",
                  Join({kStart, kTables, SizedFrame(0xC0, 64, 64, {0x22, 0x11, 0x11}), DataScan(23), kEnd}),
                  false},
        CoverCase{"HugeFrameOfATinyFile",
                  Join({kStart, kTables, SizedFrame(0xC0, 16384, 16384), kScan, kEnd}), false}),
    [](const testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The offset of the frame header's height field in an encoder's output.
size_t FrameSizeOffset(const Bytes& file)
{
    // Starts behind the start-of-image marker and takes the first baseline or progressive frame
    // marker. The bound keeps all four bytes of height and width, `i + 5` to `i + 8`, inside the
    // file.
    for (size_t i = 2; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2))
            return i + 5;
    // Zero means no frame was found; it cannot be a real offset, as the smallest one is 7.
    return 0;
}
} // namespace

// Only the claimed size changes, while the scan data stays that of an 8 × 8 picture. At 1024 ×
// 1024 the frame already has 128 · 128 = 16384 blocks, at least 4096 bytes of data for one
// full-size component.
TEST_F(TextureLoadFixture, AJpegWhoseFrameClaimsMoreThanItsDataHoldsIsRefusedBeforeDecoding)
{
    const std::string path =
        files.WritePicture("small.jpg", PictureKind::Jpeg, 8, 8, Texels(64, 0xFF4080C0u));
    const Bytes good = ReadFile(path);
    const size_t size = FrameSizeOffset(good);
    ASSERT_NE(size, 0u);
    for (int side : {1024, 16384})
    {
        SCOPED_TRACE(side);
        Bytes claimed = good;
        // The first field is the height, the one two bytes later the width. Each is written high
        // byte first: 1024 becomes 04 00.
        for (size_t field : {size, size + 2})
        {
            claimed[field] = BYTE(side >> 8);
            claimed[field + 1] = BYTE(side);
        }
        EXPECT_EQ(Load(files.WriteBytes("claimed.jpg", claimed)), D3DXERR_INVALIDDATA);
        EXPECT_TRUE(NothingCreated());
    }
    // The unchanged file still loads, so the check does not refuse what the encoder itself writes.
    EXPECT_EQ(Load(path), S_OK);
}

TEST_F(TextureLoadFixture, AJpegWithAnOverlongHuffmanTableIsRefusedAndTheSameFileWithoutItLoads)
{
    const std::string path = files.WritePicture("good.jpg", PictureKind::Jpeg, 4, 4, Texels(16, 0xFF4080C0u));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named `good`.
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes bad = good;
    // Two bytes in is right behind the start-of-image marker, so the table comes before everything
    // the encoder wrote and the rest of the file stays intact.
    bad.insert(bad.begin() + 2, k257Codes.begin(), k257Codes.end());

    EXPECT_EQ(Load(files.WriteBytes("bad.jpg", bad)), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(NothingCreated());
    // The same picture without the inserted segment loads, so the table is what got the other one
    // refused.
    EXPECT_EQ(Load(path), S_OK);
}
