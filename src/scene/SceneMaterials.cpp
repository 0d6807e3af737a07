/*
 * Fills fixed tables of textures and materials, then joins their indices into attributes whose
 * position in the table is the id meshes draw with. The device, formats and data folder must be
 * set before textures are loaded, since CreateTexture reads them. Entries are appended and keep
 * their index until Release, so ids handed out earlier stay valid as later models register more.
 * World file numbers and model texture names meet in RegisterAttribute, which reuses an equal pair
 * before adding one.
 */
#include "scene/SceneMaterials.h"

#include "platform/d3d9/D3D9SameBits.h"
#include "platform/d3dx/texture/D3DXTexture.h"
#include "platform/d3dx/texture/SourceImage.h"
#include "platform/d3dx/texture/TexelFormat.h"
#include "worldfile/KscSceneReader.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr UINT kTextureMipLevels = 3;

bool SameMaterial(const D3DMATERIAL9& a, const D3DMATERIAL9& b)
{
    return SameBits(a, b);
}
} // namespace

// Folds A to Z on both sides, so "Leaf" equals "LEAF", while bytes outside ASCII must match
// exactly. A shorter name fails where its terminator meets the other's next character. Neither
// pointer may be null.
bool SameName(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        const unsigned char foldedX = x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x;
        const unsigned char foldedY = y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y;
        if (foldedX != foldedY)
            return false;
        if (x == 0)
            return true;
    }
}

SceneMaterials::SceneMaterials()
{
    defaultMaterial.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
}

// Drops the textures before the device reference, and before textureCount, which bounds the loop,
// returns to 0. The default material stays.
void SceneMaterials::Release()
{
    for (DWORD i = 0; i < textureCount; ++i)
        textureEntries[i].reset();
    device.Reset();
    dataPath.clear();
    dataPath.shrink_to_fit();
    textureFormat = D3DFMT_UNKNOWN;
    alphaTextureFormat = D3DFMT_UNKNOWN;
    textureCount = materialCount = attributeCount = 0;
    missingTextures.clear();
    std::fill(std::begin(materialTable), std::end(materialTable), D3DMATERIAL9{});
    std::fill(std::begin(attributes), std::end(attributes), SceneAttribute{});
}

void SceneMaterials::SetDevice(IDirect3DDevice9* newDevice)
{
    if (newDevice)
        device = RefPtr<IDirect3DDevice9>::Share(newDevice);
}

void SceneMaterials::SetDataPath(const char* path)
{
    dataPath = path;
    // For "data\maps\a.bin" the last backslash is at 9, which leaves the ten characters
    // "data\maps\". A slash counts only when there is no backslash; the separator is kept because
    // MakeDataPath appends the name directly.
    size_t cut = dataPath.rfind('\\');
    if (cut == std::string::npos)
        cut = dataPath.rfind('/');
    dataPath.resize(cut == std::string::npos ? 0 : cut + 1);
}

bool SceneMaterials::MakeDataPath(const char* name, std::string& path) const
{
    // The limit leaves room for a terminating zero: a 200-character folder takes a name of 59,
    // while 60 makes 260 and is refused, with path left untouched.
    const size_t length = std::strlen(name);
    if (dataPath.size() + length >= kMaxPath)
        return false;
    path.reserve(dataPath.size() + length);
    path = dataPath;
    path += name;
    return true;
}

namespace
{
// Whether some texel of the image's largest level is less than opaque. Block-compressed images
// count as using the alpha they carry.
bool UsesAlpha(const char* path)
{
    SourceImage image;
    if (FAILED(ReadImageFile(path, image)))
        return false;
    const SourceLevel& level = image.levels.front();
    const std::size_t texelBytes = image.format == D3DFMT_A8R8G8B8                                      ? 4
                                   : image.format == D3DFMT_A1R5G5B5 || image.format == D3DFMT_A4R4G4B4 ? 2
                                                                                                        : 0;
    if (texelBytes == 0)
        return FormatHasAlpha(image.format);
    const std::size_t texels = std::size_t(level.width) * level.height;
    for (std::size_t i = 0; i < texels; ++i)
    {
        // The texels are read as one run without row padding. On a little-endian machine a 2-byte
        // texel fills the low half of packed, so the upper half must be zero beforehand. The top
        // byte of the unpacked colour is its alpha.
        DWORD packed = 0;
        std::memcpy(&packed, level.bytes + i * texelBytes, texelBytes);
        if ((UnpackTexel(image.format, packed) >> 24) != 0xFF)
            return true;
    }
    return false;
}
} // namespace

