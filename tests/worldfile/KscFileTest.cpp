/*
 * Checks how KscFile opens chunk files, walks their nested chunks and fails on broken ones, with
 * input built in memory by KscWriter and in places cut or patched afterwards. Walker is the probe
 * for the walks: its handler logs a chunk, runs the test's onChunk hook while that chunk is
 * current, and then descends, so the visits come out parent first. ThrownCode turns the outcome of
 * a call into a number, with 0 for a call that throws nothing, which lets the tables give success
 * and failure in one column.
 */
#include "worldfile/KscFile.h"
#include "KscTestSupport.h"
#include "support/Fifo.h"
#include "support/TempFolder.h"
#include "worldfile/KscWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
constexpr uint16_t kTypeA = 0x100;
constexpr uint16_t kTypeB = 0x101;
constexpr uint16_t kUnbound = 0x200;

// One handler call; the defaulted comparison lets a test match a whole walk against an expected
// list in one EXPECT_EQ, order included.
struct Visit
{
    uint16_t type;
    int depth;
    // Offset of the chunk's header in the file, the same number BeginChunk returns for it.
    int64_t position;
    bool operator==(const Visit&) const = default;
};

// Records every chunk handed to a handler and walks its children.
class Walker : public KscFile
{
public:
    // The handlers keep this object's address as their user pointer, so a Walker has to stay where
    // it was built for as long as it walks.
    Walker()
    {
        RegisterHandler(kTypeA, Descend, this);
        RegisterHandler(kTypeB, Descend, this);
        RegisterHandler(KscEntityChunkType, Descend, this);
    }

    void OnUnhandledChunk(KscChunkEntry& entry, const KscChunkContext* context) override
    {
        ++unhandled;
        KscFile::OnUnhandledChunk(entry, context);
    }

    void WalkMemory(const std::vector<uint8_t>& bytes)
    {
        OpenMemory(bytes.data(), bytes.size());
        ProcessFile(nullptr);
    }

    // The depth is found by following below down the stack of open chunks: a top-level chunk takes
    // no step and gets 0, a chunk two levels further in takes two.
    static void Descend(void* user, KscChunkEntry& entry, const KscChunkContext*)
    {
        Walker& self = *static_cast<Walker*>(user);
        int depth = 0;
        for (const KscChunkEntry* below = entry.below; below; below = below->below)
            ++depth;
        self.visits.push_back({entry.header.type, depth, entry.position});
        // Runs before the descent, while the chunk's own data can be read. The hook may leave some
        // of it unread; ProcessChildren still finds the first child.
        if (self.onChunk)
            self.onChunk(self, entry);
        const KscChunkContext children{entry.header.type, &entry};
        self.ProcessChildren(&children);
    }

    std::vector<Visit> visits;
    int unhandled = 0;
    std::function<void(KscFile&, KscChunkEntry&)> onChunk;
};

// A writer that is finished at once leaves just the file header, 24 bytes with no chunk after it.
std::vector<uint8_t> WithVersion(uint32_t version)
{
    return KscWriter(version).Finish();
}

// Puts the same bytes through IsKscFile, Open and OpenMemory, which have to agree on whether the
// header is good. A header cut after 16 bytes still opens, and only the walk, which needs the rest
// of it, throws.
TEST(KscFileHeader, AcceptsOnlyTheMagicAndVersionsInRange)
{
    struct Row
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
        KscErrorCode walk = 0; // for a valid header: what walking the file after it throws
    };
    std::vector<uint8_t> wrongMagic = WithVersion(KscVersionFirst);
    wrongMagic[3] = 'D';
    const std::vector<uint8_t> sixteen = WithVersion(KscVersionLast);
    // The version rows are the two ends of the range and the values next to them: 0x0200FFFF is
    // still in, and one more, 0x02010000, is out.
    const Row rows[] = {
        {"first version", WithVersion(0x02000000), true},
        {"last version", WithVersion(0x0200FFFF), true},
        {"below the first", WithVersion(0x01FFFFFF), false},
        {"above the last", WithVersion(0x02010000), false},
        {"wrong magic", wrongMagic, false},
        {"header cut after 16 bytes", {sixteen.begin(), sixteen.begin() + 16}, true, KscErrorInvalidFile},
        {"header of 15 bytes", {sixteen.begin(), sixteen.begin() + 15}, false},
        {"empty file", {}, false},
    };
    TempFolder folder;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string path = folder.Write("header.ksc", row.bytes);
        EXPECT_EQ(IsKscFile(path.c_str()), row.valid);
        KscFile file;
        KscFileHeader header{};
        const KscErrorCode expected = row.valid ? 0 : KscErrorInvalidFile;
        EXPECT_EQ(ThrownCode([&] { file.Open(path.c_str(), KscOpenMode::Read, &header); }), expected);
        // Opens the same object again without a Close, so the walk below runs over the bytes in
        // memory and not the file. For the empty row the size is 0 and data() may be null.
        EXPECT_EQ(ThrownCode([&] { file.OpenMemory(row.bytes.data(), row.bytes.size()); }), expected);
        if (row.valid)
        {
            EXPECT_EQ(ThrownCode([&] { file.ProcessFile(nullptr); }), row.walk)
                << "a whole header without chunks walks; a cut one does not";
        }
    }
}

