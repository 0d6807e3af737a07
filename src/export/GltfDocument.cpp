/*
 * Collects the parts of a glTF scene and writes them as one binary file. Numeric data and pictures
 * go through View into a chain of memory blocks, accessors refer to those views, and the other
 * objects are kept as finished JSON texts that name each other by array index. Write lays the JSON
 * out twice through ForEachJsonPiece, first to measure it and then to store it, and copies the
 * blocks after it. The mirror functions and Triangles turn left-handed Direct3D data into glTF's
 * right-handed space by flipping z.
 */
#include "GltfDocument.h"

#include "platform/core/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

// Flips z on both sides of the transform: an entry changes sign when exactly one of its row and
// column is the z one. Entry 10 lies in both, so its two flips cancel. The memory order can stay,
// since Direct3D's row-vector matrix stored by rows matches glTF's column-vector matrix stored by
// columns.
void MirrorMatrix(const D3DXMATRIX& m, float out[16])
{
    std::memcpy(out, &m, 16 * sizeof(float));
    for (int index : {2, 6, 8, 9, 11, 14})
        out[index] = -out[index];
}

// A rotation axis mirrored in z keeps its z part and reverses x and y while the angle stands.
// Normalising comes first because glTF wants unit quaternions.
D3DXQUATERNION MirrorRotation(D3DXQUATERNION q)
{
    D3DXQuaternionNormalize(&q, &q);
    return D3DXQUATERNION(-q.x, -q.y, q.z, q.w);
}

// Nine significant digits bring any finite float back exactly. The comparison also catches
// negative zero, which would otherwise print as -0.
std::string GltfNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value == 0 ? 0.0 : value);
    return text;
}

std::string GltfNumbers(const float* values, int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
    {
        if (i)
            text += ',';
        text += GltfNumber(values[i]);
    }
    return text + "]";
}

std::string GltfQuoted(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so that the bytes of UTF-8 sequences, 0x80 and up, do not look negative and fall
    // into the control character branch; they pass through unchanged.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string GltfJoin(const std::vector<std::string>& items)
{
    // One comma between neighbours. The empty case is split off because subtracting 1 from an
    // unsigned 0 would wrap to a huge size.
    std::size_t size = items.empty() ? 0 : items.size() - 1;
    for (const std::string& item : items)
        size += item.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i)
            text += ',';
        text += items[i];
    }
    return text;
}

// Null `data` appends `size` zero bytes. A block is filled to its reserved capacity and no
// further, so stored bytes are never moved by a reallocation. With 1 MiB free in the last block, 6
// MiB more puts 1 MiB there and 5 MiB into a new block reserved at that size.
void GltfDocument::Append(const std::uint8_t* data, std::size_t size)
{
    // Blocks of a few megabytes: large enough that a forest needs few, small enough that a single
    // tree's file wastes little.
    constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
    binarySize_ += size;
    while (size)
    {
        if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity())
            blocks_.emplace_back().reserve(std::max(kBlockBytes, size));
        std::vector<std::uint8_t>& block = blocks_.back();
        const std::size_t taken = std::min(size, block.capacity() - block.size());
        if (data)
        {
            block.insert(block.end(), data, data + taken);
            data += taken;
        }
        else
            block.resize(block.size() + taken, 0);
        size -= taken;
    }
}

// Starts each view on a multiple of four, as the accessors' component types need: at 6 bytes
// stored, two zeros go in and the view begins at 8. The padding belongs to no view. A `target` of
// 0 leaves that property out of the JSON.
int GltfDocument::View(const void* data, std::size_t size, int target)
{
    if (binarySize_ % 4)
        Append(nullptr, 4 - binarySize_ % 4);
    const std::size_t offset = binarySize_;
    Append(static_cast<const std::uint8_t*>(data), size);
    views_.push_back({offset, size, target});
    return static_cast<int>(views_.size()) - 1;
}

// `extra` is raw JSON put just before the closing brace, so unless empty it must begin with a
// comma, as the bounds from Floats do.
int GltfDocument::Accessor(int view, int componentType, std::size_t count, const char* type,
                           const std::string& extra)
{
    accessors_.push_back({view, componentType, count, type, extra});
    return static_cast<int>(accessors_.size()) - 1;
}

// `data` holds whole elements one after another: six floats with three components count as 2. With
// `bounds` there must be at least one element, since the first one seeds both limits.
int GltfDocument::Floats(const std::vector<float>& data, int components, const char* type, bool bounds,
                         int target)
{
    const std::size_t count = data.size() / components;
    std::string extra;
    if (bounds)
    {
        std::vector<float> low(data.begin(), data.begin() + components), high = low;
        for (std::size_t i = 0; i < data.size(); ++i)
        {
            low[i % components] = std::fmin(low[i % components], data[i]);
            high[i % components] = std::fmax(high[i % components], data[i]);
        }
        extra = ",\"min\":" + GltfNumbers(low.data(), components) +
                ",\"max\":" + GltfNumbers(high.data(), components);
    }
    return Accessor(View(data.data(), data.size() * sizeof(float), target), 5126, count, type, extra);
}