RefPtr<IDirect3DTexture9> SceneMaterials::CreateTexture(const char* name) const
{
    RefPtr<IDirect3DTexture9> texture;
    std::string path;
    if (!device || !MakeDataPath(name, path))
        return texture;
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXCreateTextureFromFileExA(
            device.Get(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, kTextureMipLevels, 0, textureFormat,
            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, texture.Receive())))
        return texture;
    // A format without alpha (X8R8G8B8 where the device has no DXT3) would draw a cut-out image,
    // such as the leaf atlas, as solid cards: an image that is less than opaque somewhere is made
    // again in the alpha format. Images whose alpha is opaque throughout keep the opaque format.
    const bool dropsAlpha = textureFormat != D3DFMT_UNKNOWN && textureFormat != D3DFMT_FROM_FILE &&
                            !FormatHasAlpha(textureFormat) && FormatHasAlpha(info.Format);
    if (dropsAlpha && alphaTextureFormat != D3DFMT_UNKNOWN && alphaTextureFormat != textureFormat &&
        UsesAlpha(path.c_str()))
    {
        RefPtr<IDirect3DTexture9> withAlpha;
        // When this second attempt fails, the opaque texture made above is returned rather than
        // none.
        if (SUCCEEDED(D3DXCreateTextureFromFileExA(device.Get(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                                   kTextureMipLevels, 0, alphaTextureFormat, D3DPOOL_MANAGED,
                                                   D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                   withAlpha.Receive())))
            texture = std::move(withAlpha);
    }
    return texture;
}

const TextureEntry* SceneMaterials::GetTextureEntry(DWORD index) const
{
    return index < textureCount ? textureEntries[index].get() : nullptr;
}

void SceneMaterials::LoadMaterials(const KscSceneReader& reader)
{
    for (const auto& source : reader.materials)
    {
        // Equal materials are not merged here, because a surface names its material by position in
        // the file. That position is the table index only if the table was empty before.
        if (materialCount == kMaterialCapacity)
            break;
        D3DMATERIAL9& material = materialTable[materialCount++];
        std::memcpy(&material.Diffuse, source->diffuse, sizeof material.Diffuse);
        std::memcpy(&material.Ambient, source->ambient, sizeof material.Ambient);
        std::memcpy(&material.Specular, source->specular, sizeof material.Specular);
        std::memcpy(&material.Emissive, source->emissive, sizeof material.Emissive);
        material.Power = source->power;
    }
}

void SceneMaterials::LoadTextures(const KscSceneReader& reader)
{
    for (const auto& source : reader.textures)
    {
        if (textureCount == kTextureCapacity)
            break;
        // Only image files are loaded; the others take no entry and shift the numbers.
        if (source->source != 1)
            continue;
        auto entry = std::make_unique<TextureEntry>();
        entry->texture = CreateTexture(source->name.c_str());
        entry->name = source->name;
        // A failed file still takes its entry, or the numbers of the textures after it would shift
        // and surfaces would draw with the wrong ones.
        if (!entry->texture)
            NoteMissing(entry->name);
        textureEntries[textureCount++] = std::move(entry);
    }
}

IDirect3DTexture9* SceneMaterials::LookupTexture(const char* name)
{
    if (!name)
        return nullptr;
    for (DWORD i = 0; i < textureCount; ++i)
    {
        const TextureEntry& entry = *textureEntries[i];
        if (SameName(entry.name.c_str(), name))
            return entry.texture.Get();
    }
    // A full table gives null before the file is touched, and the name is not noted as missing.
    if (textureCount == kTextureCapacity)
        return nullptr;
    RefPtr<IDirect3DTexture9> texture = CreateTexture(name);
    if (!texture)
    {
        NoteMissing(name);
        return nullptr;
    }
    auto entry = std::make_unique<TextureEntry>();
    entry->name = name;
    entry->texture = std::move(texture);
    IDirect3DTexture9* result = entry->texture.Get();
    textureEntries[textureCount++] = std::move(entry);
    return result;
}