TEST(KscFileOpen, RejectsUnknownModesMissingFilesAndWalksInWriteMode)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "written.ksc").string();
    KscFile file;
    // The file does not exist yet either, so getting KscErrorWrongMode shows that the mode is
    // judged before the path.
    EXPECT_EQ(ThrownCode([&] { file.Open(path.c_str(), static_cast<KscOpenMode>(3)); }), KscErrorWrongMode);
    EXPECT_EQ(ThrownCode([&] { file.Open(path.c_str(), KscOpenMode::Read); }), KscErrorInvalidFile);
    EXPECT_EQ(ThrownCode([&] { file.ProcessFile(nullptr); }), KscErrorWrongMode) << "not open";

    file.Open(path.c_str(), KscOpenMode::Write);
    EXPECT_EQ(file.Mode(), KscOpenMode::Write);
    EXPECT_EQ(ThrownCode([&] { file.ProcessFile(nullptr); }), KscErrorWrongMode);
    file.Close();
    EXPECT_EQ(file.Mode(), KscOpenMode::Closed);
    EXPECT_FALSE(file.IsOpen());

    KscFileHeader header{};
    file.Open(path.c_str(), KscOpenMode::Read, &header);
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
    EXPECT_EQ(std::string(header.magic, 4), "IKSC");
    EXPECT_EQ(header.version, KscVersionFirst);
    EXPECT_EQ(header.reserved[0], 0u);

    const std::string noFolder = (folder.Path() / "missing" / "x.ksc").string();
    EXPECT_EQ(ThrownCode([&] { file.Open(noFolder.c_str(), KscOpenMode::Write); }), KscErrorOpenFailed);
}

// Opening a FIFO for reading normally blocks until some process opens it for writing, so both
// calls run inside ReturnsWithoutBlocking. The result must be the very code a missing file gives.
TEST(KscFileOpen, AFifoIsRefusedAsAMissingFileIsWithoutWaitingForAWriter)
{
    TempFolder folder;
    const std::string missing = (folder.Path() / "absent.ksc").string();
    const Fifo fifo((folder.Path() / "pipe.ksc").string());
    ASSERT_TRUE(fifo.Made());
    KscFile file;
    const KscErrorCode missingCode = ThrownCode([&] { file.Open(missing.c_str(), KscOpenMode::Read); });
    // Without this the comparison with the FIFO's code could hold with both at 0.
    EXPECT_NE(missingCode, 0u);
    // Both start at the value the test does not want, so a callable that never ran to its end
    // cannot pass.
    bool isWorldFile = true;
    KscErrorCode code = 0;
    EXPECT_TRUE(fifo.ReturnsWithoutBlocking(
        [&]
        {
            isWorldFile = IsKscFile(fifo.Path().c_str());
            code = ThrownCode([&] { file.Open(fifo.Path().c_str(), KscOpenMode::Read); });
        }));
    EXPECT_FALSE(isWorldFile);
    EXPECT_EQ(code, missingCode);
    EXPECT_FALSE(file.IsOpen());
}

