#pragma once
// Hand-made world files for the scene tests: records and entity records built field by field, and
// small BMP pictures for the textures they name.

#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace scene_worlds
{
// Little-endian bytes.
class Bytes
{
public:
    // Byte by byte: GCC 12's release build sees a false overflow in inserting a value's bytes
    // at once after a 2-byte one.
    template <typename T> Bytes& Put(const T& value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        for (std::size_t i = 0; i < sizeof value; ++i)
            data.push_back(raw[i]);
        return *this;
    }
    std::vector<uint8_t> data;
};

// Red has no default, so tests can tell materials apart by it; alpha is fixed at 1.
inline KscMaterial Material(float red, float green = 0.5f, float blue = 0.25f)
{
    KscMaterial material;
    const float diffuse[4] = {red, green, blue, 1.0f};
    std::memcpy(material.diffuse, diffuse, sizeof diffuse);
    return material;
}

inline KscTexture FileTexture(const std::string& name)
{
    KscTexture texture;
    texture.source = 1;
    texture.name = name;
    return texture;
}

// Keeps the name of a file texture but changes the source number and carries four bytes of data in
// the record itself.
inline KscTexture EmbeddedTexture(const std::string& name)
{
    KscTexture texture = FileTexture(name);
    texture.source = 2;
    texture.data = {1, 2, 3, 4};
    return texture;
}

struct Corner
{
    float x, y, z;
};

// A surface of the given vertices (normal −z, (u, v) = (x, y)) and index list of `primitive`;
// texture and material numbers below 0 are left out.
inline std::unique_ptr<KscSurface> Surface(std::initializer_list<Corner> corners,
                                           std::vector<uint32_t> indices, uint8_t primitive, int texture = -1,
                                           int material = -1, uint32_t style = 0)
{
    auto surface = std::make_unique<KscSurface>();
    // Either number alone creates the single channel. The other is then stored as -1 and its
    // component flag stays off.
    if (texture >= 0 || material >= 0)
    {
        surface->channelCount = 1;
        surface->textureIndices = {int16_t(texture)};
        surface->materialIndices = {int16_t(material)};
        surface->channelValues3 = {0};
        surface->channelValues4 = {0};
        surface->components |=
            (texture >= 0 ? KscSurfaceTextureIndices : 0u) | (material >= 0 ? KscSurfaceMaterialIndices : 0u);
    }
    if (style)
    {
        surface->components |= KscSurfaceStyle;
        surface->style = style;
    }
    surface->vertexComponents = KscVertexPosition | KscVertexNormal | KscVertexTextureSets;
    surface->primitive = primitive;
    surface->textureSetSizes = {2};
    surface->AllocateVertices(corners.size(), true);
    size_t i = 0;
    for (const Corner& corner : corners)
    {
        KscVertex& vertex = surface->vertices[i++];
        vertex.position[0] = corner.x, vertex.position[1] = corner.y, vertex.position[2] = corner.z;
        vertex.normal[2] = -1.0f;
        vertex.textureSets[0][0] = corner.x;
        vertex.textureSets[0][1] = corner.y;
    }
    // An empty list leaves the surface without indices, to be drawn from its vertices in order.
    if (!indices.empty())
    {
        surface->indexStorage = 1;
        surface->indexFlags = uint8_t(primitive | KscIndex16);
        surface->indices = std::move(indices);
    }
    return surface;
}

// A square of two triangles in the plane z, from (x0, y0) to (x1, y1), facing −z.
inline std::unique_ptr<KscSurface> Square(float x0, float y0, float x1, float y1, float z, int texture = -1,
                                          int material = -1, uint32_t style = 0)
{
    // The corners run top left, top right, bottom right, bottom left. Triangles 0, 1, 3 and 1, 2,
    // 3 share the diagonal 1 to 3 and both wind clockwise when seen from the −z side.
    return Surface({{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}}, {0, 1, 3, 1, 2, 3}, 0x08, texture,
                   material, style);
}

inline void WriteMesh(KscWriter& writer, std::vector<std::unique_ptr<KscSurface>> surfaces)
{
    KscMesh mesh;
    mesh.name = "Mesh";
    mesh.surfaces = std::move(surfaces);
    writer.WriteMesh(mesh);
}

// A unique_ptr cannot be copied out of a braced list, so the one-element vector is filled by
// moving.
inline std::vector<std::unique_ptr<KscSurface>> Surfaces(std::unique_ptr<KscSurface> first)
{
    std::vector<std::unique_ptr<KscSurface>> surfaces;
    surfaces.push_back(std::move(first));
    return surfaces;
}

// Light entity bytes: type, diffuse, specular, ambient, then range, falloff, three attenuations,
// theta and phi as 1 … 7 plus `tag`.
inline std::vector<uint8_t> LightData(int32_t type, float red, float tag = 0.0f)
{
    KscLightRecord light;
    light.type = type;
    const float colours[3][4] = {
        {red, 0.5f, 0.25f, 1.0f}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.01f, 0.02f, 0.03f, 0.04f}};
    std::memcpy(light.diffuse, colours[0], sizeof light.diffuse);
    std::memcpy(light.specular, colours[1], sizeof light.specular);
    std::memcpy(light.ambient, colours[2], sizeof light.ambient);
    float* const values[7] = {&light.range,        &light.falloff, &light.attenuation0, &light.attenuation1,
                              &light.attenuation2, &light.theta,   &light.phi};
    for (int i = 0; i < 7; ++i)
        *values[i] = float(i + 1) + tag;
    return light.Encode().value();
}