void SceneMaterials::NoteMissing(const std::string& name)
{
    for (const std::string& missing : missingTextures)
        if (SameName(missing.c_str(), name.c_str()))
            return;
    missingTextures.push_back(name);
}

// Looks for the whole pair first and remembers partial matches on the way. With attributes (0, 0)
// and (1, 1), asking for texture 1's name with material 0 finds m = 0 in the first and t = 1 in
// the second, but no equal pair, and appends (1, 0) as id 2. Parts not met in an attribute are
// sought in their own tables, then added there.
DWORD SceneMaterials::RegisterAttribute(const char* textureName, const D3DMATERIAL9* material)
{
    int t = -1, m = -1;
    for (DWORD i = 0; i < attributeCount; ++i)
    {
        const SceneAttribute& attribute = attributes[i];
        const bool textureMatch =
            attribute.textureIndex >= 0
                ? textureName && SameName(textureEntries[attribute.textureIndex]->name.c_str(), textureName)
                : !textureName;
        const bool materialMatch =
            attribute.materialIndex >= 0
                ? material && SameMaterial(materialTable[attribute.materialIndex], *material)
                : !material;
        if (textureMatch)
            t = attribute.textureIndex;
        if (materialMatch)
            m = attribute.materialIndex;
        if (textureMatch && materialMatch)
            return i;
    }
    if (m < 0 && material)
    {
        for (DWORD i = 0; i < materialCount && m < 0; ++i)
        {
            if (SameMaterial(materialTable[i], *material))
                m = int(i);
        }
    }
    if (t < 0 && textureName)
    {
        for (DWORD i = 0; i < textureCount && t < 0; ++i)
        {
            const std::string& name = textureEntries[i]->name;
            if (!name.empty() && SameName(name.c_str(), textureName))
                t = int(i);
        }
    }
    // With a full material table m stays −1, so the attribute draws with the default material.
    if (m < 0 && material && materialCount < kMaterialCapacity)
    {
        materialTable[materialCount] = *material;
        m = int(materialCount++);
    }
    if (t < 0 && textureName)
    {
        // LookupTexture returns a pointer, not an index. Growth of the count shows that it
        // appended an entry, which then stands at the old count; a texture that fails to load
        // leaves t at −1.
        const DWORD before = textureCount;
        if (LookupTexture(textureName) && textureCount > before)
            t = int(before);
    }
    if (attributeCount == kAttributeCapacity)
        return kAttributeCapacity;
    attributes[attributeCount] = SceneAttribute{t, m};
    return attributeCount++;
}

// Turns the numbers back into a name and a material, so the match goes by content: if textures 0
// and 2 are both named "wall", number 2 can end up as texture 0. A named entry that failed to load
// is still matched, and ApplyAttribute then sets a null texture.
DWORD SceneMaterials::RegisterFileAttribute(int textureNumber, int materialNumber)
{
    const bool hasTexture = textureNumber >= 0 && DWORD(textureNumber) < textureCount;
    const bool hasMaterial = materialNumber >= 0 && DWORD(materialNumber) < materialCount;
    return RegisterAttribute(hasTexture ? textureEntries[textureNumber]->name.c_str() : nullptr,
                             hasMaterial ? &materialTable[materialNumber] : nullptr);
}

DWORD SceneMaterials::ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                                      const D3DXEFFECTINSTANCE*)
{
    return RegisterAttribute(textureFileName, material);
}

// j is not checked and must be below attributeCount; kAttributeCapacity, the answer of a full
// table, lies outside the array.
void SceneMaterials::ApplyAttribute(IDirect3DDevice9* target, DWORD j) const
{
    const SceneAttribute& attribute = attributes[j];
    target->SetMaterial(attribute.materialIndex < 0 ? &defaultMaterial
                                                    : &materialTable[attribute.materialIndex]);
    target->SetTexture(0, attribute.textureIndex < 0 ? nullptr
                                                     : textureEntries[attribute.textureIndex]->texture.Get());
}