// The layout is a holding b and d, b holding c, and e after a. The depths 0, 1, 2, 1, 0 follow
// from that.
TEST(KscFileWalk, VisitsNestedChunksInFileOrderWithTheirStack)
{
    KscWriter writer;
    const size_t a = writer.BeginChunk(kTypeA);
    writer.U32(0xA0A0A0A0);
    const size_t b = writer.BeginChunk(kTypeB);
    writer.U32(0xB0B0B0B0);
    const size_t c = writer.BeginChunk(kTypeA);
    writer.EndChunk();
    writer.EndChunk();
    const size_t d = writer.BeginChunk(kTypeB);
    writer.EndChunk();
    writer.EndChunk();
    const size_t e = writer.BeginChunk(kTypeB);
    writer.EndChunk();

    Walker walker;
    std::vector<uint32_t> firstWords;
    walker.onChunk = [&](KscFile& file, KscChunkEntry& entry)
    {
        EXPECT_EQ(file.CurrentChunk(), &entry);
        if (entry.below)
        {
            EXPECT_EQ(entry.below->above, &entry);
        }
        // BytesLeft counts the chunk's own data only. The first two chunks have a word each, and
        // the three empty ones add none.
        if (file.BytesLeft() >= 4)
            firstWords.push_back(file.ReadValue<uint32_t>());
    };
    walker.WalkMemory(writer.Finish());
    const std::vector<Visit> expected = {
        {kTypeA, 0, int64_t(a)}, {kTypeB, 1, int64_t(b)}, {kTypeA, 2, int64_t(c)},
        {kTypeB, 1, int64_t(d)}, {kTypeB, 0, int64_t(e)},
    };
    EXPECT_EQ(walker.visits, expected);
    EXPECT_EQ(firstWords, (std::vector<uint32_t>{0xA0A0A0A0, 0xB0B0B0B0}));
    EXPECT_EQ(walker.CurrentChunk(), nullptr);
}

// The data length alone decides where children can start. Here it reaches to the trailer, so the
// HEAD inside the data is not tried as a child, and the sibling is still found.
TEST(KscFileWalk, ChunkWhoseDataFillsItHasNoChildren)
{
    KscWriter writer;
    writer.BeginChunk(kTypeA);
    writer.Bytes("HEAD", 4); // own data that merely looks like a child
    writer.EndChunk();
    writer.BeginChunk(kTypeB);
    writer.EndChunk();
    std::vector<uint8_t> bytes = writer.Finish();

    Walker walker;
    walker.WalkMemory(bytes);
    EXPECT_EQ(walker.visits.size(), 2u);
    EXPECT_EQ(walker.visits[1].type, kTypeB);
}

// What lies in chunk A's child region, between its 4 bytes of data and its trailer.
struct ChildRegion
{
    const char* what;
    std::vector<uint8_t> bytes;
    KscErrorCode expected; // 0: A has no children and its sibling B is walked
};

std::vector<uint8_t> Text(const char* text)
{
    return {text, text + std::strlen(text)};
}

// Fewer than four bytes, or four bytes other than HEAD, mean that there is no child. A whole HEAD
// commits the reader to a chunk header, and running out inside it is an error.
TEST(KscFileWalk, ChildRegionWithoutAHeaderMeansNoChildrenAndTheWalkGoesOn)
{
    std::vector<uint8_t> cutAfterType = Text("HEAD");
    cutAfterType.insert(cutAfterType.end(), {0x01, 0x01});
    const ChildRegion rows[] = {
        {"four zero bytes", std::vector<uint8_t>(4, 0), 0},
        {"one byte", {0x7F}, 0},
        {"a marker cut to three bytes", Text("HEA"), 0},
        {"a trailer marker", Text("FOOT\x01\xF0"), 0},
        {"a header cut after its marker", Text("HEAD"), KscErrorInvalidFile},
        {"a header cut after its type", cutAfterType, KscErrorInvalidFile},
    };
    for (const ChildRegion& row : rows)
    {
        SCOPED_TRACE(row.what);
        KscWriter writer;
        const size_t head = writer.BeginChunk(kTypeA);
        writer.U32(0xA0A0A0A0);
        writer.Bytes(row.bytes.data(), row.bytes.size());
        writer.EndChunk();
        const size_t sibling = writer.BeginChunk(kTypeB);
        writer.EndChunk();
        writer.Finish();
        // The writer has counted the row's bytes as own data. Setting the data length, 10 bytes
        // into the chunk header, back to 4 leaves just the word as data and turns the rest into
        // child region.
        writer.PatchU32(head + 10, 4);

        Walker walker;
        EXPECT_EQ(ThrownCode([&] { walker.WalkMemory(writer.Data()); }), row.expected);
        if (row.expected == 0)
        {
            const std::vector<Visit> expected = {{kTypeA, 0, int64_t(head)}, {kTypeB, 0, int64_t(sibling)}};
            EXPECT_EQ(walker.visits, expected);
        }
    }
}

