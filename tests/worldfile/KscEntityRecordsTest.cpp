// The entity records: every entity of the default world decodes and encodes back to its bytes;
// data cut anywhere short of a layout, and names whose lengths run past the data, decode to
// nothing without a read past the data; the bytes the program does not interpret come back as
// they were; and one check of the tree layout against bytes placed at the format's offsets.

#include "worldfile/KscEntityRecords.h"
#include "support/TempFolder.h"
#include "worldfile/KscSceneReader.h"
#include "worldfile/KscWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// Decode and Encode of one kind of record, on the data bytes alone.
struct RecordKind
{
    const char* name;
    uint16_t classId;
    std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> roundTrip;
    std::function<bool(const std::vector<uint8_t>&)> decodes;
};

template <class Record> RecordKind Kind(const char* name, uint16_t classId)
{
    return {name, classId,
            [](const std::vector<uint8_t>& data) -> std::optional<std::vector<uint8_t>>
            {
                // An exact-size copy, so that a read past the data is caught.
                const std::vector<uint8_t> exact(data);
                const std::optional<Record> record = Record::Decode(exact);
                return record ? record->Encode() : std::nullopt;
            },
            [](const std::vector<uint8_t>& data)
            {
                const std::vector<uint8_t> exact(data);
                return Record::Decode(exact).has_value();
            }};
}

const RecordKind kKinds[] = {
    Kind<KscLightRecord>("light", KscLightClass),
    Kind<KscSkyBoxRecord>("sky box", KscSkyBoxClass),
    Kind<KscMeshReferenceRecord>("mesh reference", KscMeshReferenceClass),
    Kind<KscTreeRecord>("tree", KscTreeClass),
    Kind<KscFoliageRecord>("foliage", KscFoliageClass),
};

// One record of each kind with every field set, names and lists not empty, and the bytes the
// program does not interpret set to values of their own.
std::vector<uint8_t> Sample(uint16_t classId)
{
    switch (classId)
    {
    case KscLightClass:
    {
        KscLightRecord light;
        light.type = KscLightSpot;
        light.diffuse[0] = 0.5f, light.specular[1] = 0.25f, light.ambient[3] = 1.0f;
        light.range = 1.0f, light.falloff = 2.0f, light.attenuation0 = 3.0f, light.attenuation1 = 4.0f;
        light.attenuation2 = 5.0f, light.theta = 6.0f, light.phi = 7.0f;
        return light.Encode().value();
    }
    case KscSkyBoxClass:
    {
        KscSkyBoxRecord sky;
        sky.reserved = 0xDEADBEEF;
        sky.faceTextures = {"north.png", "south.png", "", "east.png", "top.png", "b"};
        return sky.Encode().value();
    }
    case KscMeshReferenceClass:
    {
        KscMeshReferenceRecord reference;
        reference.reserved = 0x01020304;
        reference.fileName = "Models\\Mill.x";
        reference.reservedTail = {5, 6, 7};
        return reference.Encode().value();
    }
    case KscFoliageClass:
    {
        KscFoliageRecord foliage;
        foliage.leavesPerEnd = 7, foliage.leavesPerSegment = 3, foliage.startDepth = 0.5f;
        foliage.leafSize = 1.25f, foliage.sizeVariance = 0.2f, foliage.leafAngle = 40.0f;
        foliage.shape = KscLeafCrossedCards, foliage.tint[1] = 0.75f, foliage.tintVariance = 0.1f;
        foliage.texture = "Leaves.png", foliage.seedOffset = -3;
        return foliage.Encode().value();
    }
    default:
    {
        KscTreeRecord tree;
        tree.flags = KscTreeSways | 0x80000001u;
        tree.barkTexture = "Bark.png";
        tree.firstNames = {"one", "", "three"};
        tree.secondNames = {"four"};
        tree.seed = -5;
        tree.maxDepth = 9;
        tree.reserved.fill(0xEE);
        tree.tropismDirection[1] = 1.0f;
        tree.growDirection[2] = -1.0f;
        return tree.Encode().value();
    }
    }
}

