/*
 * Turns the data bytes of world file entities into typed light, sky box, mesh reference, tree and
 * foliage records, and back into bytes. Each record has one Fields list that names its members in
 * file order; run with a FieldReader it fills the record, and run with a FieldWriter it appends
 * the same members to a byte vector. Decode and Encode of each record are thin entries to
 * DecodeFields and EncodeFields, which pick the list by the record's type and give nothing when a
 * step fails. Bytes after the known fields travel in the record's trailing member, so a record
 * that is decoded and encoded unchanged gives back its data. Two predicates at the end tell
 * entities apart by author and class.
 */
#include "worldfile/KscEntityRecords.h"

#include <concepts>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
// Decoding and encoding walk one list of fields per record (Fields below) with one of these two,
// so that the two directions cannot drift apart. Each step answers false when it cannot go on.
class FieldReader
{
public:
    // Keeps a view of the caller's bytes, not a copy, so they must outlive the reader.
    explicit FieldReader(std::span<const uint8_t> data) : bytes(data) {}

    template <typename T> bool Value(T& value)
    {
        // offset never passes bytes.size(), so this unsigned subtraction cannot wrap; each step
        // that moves offset must keep that so.
        if (bytes.size() - offset < sizeof value)
            return false;
        // The copy works at any alignment, which matters because a name of odd length shifts the
        // fields after it. The member's type sets how many bytes are read, so changing that type
        // changes the file layout.
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        offset += sizeof value;
        return true;
    }
    // A name with a 16-bit length.
    bool Name(std::string& text)
    {
        uint16_t length = 0;
        // With 6 bytes left and a stored length of 5, the length takes 2, leaving 4, and the name
        // is refused.
        if (!Value(length) || bytes.size() - offset < length)
            return false;
        text.assign(reinterpret_cast<const char*>(bytes.data()) + offset, length);
        offset += length;
        return true;
    }
    // An 8-bit count of names; the count is checked against the bytes left (two for each
    // length at least) before anything is made for it.
    bool NameList(std::vector<std::string>& names)
    {
        uint8_t count = 0;
        // With 5 bytes left after the count, at most 2 names can fit, so a count of 3 fails here.
        if (!Value(count) || (bytes.size() - offset) / 2 < count)
            return false;
        names.resize(count);
        for (std::string& name : names)
        {
            if (!Name(name))
                return false;
        }
        return true;
    }
    // Takes whatever is left, possibly nothing, and cannot fail. It has to be the last step of a
    // list, since it leaves no bytes for a later field.
    bool Trailing(std::vector<uint8_t>& rest)
    {
        rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
        offset = bytes.size();
        return true;
    }

private:
    std::span<const uint8_t> bytes;
    size_t offset = 0;
};

// Mirrors FieldReader step for step: a change to how one of them lays out a value, name or list
// needs the same change in the other.
class FieldWriter
{
public:
    template <typename T> bool Value(const T& value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), raw, raw + sizeof value);
        return true;
    }
    bool Name(const std::string& text)
    {
        // The length is stored in 16 bits: a text of 65536 characters would be written with length
        // 0 and its characters read as the next fields.
        if (text.size() > std::numeric_limits<uint16_t>::max())
            return false;
        Value(static_cast<uint16_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        return true;
    }
    bool NameList(const std::vector<std::string>& names)
    {
        // At most 255 names fit the 8-bit count; 256 would be stored as 0.
        if (names.size() > std::numeric_limits<uint8_t>::max())
            return false;
        Value(static_cast<uint8_t>(names.size()));
        for (const std::string& name : names)
        {
            if (!Name(name))
                return false;
        }
        return true;
    }
    bool Trailing(const std::vector<uint8_t>& rest)
    {
        out.insert(out.end(), rest.begin(), rest.end());
        return true;
    }

    // After a failed step this still holds the fields written before it; EncodeFields then drops
    // it with the writer.
    std::vector<uint8_t> out;
};

// R is the record or its const form, so that one list of fields serves both directions.
template <class R, class Record>
concept FieldsOf = std::same_as<std::remove_const_t<R>, Record>;

// The && chain runs left to right and stops at the first failure, so the order of the calls is the
// order of the bytes in the file.
template <class Io, FieldsOf<KscLightRecord> R> bool Fields(Io& io, R& light)
{
    return io.Value(light.type) && io.Value(light.diffuse) && io.Value(light.specular) &&
           io.Value(light.ambient) && io.Value(light.range) && io.Value(light.falloff) &&
           io.Value(light.attenuation0) && io.Value(light.attenuation1) && io.Value(light.attenuation2) &&
           io.Value(light.theta) && io.Value(light.phi) && io.Trailing(light.trailing);
}

template <class Io, FieldsOf<KscSkyBoxRecord> R> bool Fields(Io& io, R& sky)
{
    bool complete = io.Value(sky.reserved);
    // Once a step has failed, the remaining names are skipped, so nothing is read or written out
    // of step.
    for (auto& name : sky.faceTextures)
        complete = complete && io.Name(name);
    return complete && io.Trailing(sky.trailing);
}

template <class Io, FieldsOf<KscMeshReferenceRecord> R> bool Fields(Io& io, R& reference)
{
    return io.Value(reference.kind) && io.Value(reference.reserved) && io.Name(reference.fileName) &&
           io.Value(reference.reservedTail) && io.Trailing(reference.trailing);
}