// Reads `indices16` when it is given and `indices32` otherwise; the stored width depends on the
// vertex count alone. Mirroring in z turns every triangle inside out, so the last two corners are
// swapped to restore its facing: (4, 5, 6) is stored as (4, 6, 5).
int GltfDocument::Triangles(const std::uint16_t* indices16, const std::uint32_t* indices32,
                            std::size_t faceCount, std::size_t vertexCount)
{
    auto index = [&](std::size_t i) -> std::uint32_t { return indices16 ? indices16[i] : indices32[i]; };
    // At 65535 vertices the highest index is 65534, so 0xFFFF, which glTF reserves as the
    // primitive restart value, never appears among 16-bit indices.
    if (vertexCount <= 0xFFFF)
    {
        std::vector<std::uint16_t> indices(3 * faceCount);
        for (std::size_t f = 0; f < faceCount; ++f)
            for (int corner : {0, 1, 2})
                indices[3 * f + corner] = static_cast<std::uint16_t>(index(3 * f + (3 - corner) % 3));
        return Accessor(View(indices.data(), indices.size() * 2, kIndices), 5123, indices.size(), "SCALAR");
    }
    std::vector<std::uint32_t> indices(3 * faceCount);
    for (std::size_t f = 0; f < faceCount; ++f)
        for (int corner : {0, 1, 2})
            indices[3 * f + corner] = index(3 * f + (3 - corner) % 3);
    return Accessor(View(indices.data(), indices.size() * 4, kIndices), 5125, indices.size(), "SCALAR");
}

// Adds a new image and a new texture on each call, without looking for an equal one, and returns
// the texture's index, not the image's.
int GltfDocument::Texture(const GltfImage& image)
{
    const int view = View(image.bytes.data(), image.bytes.size(), 0);
    const int index =
        Add(images, "{\"name\":" + GltfQuoted(image.name) + ",\"bufferView\":" + std::to_string(view) +
                        ",\"mimeType\":" + GltfQuoted(image.mimeType) + "}");
    return Add(textures, "{\"source\":" + std::to_string(index) + "}");
}

// The returned index is how other objects refer to this one, so entries must not be removed or
// reordered afterwards.
int GltfDocument::Add(std::vector<std::string>& array, std::string object)
{
    array.push_back(std::move(object));
    return static_cast<int>(array.size()) - 1;
}

// The objects' own texts go out where they are, with the few texts between them, so that laying
// the file out copies nothing.
template <typename Piece> void GltfDocument::ForEachJsonPiece(std::size_t binaryLength, Piece&& piece) const
{
    // Must yield the same pieces on every call with the same length, because Write trusts the
    // first pass for the sizes in the header. Many pieces are temporaries, so `piece` must use the
    // text before it returns and not keep the view.
    const GltfDocument& gltf = *this;
    auto array =
        [&piece](std::string_view before, const std::vector<std::string>& items, std::string_view after)
    {
        piece(before);
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            if (i)
                piece(",");
            piece(items[i]);
        }
        piece(after);
    };
    piece("{\"asset\":{\"version\":\"2.0\",\"generator\":" + GltfQuoted(gltf.generator) + "}");
    if (!gltf.extensionsUsed.empty())
    {
        std::vector<std::string> names;
        for (const std::string& name : gltf.extensionsUsed)
            names.push_back(GltfQuoted(name));
        piece(",\"extensionsUsed\":[" + GltfJoin(names) + "]");
    }
    std::vector<std::string> roots;
    for (int node : gltf.sceneNodes)
        roots.push_back(std::to_string(node));
    piece(",\"scene\":0,\"scenes\":[{\"nodes\":[" + GltfJoin(roots) + "]}]");
    array(",\"nodes\":[", gltf.nodes, "]");
    const std::pair<const char*, const std::vector<std::string>*> arrays[] = {
        {",\"meshes\":[", &gltf.meshes},        {",\"skins\":[", &gltf.skins},
        {",\"materials\":[", &gltf.materials},  {",\"textures\":[", &gltf.textures},
        {",\"samplers\":[", &gltf.samplers},    {",\"images\":[", &gltf.images},
        {",\"animations\":[", &gltf.animations}};
    // glTF does not allow these arrays to be empty, so an unused one is left out altogether.
    for (const auto& [before, items] : arrays)
        if (!items->empty())
            array(before, *items, "]");
    if (!gltf.views_.empty())
    {
        piece(",\"buffers\":[{\"byteLength\":" + std::to_string(binaryLength) + "}],\"bufferViews\":[");
        // One string serves all entries and keeps its capacity, which spares an allocation per
        // view and accessor.
        std::string text;
        for (std::size_t i = 0; i < gltf.views_.size(); ++i)
        {
            const GltfDocument::ViewEntry& view = gltf.views_[i];
            text.assign(i ? ",{\"buffer\":0,\"byteOffset\":" : "{\"buffer\":0,\"byteOffset\":");
            text.append(std::to_string(view.offset))
                .append(",\"byteLength\":")
                .append(std::to_string(view.length));
            if (view.target)
                text.append(",\"target\":").append(std::to_string(view.target));
            piece(text.append("}"));
        }
        piece("],\"accessors\":[");
        for (std::size_t i = 0; i < gltf.accessors_.size(); ++i)
        {
            const GltfDocument::AccessorEntry& accessor = gltf.accessors_[i];
            text.assign(i ? ",{\"bufferView\":" : "{\"bufferView\":");
            text.append(std::to_string(accessor.view))
                .append(",\"componentType\":")
                .append(std::to_string(accessor.componentType))
                .append(",\"count\":")
                .append(std::to_string(accessor.count))
                .append(",\"type\":\"")
                .append(accessor.type)
                .append("\"")
                .append(accessor.extra);
            piece(text.append("}"));
        }
        piece("]");
    }
    // The closing text ends the array and both objects opened before it. The extension's name is
    // not added to extensionsUsed here, so it must already be listed there.
    if (!gltf.lights.empty())
        array(",\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[", gltf.lights, "]}}");
    piece("}");
}

