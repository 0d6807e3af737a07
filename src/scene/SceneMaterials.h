#pragma once
// The scene's texture and material cache: the named textures, the materials and the table of
// (texture, material) attributes that every mesh's attribute ids index. It is the material
// resolver of every model the scene makes, so static meshes, mesh files and trees share one
// attribute id space, and drawing sets attribute j's material and texture before subset j.

#include "model/MaterialResolver.h"
#include "platform/core/RefPtr.h"
#include "platform/d3d9/D3D9.h"

#include <memory>
#include <string>
#include <vector>

class KscSceneReader;

// A texture the scene loaded, under the name it was asked for. `texture` is empty for a file of the
// world's texture list that failed to load.
struct TextureEntry
{
    std::string name;
    RefPtr<IDirect3DTexture9> texture;
};

// What attribute id j draws with: indices into the texture entries and the materials, −1 for none.
struct SceneAttribute
{
    int textureIndex;
    int materialIndex;
};

// Names are compared without regard to ASCII letter case.
bool SameName(const char* a, const char* b);

class SceneMaterials final : public MaterialResolver
{
public:
    static constexpr DWORD kTextureCapacity = 10000;
    static constexpr DWORD kMaterialCapacity = 1000;
    static constexpr DWORD kAttributeCapacity = 10000;
    // Paths are assembled as in a 260-byte buffer: a data folder and a name must stay below it.
    static constexpr size_t kMaxPath = 260;

    SceneMaterials();
    SceneMaterials(const SceneMaterials&) = delete;
    SceneMaterials& operator=(const SceneMaterials&) = delete;

    // Empties every table and lets go of the device and the data folder. Safe to repeat.
    void Release();
    // Where textures are made: the device (a reference held; null changes nothing), the format
    // and the folder of the file being loaded (cut after its last backslash, else its last
    // slash, else empty).
    void SetDevice(IDirect3DDevice9* newDevice);
    // The formats textures are made in: `format` for images without alpha, `alphaFormat` for images
    // with it when `format` would drop it (D3DFMT_UNKNOWN: `format` for those too).
    void SetTextureFormat(D3DFORMAT format, D3DFORMAT alphaFormat = D3DFMT_UNKNOWN)
    {
        textureFormat = format;
        alphaTextureFormat = alphaFormat;
    }
    void SetDataPath(const char* path);
    const std::string& GetDataPath() const { return dataPath; }
    // dataPath + name, or false when the two would not fit a path buffer.
    bool MakeDataPath(const char* name, std::string& path) const;

    // The world file's materials, as material 0 on, up to the capacity.
    void LoadMaterials(const KscSceneReader& reader);
    // The world file's image textures, numbered among themselves; one that fails to load keeps an
    // entry without a texture.
    void LoadTextures(const KscSceneReader& reader);

    // The texture loaded under `name` (letter case aside), loading it from the data folder when no
    // entry has that name. Null for a missing name, or a file that does not load (which is tried
    // again at the next lookup). The result carries no added reference.
    IDirect3DTexture9* LookupTexture(const char* name);
    // The attribute id of a (texture name, material) pair, made on first use. Null names and
    // materials mean none. When the attribute table is full the pair gets kAttributeCapacity, an
    // id no subset is drawn with.
    DWORD RegisterAttribute(const char* textureName, const D3DMATERIAL9* material);
    // The attribute of a world surface's texture and material numbers, each none when negative or
    // beyond what the file brought.
    DWORD RegisterFileAttribute(int textureNumber, int materialNumber);
    // RegisterAttribute for a model's mesh; the effect instance is not used.
    DWORD ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE* effect) override;

    // Sets attribute j's material (the default one without) and texture (none without).
    void ApplyAttribute(IDirect3DDevice9* device, DWORD j) const;

    DWORD GetTextureCount() const { return textureCount; }
    DWORD GetMaterialCount() const { return materialCount; }
    DWORD GetAttributeCount() const { return attributeCount; }
    const TextureEntry* GetTextureEntry(DWORD index) const;
    const D3DMATERIAL9& GetMaterial(DWORD index) const { return materialTable[index]; }
    const SceneAttribute& GetAttribute(DWORD index) const { return attributes[index]; }
    const D3DMATERIAL9& GetDefaultMaterial() const { return defaultMaterial; }
    // The texture names, each once, that the world listed or a mesh asked for and that did not load.
    const std::vector<std::string>& GetMissingTextures() const { return missingTextures; }

private:
    void NoteMissing(const std::string& name);

    RefPtr<IDirect3DTexture9> CreateTexture(const char* name) const;

    RefPtr<IDirect3DDevice9> device;
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    D3DFORMAT alphaTextureFormat = D3DFMT_UNKNOWN;
    std::string dataPath;
    std::unique_ptr<TextureEntry> textureEntries[kTextureCapacity];
    DWORD textureCount = 0;
    D3DMATERIAL9 materialTable[kMaterialCapacity] = {};
    DWORD materialCount = 0;
    SceneAttribute attributes[kAttributeCapacity] = {};
    DWORD attributeCount = 0;
    D3DMATERIAL9 defaultMaterial = {};
    std::vector<std::string> missingTextures;
};