// Sky box entity bytes naming the faces' textures; faces beyond the names given have none.
inline std::vector<uint8_t> SkyBoxData(const std::vector<std::string>& names)
{
    KscSkyBoxRecord sky;
    std::copy_n(names.begin(), std::min(names.size(), sky.faceTextures.size()), sky.faceTextures.begin());
    return sky.Encode().value();
}

inline void WriteEntity(KscWriter& writer, uint16_t classId, const std::vector<uint8_t>& data,
                        const char* author = KscEditorAuthor, const float* matrix = nullptr)
{
    float identity[16];
    KscSetIdentity(identity);
    writer.WriteEntity(classId, "Entity", matrix ? matrix : identity, data, author);
}

// A 24-bit BMP of `width` × `height` texels of one 0xRRGGBB colour.
inline std::vector<uint8_t> SolidBmp(uint32_t rgb, int width = 2, int height = 2)
{
    // BMP rows are padded to a multiple of 4 bytes. A width of 2 needs 6 bytes and takes 8, so a 2
    // by 2 picture has 16 pixel bytes and a file size of 70.
    const int rowSize = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = uint32_t(rowSize * height);
    Bytes bytes;
    // The 14-byte file header and 40-byte info header put the pixels at offset 54.
    bytes.Put(uint16_t(0x4D42)).Put(uint32_t(54 + pixelBytes)).Put(uint32_t{0}).Put(uint32_t{54});
    bytes.Put(uint32_t{40}).Put(int32_t(width)).Put(int32_t(height)).Put(uint16_t{1}).Put(uint16_t{24});
    bytes.Put(uint32_t{0})
        .Put(pixelBytes)
        .Put(int32_t{2835})
        .Put(int32_t{2835})
        .Put(uint32_t{0})
        .Put(uint32_t{0});
    for (int y = 0; y < height; ++y)
    {
        // BMP stores blue first: 0xFF8000 becomes the bytes 00, 80, FF.
        for (int x = 0; x < width; ++x)
            bytes.Put(uint8_t(rgb & 0xFF)).Put(uint8_t((rgb >> 8) & 0xFF)).Put(uint8_t((rgb >> 16) & 0xFF));
        for (int pad = width * 3; pad < rowSize; ++pad)
            bytes.Put(uint8_t{0});
    }
    return bytes.data;
}
} // namespace scene_worlds