// A chunk that is not delivered takes its children with it. Without a filter that goes for
// kUnbound and for the authored kTypeA, but an authored entity chunk is delivered all the same, so
// two of the six chunks are visited.
TEST(KscFileWalk, SkipsUnboundTypesAndAuthoredChunksWithTheirChildren)
{
    KscWriter writer;
    writer.BeginChunk(kUnbound);
    writer.BeginChunk(kTypeA);
    writer.EndChunk();
    writer.EndChunk();
    writer.BeginChunk(kTypeA, "TAVIK");
    writer.BeginChunk(kTypeB);
    writer.EndChunk();
    writer.EndChunk();
    writer.BeginChunk(KscEntityChunkType, "TAVIK");
    writer.EndChunk();
    writer.BeginChunk(kTypeB);
    writer.EndChunk();
    const std::vector<uint8_t> bytes = writer.Finish();

    Walker walker;
    walker.WalkMemory(bytes);
    ASSERT_EQ(walker.visits.size(), 2u);
    EXPECT_EQ(walker.visits[0].type, KscEntityChunkType);
    EXPECT_EQ(walker.visits[1].type, kTypeB);
    EXPECT_EQ(walker.unhandled, 1);

    // With this author let through, the authored chunk, its child, the entity and the last chunk
    // make four.
    Walker filtered;
    filtered.OpenMemory(bytes.data(), bytes.size());
    filtered.SetAuthorFilter("TAVIK", 5);
    filtered.ProcessFile(nullptr);
    EXPECT_EQ(filtered.visits.size(), 4u) << "the authored chunk and its child are delivered";
}

// Walker has already bound kTypeA in its constructor, so this is the second binding for the type.
// Empty visits show that the first handler was not called as well.
TEST(KscFileWalk, SecondBindingReplacesTheFirst)
{
    KscWriter writer;
    writer.BeginChunk(kTypeA);
    writer.EndChunk();
    Walker walker;
    int replaced = 0;
    walker.RegisterHandler(
        kTypeA, [](void* user, KscChunkEntry&, const KscChunkContext*) { ++*static_cast<int*>(user); },
        &replaced);
    walker.WalkMemory(writer.Finish());
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(walker.visits.empty());
}

// Each row builds a file that is wrong in one way.
struct BadFile
{
    const char* what;
    std::function<std::vector<uint8_t>()> build;
    KscErrorCode expected;
};

// Leaves the chunks open, one inside the other; Finish closes them.
std::vector<uint8_t> NestedChunks(int depth)
{
    KscWriter writer;
    for (int i = 0; i < depth; ++i)
        writer.BeginChunk(kTypeA);
    return writer.Finish();
}

// KscErrorInvalidFile goes with a file or chunk header that breaks off and with too much nesting,
// KscErrorBadMarker with a wrong or missing marker and with lengths that do not fit. Rows
// expecting 0 are valid neighbours of the bad ones.
const BadFile kBadFiles[] = {
    {"last top-level chunk without the end marker",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         w.EndChunk(KscWriter::kNextSibling);
         return w.Finish();
     },
     KscErrorBadMarker},
    {"last child without the end marker",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         w.BeginChunk(kTypeB);
         w.EndChunk(KscWriter::kNextSibling);
         w.EndChunk();
         return w.Finish();
     },
     KscErrorBadMarker},
    {"total length past the end of the file",
     []
     {
         KscWriter w;
         const size_t head = w.BeginChunk(kTypeA);
         w.EndChunk();
         w.PatchU32(head + 6, 1000);
         return w.Data();
     },
     KscErrorBadMarker},
    {"data length above the total length",
     []
     {
         KscWriter w;
         const size_t head = w.BeginChunk(kTypeA);
         w.U32(1);
         w.EndChunk();
         w.Finish();
         // One more than the 4 bytes written, so the data would run into the trailer.
         w.PatchU32(head + 10, 5);
         return w.Data();
     },
     KscErrorBadMarker},
    {"child longer than its parent",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         const size_t child = w.BeginChunk(kTypeB);
         w.EndChunk();
         w.EndChunk();
         // The long sibling keeps the 40 bytes claimed below inside the file, so that only the
         // parent's end can give the child away.
         w.BeginChunk(kTypeB);
         w.Zeros(64);
         w.EndChunk();
         w.Finish();
         w.PatchU32(child + 6, 40);
         return w.Data();
     },
     KscErrorBadMarker},
    {"wrong trailer marker",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         w.EndChunk();
         w.Finish();
         // Hits the last letter of the marker in the final trailer, which is the four letters FOOT
         // and two bytes more.
         w.Data()[w.Offset() - 3] = 'X';
         return w.Data();
     },
     KscErrorBadMarker},
    {"file ends inside a chunk header",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         w.EndChunk();
         std::vector<uint8_t> bytes = w.Finish();
         bytes.resize(24 + 7);
         return bytes;
     },
     KscErrorInvalidFile},
    {"a header and no chunks is an empty file", [] { return WithVersion(KscVersionFirst); }, 0},
    {"file ends inside its header",
     []
     {
         std::vector<uint8_t> bytes = WithVersion(KscVersionFirst);
         bytes.resize(20);
         return bytes;
     },
     KscErrorInvalidFile},
    {"file ends inside the first chunk's marker",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         w.EndChunk();
         std::vector<uint8_t> bytes = w.Finish();
         // Three bytes are no marker at all, so the code differs from that of a header that breaks
         // off after its marker.
         bytes.resize(24 + 3);
         return bytes;
     },
     KscErrorBadMarker},
    {"two bytes after a chunk's data are no child",
     []
     {
         KscWriter w;
         const size_t head = w.BeginChunk(kTypeA);
         w.U32(7);
         w.Zeros(2);
         w.EndChunk();
         w.Finish();
         w.PatchU32(head + 10, 4);
         return w.Data();
     },
     0},
    {"file ends inside the trailer",
     []
     {
         KscWriter w;
         w.BeginChunk(kTypeA);
         w.EndChunk();
         std::vector<uint8_t> bytes = w.Finish();
         bytes.pop_back();
         return bytes;
     },
     KscErrorBadMarker},
    {"nesting deeper than the reader allows", [] { return NestedChunks(KscMaxChunkDepth + 1); },
     KscErrorInvalidFile},
    {"nesting as deep as the reader allows", [] { return NestedChunks(KscMaxChunkDepth); }, 0},
};

