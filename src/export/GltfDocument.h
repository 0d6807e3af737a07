#pragma once
// A binary glTF 2.0 file being put together: JSON texts of its objects in arrays, and the bytes of
// its one buffer. Objects are added in the order they are numbered; Write() lays the whole file
// out. The writers of trees and worlds share it, so one convention reaches every file.
//
// A forest's file runs to hundreds of megabytes, so nothing here copies what it holds again: the
// buffer grows in blocks that stay where they are, and the file is streamed piece by piece.
//
// Our models live in a left-handed world of row vectors; glTF is right-handed with column
// vectors. Mirroring Z converts one into the other: points (x, y, z) → (x, y, −z), a matrix M →
// S·Mᵀ·S with S = diag(1, 1, −1, 1), which in memory order is M's floats with six of them
// negated, a rotation (x, y, z, w) → (−x, −y, z, w), and each triangle's winding reversed.

#include "GltfImage.h"
#include "platform/core/D3DXMath.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// `m` mirrored into glTF's column-major order.
void MirrorMatrix(const D3DXMATRIX& m, float out[16]);
// A rotation of ours (normalised first) as glTF's.
D3DXQUATERNION MirrorRotation(D3DXQUATERNION q);

// A number as the files write it: nine significant digits, and 0 for negative zero.
std::string GltfNumber(double value);
// `count` numbers as a JSON array.
std::string GltfNumbers(const float* values, int count);
// A JSON string of `text`, with quotes, backslashes and control characters escaped.
std::string GltfQuoted(const std::string& text);
// The items joined by commas.
std::string GltfJoin(const std::vector<std::string>& items);

class GltfDocument
{
public:
    // Target values of a buffer view; 0 for none.
    static constexpr int kVertices = 34962;
    static constexpr int kIndices = 34963;

    // A buffer view of `data`, aligned to 4 bytes; its index.
    int View(const void* data, std::size_t size, int target);
    // An accessor of `count` elements on `view`; `extra` is JSON appended to it (",\"min\":...").
    int Accessor(int view, int componentType, std::size_t count, const char* type,
                 const std::string& extra = "");
    // Float data of `components` per element, with its bounds when asked; the accessor's index.
    int Floats(const std::vector<float>& data, int components, const char* type, bool bounds, int target);
    // Triangle indices (three per face, in our winding) with each triangle's winding reversed, as
    // 16-bit indices when `vertexCount` allows, else 32-bit; the accessor's index.
    int Triangles(const std::uint16_t* indices16, const std::uint32_t* indices32, std::size_t faceCount,
                  std::size_t vertexCount);

    // `image` carried in the buffer (a buffer view and its MIME type), and a texture of it; the
    // texture's index.
    int Texture(const GltfImage& image);

    // Appends a JSON object to one of the arrays; its index.
    static int Add(std::vector<std::string>& array, std::string object);

    // Writes the whole file (header, JSON chunk and, when there are bytes, the binary chunk) to a
    // new file that replaces `path` only once all of it is written. False with `error` set to the
    // reason when it cannot be written.
    bool Write(const std::string& path, std::string* error) const;

    std::string generator;
    std::vector<std::string> extensionsUsed;
    std::vector<int> sceneNodes;
    std::vector<std::string> nodes, meshes, skins, materials, textures, samplers, images, animations;
    std::vector<std::string> lights; // KHR_lights_punctual

private:
    // A forest has hundreds of thousands of these, so they are kept as numbers and written out as
    // JSON only when the file is.
    struct ViewEntry
    {
        std::size_t offset, length;
        int target;
    };
    struct AccessorEntry
    {
        int view, componentType;
        std::size_t count;
        std::string type, extra;
    };
    // Hands `piece` the JSON chunk (without its padding) piece by piece, in order, for a binary
    // chunk of `binaryLength` bytes.
    template <typename Piece> void ForEachJsonPiece(std::size_t binaryLength, Piece&& piece) const;

    void Append(const std::uint8_t* data, std::size_t size);

    std::vector<ViewEntry> views_;
    std::vector<AccessorEntry> accessors_;
    std::vector<std::vector<std::uint8_t>> blocks_; // the buffer's bytes in order, none moved once there
    std::size_t binarySize_ = 0;
};