// The three variable-length parts come near the front, so the offset of each field from the seed
// on depends on the names before it. A longer bark texture name moves them all by the added bytes.
template <class Io, FieldsOf<KscTreeRecord> R> bool Fields(Io& io, R& tree)
{
    return io.Value(tree.flags) && io.Name(tree.barkTexture) && io.NameList(tree.firstNames) &&
           io.NameList(tree.secondNames) && io.Value(tree.seed) && io.Value(tree.maxDepth) &&
           io.Value(tree.trunkCount) && io.Value(tree.minSplitDepth) && io.Value(tree.maxSplitDepth) &&
           io.Value(tree.splitMinRadius) && io.Value(tree.splitMaxRadius) && io.Value(tree.reserved) &&
           io.Value(tree.split2Chance) && io.Value(tree.split3Chance) && io.Value(tree.split4Chance) &&
           io.Value(tree.splitEndChance) && io.Value(tree.turnChance) && io.Value(tree.turnMinAngle) &&
           io.Value(tree.turnMaxAngle) && io.Value(tree.turnRollRange) && io.Value(tree.lengthFalloff) &&
           io.Value(tree.splitMinAngle) && io.Value(tree.splitMaxAngle) && io.Value(tree.splitRollRange) &&
           io.Value(tree.parentDirWeight) && io.Value(tree.tropismWeight) && io.Value(tree.ringVertices) &&
           io.Value(tree.segmentsPerFrame) && io.Value(tree.uScale) && io.Value(tree.vScale) &&
           io.Value(tree.tropismDirection) && io.Value(tree.windDirection) && io.Value(tree.swayAngle) &&
           io.Value(tree.baseSize) && io.Value(tree.growDirection) && io.Trailing(tree.trailing);
}

template <class Io, FieldsOf<KscFoliageRecord> R> bool Fields(Io& io, R& foliage)
{
    return io.Value(foliage.leavesPerEnd) && io.Value(foliage.leavesPerSegment) &&
           io.Value(foliage.startDepth) && io.Value(foliage.leafSize) && io.Value(foliage.sizeVariance) &&
           io.Value(foliage.leafAngle) && io.Value(foliage.shape) && io.Value(foliage.tint) &&
           io.Value(foliage.tintVariance) && io.Name(foliage.texture) && io.Value(foliage.seedOffset) &&
           io.Trailing(foliage.trailing);
}

// Data too short for a field gives nothing rather than a half-filled record; data longer than the
// fields succeeds, with the excess in trailing.
template <class Record> std::optional<Record> DecodeFields(std::span<const uint8_t> data)
{
    Record record;
    FieldReader reader(data);
    if (!Fields(reader, record))
        return std::nullopt;
    return record;
}

// Fails only when a name or a list of names is too long for its stored length or count. The const
// record makes R const in Fields, which FieldsOf allows.
template <class Record> std::optional<std::vector<uint8_t>> EncodeFields(const Record& record)
{
    FieldWriter writer;
    if (!Fields(writer, record))
        return std::nullopt;
    // The move is needed to avoid a copy, because a member of a local object is not moved from
    // implicitly on return.
    return std::move(writer.out);
}
} // namespace

// Looks at the author only, so a caller that needs a certain kind of entity has to check classId
// as well.
bool KscIsEditorEntity(const KscEntity& entity)
{
    return entity.MatchesAuthor(KscEditorAuthorLength, KscEditorAuthor);
}

// Both the class and the author must match; the same class number under another author is not
// taken for foliage.
bool KscIsFoliageEntity(const KscEntity& entity)
{
    return entity.classId == KscFoliageClass &&
           entity.MatchesAuthor(KscFoliageAuthorLength, KscFoliageAuthor);
}

std::optional<KscLightRecord> KscLightRecord::Decode(std::span<const uint8_t> data)
{
    return DecodeFields<KscLightRecord>(data);
}

std::optional<std::vector<uint8_t>> KscLightRecord::Encode() const
{
    return EncodeFields(*this);
}

std::optional<KscSkyBoxRecord> KscSkyBoxRecord::Decode(std::span<const uint8_t> data)
{
    return DecodeFields<KscSkyBoxRecord>(data);
}

std::optional<std::vector<uint8_t>> KscSkyBoxRecord::Encode() const
{
    return EncodeFields(*this);
}

std::optional<KscMeshReferenceRecord> KscMeshReferenceRecord::Decode(std::span<const uint8_t> data)
{
    return DecodeFields<KscMeshReferenceRecord>(data);
}

std::optional<std::vector<uint8_t>> KscMeshReferenceRecord::Encode() const
{
    return EncodeFields(*this);
}

std::optional<KscTreeRecord> KscTreeRecord::Decode(std::span<const uint8_t> data)
{
    return DecodeFields<KscTreeRecord>(data);
}

std::optional<std::vector<uint8_t>> KscTreeRecord::Encode() const
{
    return EncodeFields(*this);
}

std::optional<KscFoliageRecord> KscFoliageRecord::Decode(std::span<const uint8_t> data)
{
    return DecodeFields<KscFoliageRecord>(data);
}

std::optional<std::vector<uint8_t>> KscFoliageRecord::Encode() const
{
    return EncodeFields(*this);
}