TEST(KscFileFraming, BadFramingFailsWithItsCode)
{
    for (const BadFile& row : kBadFiles)
    {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> bytes = row.build();
        Walker walker;
        EXPECT_EQ(ThrownCode([&] { walker.WalkMemory(bytes); }), row.expected);
    }
}

// The own data is 0, 3, a, b, so the second string asks for three characters with two left. The
// child's header follows directly and would supply a third byte; only the limit of the chunk's own
// data stops the read.
TEST(KscFileRead, ReadsStopAtTheEndOfTheChunksOwnData)
{
    KscWriter writer;
    writer.BeginChunk(kTypeA);
    writer.U8(0); // an empty name
    writer.U8(3); // a name running into the child
    writer.Bytes("ab", 2);
    writer.BeginChunk(kTypeB);
    writer.EndChunk();
    writer.EndChunk();
    const std::vector<uint8_t> bytes = writer.Finish();

    Walker walker;
    std::string name = "kept";
    KscErrorCode overrun = 0;
    walker.onChunk = [&](KscFile& file, KscChunkEntry& entry)
    {
        if (entry.header.type != kTypeA)
            return;
        // The 1 is the size of the length prefix in bytes. Length 0 returns 0 and leaves the
        // caller's string as it was.
        EXPECT_EQ(file.ReadString(1, name), 0u);
        EXPECT_EQ(ThrownCode([&] { file.ReadBlock(nullptr); }), KscErrorNullBlock);
        std::string other;
        overrun = ThrownCode([&] { file.ReadString(1, other); });
        EXPECT_TRUE(other.empty());
    };
    walker.WalkMemory(bytes);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(overrun, KscErrorInvalidFile);
}

// Each of the 40 chunks holds 5004 bytes of data and a child with 3000, over 320000 bytes in all.
// The handler reads 4 bytes of each, so the walk has to seek past the rest; a lost position would
// show as a wrong number or a missing chunk.
TEST(KscFileRead, WalksAFileOnDiskThroughItsBuffer)
{
    // Large enough that the buffer is refilled and the seeks leave it.
    KscWriter writer;
    for (int i = 0; i < 40; ++i)
    {
        writer.BeginChunk(kTypeA);
        writer.U32(static_cast<uint32_t>(i));
        writer.Zeros(5000);
        writer.BeginChunk(kUnbound);
        writer.Zeros(3000);
        writer.EndChunk();
        writer.EndChunk();
    }
    TempFolder folder;
    const std::string path = folder.Write("big.ksc", writer.Finish());
    Walker walker;
    std::vector<uint32_t> numbers;
    walker.onChunk = [&](KscFile& file, KscChunkEntry&) { numbers.push_back(file.ReadValue<uint32_t>()); };
    walker.Open(path.c_str(), KscOpenMode::Read);
    walker.ProcessFile(nullptr);
    ASSERT_EQ(numbers.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(numbers[i], i);
    EXPECT_EQ(walker.unhandled, 40);
}
} // namespace
