#include "GltfDocument.h"

#include <cmath>
#include <cstdio>
#include <cstring>

void MirrorMatrix(const D3DXMATRIX& m, float out[16])
{
    std::memcpy(out, &m, 16 * sizeof(float));
    for (int index : {2, 6, 8, 9, 11, 14})
        out[index] = -out[index];
}

D3DXQUATERNION MirrorRotation(D3DXQUATERNION q)
{
    D3DXQuaternionNormalize(&q, &q);
    return D3DXQUATERNION(-q.x, -q.y, q.z, q.w);
}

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
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + items[i];
    return text;
}

int GltfDocument::View(const void* data, std::size_t size, int target)
{
    while (binary.size() % 4)
        binary.push_back(0);
    const std::size_t offset = binary.size();
    binary.insert(binary.end(), static_cast<const std::uint8_t*>(data),
                  static_cast<const std::uint8_t*>(data) + size);
    std::string view =
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size);
    if (target)
        view += ",\"target\":" + std::to_string(target);
    return Add(views, view + "}");
}

int GltfDocument::Accessor(int view, int componentType, std::size_t count, const char* type,
                           const std::string& extra)
{
    return Add(accessors, "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" +
                              std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                              ",\"type\":\"" + type + "\"" + extra + "}");
}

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

int GltfDocument::Triangles(const std::uint16_t* indices16, const std::uint32_t* indices32,
                            std::size_t faceCount, std::size_t vertexCount)
{
    auto index = [&](std::size_t i) -> std::uint32_t { return indices16 ? indices16[i] : indices32[i]; };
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

int GltfDocument::Texture(const GltfImage& image)
{
    const int view = View(image.bytes.data(), image.bytes.size(), 0);
    const int index =
        Add(images, "{\"name\":" + GltfQuoted(image.name) + ",\"bufferView\":" + std::to_string(view) +
                        ",\"mimeType\":" + GltfQuoted(image.mimeType) + "}");
    return Add(textures, "{\"source\":" + std::to_string(index) + "}");
}

int GltfDocument::Add(std::vector<std::string>& array, std::string object)
{
    array.push_back(std::move(object));
    return static_cast<int>(array.size()) - 1;
}

std::vector<std::uint8_t> GltfDocument::Bytes() const
{
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":" + GltfQuoted(generator) + "}";
    if (!extensionsUsed.empty())
    {
        std::vector<std::string> names;
        for (const std::string& name : extensionsUsed)
            names.push_back(GltfQuoted(name));
        json += ",\"extensionsUsed\":[" + GltfJoin(names) + "]";
    }
    std::vector<std::string> roots;
    for (int node : sceneNodes)
        roots.push_back(std::to_string(node));
    json +=
        ",\"scene\":0,\"scenes\":[{\"nodes\":[" + GltfJoin(roots) + "]}],\"nodes\":[" + GltfJoin(nodes) + "]";
    if (!meshes.empty())
        json += ",\"meshes\":[" + GltfJoin(meshes) + "]";
    if (!skins.empty())
        json += ",\"skins\":[" + GltfJoin(skins) + "]";
    if (!materials.empty())
        json += ",\"materials\":[" + GltfJoin(materials) + "]";
    if (!textures.empty())
        json += ",\"textures\":[" + GltfJoin(textures) + "]";
    if (!samplers.empty())
        json += ",\"samplers\":[" + GltfJoin(samplers) + "]";
    if (!images.empty())
        json += ",\"images\":[" + GltfJoin(images) + "]";
    if (!animations.empty())
        json += ",\"animations\":[" + GltfJoin(animations) + "]";
    std::size_t binaryLength = binary.size();
    while (binaryLength % 4)
        ++binaryLength;
    if (!views.empty())
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(binaryLength) + "}],\"bufferViews\":[" +
                GltfJoin(views) + "],\"accessors\":[" + GltfJoin(accessors) + "]";
    if (!lights.empty())
        json += ",\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" + GltfJoin(lights) + "]}}";
    json += "}";
    while (json.size() % 4)
        json += ' ';

    std::vector<std::uint8_t> file;
    const bool hasBinary = !binary.empty();
    file.reserve(28 + json.size() + binaryLength);
    auto word = [&file](std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    word(0x46546C67);
    word(2);
    word(static_cast<std::uint32_t>(12 + 8 + json.size() + (hasBinary ? 8 + binaryLength : 0)));
    word(static_cast<std::uint32_t>(json.size()));
    word(0x4E4F534A);
    file.insert(file.end(), json.begin(), json.end());
    if (hasBinary)
    {
        word(static_cast<std::uint32_t>(binaryLength));
        word(0x004E4942);
        file.insert(file.end(), binary.begin(), binary.end());
        file.resize(file.size() + binaryLength - binary.size(), 0);
    }
    return file;
}