TEST(KscEntityRecords, EveryEntityOfTheDefaultWorldComesBackAsItsBytes)
{
    KscSceneReader reader;
    reader.Load(VERDALOOM_DATA_DIR "/Trees.ksc", 0);
    size_t decoded = 0;
    for (const auto& entity : reader.entities)
    {
        SCOPED_TRACE(entity->name);
        for (const RecordKind& kind : kKinds)
        {
            if (entity->classId != kind.classId)
                continue;
            EXPECT_EQ(kind.classId == KscLightClass || kind.classId == KscFoliageClass,
                      !KscIsEditorEntity(*entity));
            EXPECT_EQ(kind.classId == KscFoliageClass, KscIsFoliageEntity(*entity));
            const std::optional<std::vector<uint8_t>> bytes = kind.roundTrip(entity->data);
            ASSERT_TRUE(bytes) << kind.name;
            EXPECT_EQ(*bytes, entity->data) << kind.name;
            ++decoded;
        }
    }
    EXPECT_EQ(decoded, reader.entities.size()) << "every entity of the world is of a kind the scene reads";
}

TEST(KscEntityRecords, DataCutShortOfTheLayoutDecodesToNothing)
{
    for (const RecordKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        const std::vector<uint8_t> whole = Sample(kind.classId);
        EXPECT_EQ(kind.roundTrip(whole), whole);
        for (size_t length = 0; length < whole.size(); ++length)
            EXPECT_FALSE(kind.decodes({whole.begin(), whole.begin() + std::ptrdiff_t(length)})) << length;
    }
}

TEST(KscEntityRecords, BytesAfterTheLayoutAndUninterpretedFieldsComeBackAsTheyWere)
{
    for (const RecordKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        std::vector<uint8_t> data = Sample(kind.classId);
        data.insert(data.end(), {0x00, 0xFF, 0x7F, 0x80, 0x01});
        EXPECT_EQ(kind.roundTrip(data), data);
    }
    // A name may hold any bytes, a zero among them.
    KscMeshReferenceRecord reference;
    reference.fileName = std::string("a\0b\xFF", 4);
    const std::optional<KscMeshReferenceRecord> back =
        KscMeshReferenceRecord::Decode(reference.Encode().value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileName, reference.fileName);
}

TEST(KscEntityRecords, NamesLongerThanTheirDataOrTheirLengthFieldAreRefused)
{
    // A length that claims more bytes than follow, for the name of each record that has one.
    struct Row
    {
        const char* what;
        std::vector<uint8_t> data;
        std::function<bool(const std::vector<uint8_t>&)> decodes;
    };
    const std::vector<uint8_t> sky = {0, 0, 0, 0, 3, 0, 'a', 'b'};
    std::vector<uint8_t> leaves(37, 0);
    leaves.insert(leaves.end(), {9, 0, 'l', 'e', 'a', 'f', 0, 0, 0, 0}); // a 9-byte name with 8 left
    const std::vector<uint8_t> reference = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 'm'};
    std::vector<uint8_t> bark = {2, 0, 0, 0, 0xFF, 0xFF};
    bark.resize(bark.size() + 200, 'b');
    // Two bytes left after the first list's count of 200: not room for 200 lengths.
    std::vector<uint8_t> list = {0, 0, 0, 0, 0, 0, 200, 0, 0};
    const Row rows[] = {
        {"sky box face", sky, kKinds[1].decodes},    {"mesh file", reference, kKinds[2].decodes},
        {"bark texture", bark, kKinds[3].decodes},   {"name list", list, kKinds[3].decodes},
        {"leaf texture", leaves, kKinds[4].decodes},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(row.decodes(row.data)) << row.what;

    // The longest name a 16-bit length says round-trips; one byte more, or a 256th name in a
    // list, cannot be written.
    KscTreeRecord tree;
    tree.barkTexture.assign(0xFFFF, 'x');
    const std::optional<std::vector<uint8_t>> longest = tree.Encode();
    ASSERT_TRUE(longest);
    const std::optional<KscTreeRecord> back = KscTreeRecord::Decode(*longest);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->barkTexture, tree.barkTexture);
    tree.barkTexture.push_back('x');
    EXPECT_FALSE(tree.Encode());
    tree.barkTexture.clear();
    tree.secondNames.assign(256, "n");
    EXPECT_FALSE(tree.Encode());
    KscSkyBoxRecord skyBox;
    skyBox.faceTextures[5].assign(0x10000, 's');
    EXPECT_FALSE(skyBox.Encode());
}