namespace
{
// Why the write that just failed did.
std::string WriteProblem()
{
    return errno ? std::strerror(errno) : "a write failed";
}
} // namespace

// On failure `error` receives the reason and must not be null; on success it is left alone.
bool GltfDocument::Write(const std::string& path, std::string* error) const
{
    // Both chunks must end on a multiple of four: 10 binary bytes become 12, and a JSON text of 13
    // gets 3 bytes of padding. The outer remainder below turns a padding of 4 into 0.
    const std::size_t binaryLength = (binarySize_ + 3) / 4 * 4;
    std::size_t jsonLength = 0;
    ForEachJsonPiece(binaryLength, [&jsonLength](std::string_view text) { jsonLength += text.size(); });
    const std::size_t jsonPadding = (4 - jsonLength % 4) % 4;
    jsonLength += jsonPadding;
    const bool hasBinary = binarySize_ > 0;
    const std::size_t fileLength = 12 + 8 + jsonLength + (hasBinary ? 8 + binaryLength : 0);
    if (fileLength > 0xFFFFFFFFu)
    {
        // The header counts in 32 bits; a longer file would state a wrong length.
        *error = "is too large for a binary glTF file (more than 4 GiB)";
        return false;
    }
    std::vector<std::uint8_t> header;
    auto word = [&header](std::size_t value)
    {
        // Lowest byte first, whatever the machine's own order, as the format demands.
        for (int i = 0; i < 4; ++i)
            header.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    word(0x46546C67);
    word(2);
    word(fileLength);
    word(jsonLength);
    word(0x4E4F534A);

    // A buffer of its own keeps the many small pieces from costing a write call each; it is
    // declared first so that it outlives the stream.
    std::vector<char> buffer(std::size_t{1} << 20);
    FileReplacement file;
    if (!file.Open(path))
    {
        *error = file.Error();
        return false;
    }
    // Cleared so that WriteProblem does not report a code left over from earlier calls.
    errno = 0;
    std::FILE* stream = file.Stream();
    // Has to precede the first write, as the C library allows a buffer to be set only on an
    // untouched stream.
    std::setvbuf(stream, buffer.data(), _IOFBF, buffer.size());
    auto put = [stream](const void* data, std::size_t size)
    { return size == 0 || std::fwrite(data, 1, size, stream) == size; };
    bool written = put(header.data(), header.size());
    // The walk cannot be stopped early, so after a failure the remaining pieces are merely
    // skipped.
    ForEachJsonPiece(binaryLength,
                     [&](std::string_view text) { written = written && put(text.data(), text.size()); });
    // JSON is padded with spaces, which parsers ignore, and the binary chunk with zeros.
    written = written && put("   ", jsonPadding);
    if (written && hasBinary)
    {
        header.clear();
        word(binaryLength);
        word(0x004E4942);
        written = put(header.data(), header.size());
        for (std::size_t i = 0; written && i < blocks_.size(); ++i)
            written = put(blocks_[i].data(), blocks_[i].size());
        const std::uint8_t zeros[4] = {};
        written = written && put(zeros, binaryLength - binarySize_);
    }
    if (!written)
    {
        *error = WriteProblem();
        // Comes after the message is built, since cleaning up may change errno.
        file.Abandon();
        return false;
    }
    // A successful fwrite may only have reached the buffer, so the outcome is not settled until
    // Commit has succeeded.
    if (!file.Commit())
    {
        *error = file.Error();
        return false;
    }
    return true;
}