// An independent check of the tree layout: bytes placed at the offsets the format gives, by hand,
// not through the record's own encoder.
TEST(KscEntityRecords, TreeFieldsAreReadFromTheirOffsetsInTheFormat)
{
    std::vector<uint8_t> data;
    auto put = [&](const void* value, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(value);
        data.insert(data.end(), bytes, bytes + size);
    };
    const uint32_t flags = 0x12;
    put(&flags, 4);
    const uint8_t bark[] = {2, 0, 'b', 'k', 1, 1, 0, 'n', 0};
    put(bark, sizeof bark); // bark "bk", one name "n" in the first list, none in the second
    const size_t p = data.size();
    data.resize(p + KscTreeRecord::kParameterBytes);
    // Every parameter byte gets its offset as its value, so each field reads a value of its own.
    for (size_t i = 0; i < KscTreeRecord::kParameterBytes; ++i)
        data[p + i] = uint8_t(i);
    auto at = [&](size_t offset, size_t size)
    {
        uint32_t value = 0;
        std::memcpy(&value, data.data() + p + offset, size);
        return value;
    };
    auto floatAt = [&](size_t offset)
    {
        float value;
        std::memcpy(&value, data.data() + p + offset, 4);
        return value;
    };

    const std::optional<KscTreeRecord> tree = KscTreeRecord::Decode(data);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->flags, flags);
    EXPECT_EQ(tree->barkTexture, "bk");
    EXPECT_EQ(tree->firstNames, std::vector<std::string>{"n"});
    EXPECT_TRUE(tree->secondNames.empty());
    EXPECT_EQ(uint32_t(tree->seed), at(0, 4));
    const struct
    {
        const char* name;
        uint16_t value;
        size_t offset;
    } words[] = {
        {"maxDepth", tree->maxDepth, 4},           {"trunkCount", tree->trunkCount, 6},
        {"minSplitDepth", tree->minSplitDepth, 8}, {"maxSplitDepth", tree->maxSplitDepth, 10},
        {"ringVertices", tree->ringVertices, 106}, {"segmentsPerFrame", tree->segmentsPerFrame, 108}};
    for (const auto& word : words)
        EXPECT_EQ(word.value, at(word.offset, 2)) << word.name;
    const struct
    {
        const char* name;
        float value;
        size_t offset;
    } floats[] = {
        {"splitMinRadius", tree->splitMinRadius, 12},
        {"splitMaxRadius", tree->splitMaxRadius, 16},
        {"split2Chance", tree->split2Chance, 50},
        {"split3Chance", tree->split3Chance, 54},
        {"split4Chance", tree->split4Chance, 58},
        {"splitEndChance", tree->splitEndChance, 62},
        {"turnChance", tree->turnChance, 66},
        {"turnMinAngle", tree->turnMinAngle, 70},
        {"turnMaxAngle", tree->turnMaxAngle, 74},
        {"turnRollRange", tree->turnRollRange, 78},
        {"lengthFalloff", tree->lengthFalloff, 82},
        {"splitMinAngle", tree->splitMinAngle, 86},
        {"splitMaxAngle", tree->splitMaxAngle, 90},
        {"splitRollRange", tree->splitRollRange, 94},
        {"parentDirWeight", tree->parentDirWeight, 98},
        {"tropismWeight", tree->tropismWeight, 102},
        {"uScale", tree->uScale, 110},
        {"vScale", tree->vScale, 114},
        {"tropismDirection.x", tree->tropismDirection[0], 118},
        {"tropismDirection.z", tree->tropismDirection[2], 126},
        {"windDirection.x", tree->windDirection[0], 130},
        {"windDirection.z", tree->windDirection[2], 138},
        {"swayAngle", tree->swayAngle, 142},
        {"baseSize.x", tree->baseSize[0], 146},
        {"baseSize.z", tree->baseSize[2], 154},
        {"growDirection.x", tree->growDirection[0], 158},
        {"growDirection.z", tree->growDirection[2], 166},
    };
    for (const auto& field : floats)
    {
        const float expected = floatAt(field.offset);
        EXPECT_EQ(std::memcmp(&field.value, &expected, 4), 0) << field.name;
    }
    for (size_t i = 0; i < tree->reserved.size(); ++i)
        EXPECT_EQ(tree->reserved[i], 20 + i) << "not interpreted, byte " << i;
    EXPECT_TRUE(tree->trailing.empty());
    EXPECT_EQ(tree->Encode(), data);
}

// The foliage layout by hand: two 16-bit counts, four floats, the shape byte, four floats, the
// texture name and the seed offset, without gaps.
TEST(KscEntityRecords, FoliageFieldsAreReadFromTheirOffsets)
{
    std::vector<uint8_t> data(37);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    data.insert(data.end(), {2, 0, 'l', 'f', 0xFE, 0xFF, 0xFF, 0xFF, 0xAB});
    auto floatAt = [&](size_t offset)
    {
        float value;
        std::memcpy(&value, data.data() + offset, 4);
        return value;
    };
    const std::optional<KscFoliageRecord> foliage = KscFoliageRecord::Decode(data);
    ASSERT_TRUE(foliage);
    EXPECT_EQ(foliage->leavesPerEnd, 0x0201);
    EXPECT_EQ(foliage->leavesPerSegment, 0x0403);
    const struct
    {
        const char* name;
        float value;
        size_t offset;
    } floats[] = {{"startDepth", foliage->startDepth, 4},      {"leafSize", foliage->leafSize, 8},
                  {"sizeVariance", foliage->sizeVariance, 12}, {"leafAngle", foliage->leafAngle, 16},
                  {"tint red", foliage->tint[0], 21},          {"tint blue", foliage->tint[2], 29},
                  {"tintVariance", foliage->tintVariance, 33}};
    for (const auto& field : floats)
    {
        const float expected = floatAt(field.offset);
        EXPECT_EQ(std::memcmp(&field.value, &expected, 4), 0) << field.name;
    }
    EXPECT_EQ(foliage->shape, 21);
    EXPECT_EQ(foliage->texture, "lf");
    EXPECT_EQ(foliage->seedOffset, -2);
    EXPECT_EQ(foliage->trailing, std::vector<uint8_t>{0xAB});
    EXPECT_EQ(foliage->Encode(), data);
}

// The writer puts a foliage entity down with our author id and class, apart from the editor's.
TEST(KscEntityRecords, WrittenFoliageReadsBackAsAnEntityOfOurOwn)
{
    KscWriter writer;
    KscFoliageRecord foliage;
    foliage.leavesPerEnd = 5;
    foliage.texture = "Leaves.png";
    ASSERT_TRUE(writer.WriteFoliage(foliage, "Tree1 leaves"));
    KscFoliageRecord tooLong;
    tooLong.texture.assign(0x10000, 't');
    const size_t before = writer.Offset();
    EXPECT_FALSE(writer.WriteFoliage(tooLong, "nothing"));
    EXPECT_EQ(writer.Offset(), before);
    const std::vector<uint8_t>& bytes = writer.Finish();

    TempFolder folder;
    KscSceneReader reader;
    reader.Load(folder.Write("Foliage.ksc", bytes).c_str(), 0);
    ASSERT_EQ(reader.entities.size(), 1u);
    const KscEntity& entity = *reader.entities[0];
    EXPECT_TRUE(KscIsFoliageEntity(entity));
    EXPECT_FALSE(KscIsEditorEntity(entity));
    EXPECT_EQ(entity.name, "Tree1 leaves");
    EXPECT_EQ(entity.data, foliage.Encode().value());
}
} // namespace
