#include "scene/WorldScene.h"

#include "camera/Camera.h"
#include "platform/core/FilePath.h"
#include "platform/d3d9/D3D9SameBits.h"
#include "platform/d3dx/texture/D3DXTexture.h"
#include "scene/TreeRecord.h"
#include "timer/FrameTimer.h"
#include "tree/TreeModel.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr DWORD kSceneVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// One more vertex than 16-bit indices address makes a mesh use 32-bit indices.
constexpr size_t kNarrowIndexLimit = 0x10000;
constexpr DWORD kProgressiveMinFaces = 50;
constexpr UINT kTextureMipLevels = 3;
constexpr float kSkyBoxLift = 1.3f;

// Surface style bits.
constexpr uint32_t kStyleSkipped = 0x01;
constexpr uint32_t kStyleTwoSided = 0x08;

// Primitive kinds of index and vertex lists.
constexpr uint8_t kTriangleStrip = 0x04;
constexpr uint8_t kTriangleList = 0x08;
constexpr uint8_t kTriangleFan = 0x10;

struct SceneVertex
{
    float position[3];
    float normal[3];
    float u, v;
};
static_assert(sizeof(SceneVertex) == 32);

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

bool SameMaterial(const D3DMATERIAL9& a, const D3DMATERIAL9& b)
{
    return SameBits(a, b);
}

D3DCOLORVALUE Color(float r, float g, float b, float a)
{
    return D3DCOLORVALUE{r, g, b, a};
}

D3DCOLORVALUE ColorOf(const float (&rgba)[4])
{
    return D3DCOLORVALUE{rgba[0], rgba[1], rgba[2], rgba[3]};
}

D3DXMATRIX MatrixOf(const float values[16])
{
    D3DMATRIX matrix;
    std::memcpy(matrix.m, values, sizeof matrix.m);
    return D3DXMATRIX(matrix);
}

// Why a file cannot be opened, in the system's words; empty when it can.
std::string OpenProblem(const char* path)
{
    if (FILE* file = OpenFile(path, "rb"))
    {
        std::fclose(file);
        return {};
    }
    return std::strerror(errno);
}

std::string WorldFileProblem(const char* path, KscErrorCode code)
{
    // The container refuses a file it cannot open as one without a world file's header.
    if (std::string opened = OpenProblem(path); !opened.empty())
        return opened;
    switch (code)
    {
    case KscErrorInvalidFile:
        return "not a world file, or one cut short";
    case KscErrorOutOfMemory:
        return "not enough memory to read it";
    default:
        return std::string("a damaged world file (") + KscErrorName(code) + ")";
    }
}

// What a failed mesh file load says about the file, and whether it read as a mesh file at all.
WorldScene::LoadProblem MeshFileProblem(const char* path, HRESULT result)
{
    if (std::string opened = OpenProblem(path); !opened.empty())
        return {opened, false};
    if (result == D3DXERR_INVALIDDATA)
        return {"not an .x file, or a damaged one", false};
    if (result == E_FAIL)
        return {"an .x file without frames or meshes", true};
    if (result == E_OUTOFMEMORY)
        return {"not enough memory to load it", true};
    char text[48];
    std::snprintf(text, sizeof text, "its meshes do not build (error 0x%08X)", unsigned(result));
    return {text, true};
}

void WriteIndex(BYTE* indices, DWORD indexSize, size_t position, uint32_t value)
{
    if (indexSize == 4)
        std::memcpy(indices + position * 4, &value, 4);
    else
    {
        const auto narrow = static_cast<uint16_t>(value);
        std::memcpy(indices + position * 2, &narrow, 2);
    }
}
} // namespace

SceneObject::SceneObject(MeshBuilder* staticMesh) : builder(staticMesh)
{
    D3DXMatrixIdentity(&world);
}

SceneObject::SceneObject(HierarchyModel* placedModel) : model(placedModel)
{
    D3DXMatrixIdentity(&world);
}

SceneObject::~SceneObject() = default;

WorldScene::WorldScene()
{
    defaultMaterial.Diffuse = Color(1.0f, 1.0f, 1.0f, 1.0f);
}

WorldScene::~WorldScene()
{
    Release();
}

void WorldScene::Release()
{
    for (DWORD i = 0; i < textureCount; ++i)
        textureEntries[i].reset();
    objects.clear();
    objects.shrink_to_fit();
    models.clear();
    models.shrink_to_fit();
    staticMeshes.clear();
    staticMeshes.shrink_to_fit();
    skyBox.Reset();
    device.Reset();
    dataPath.clear();
    dataPath.shrink_to_fit();
    lightLimit = 0;
    textureFormat = D3DFMT_UNKNOWN;
    textureCount = materialCount = lightCount = sceneAttributeCount = 0;
    std::fill(std::begin(materialTable), std::end(materialTable), D3DMATERIAL9{});
    std::fill(std::begin(lightTable), std::end(lightTable), D3DLIGHT9{});
    std::fill(std::begin(sceneAttributes), std::end(sceneAttributes), SceneAttribute{});
}

void WorldScene::SetDevice(IDirect3DDevice9* newDevice)
{
    if (newDevice)
        device = RefPtr<IDirect3DDevice9>::Share(newDevice);
}

void WorldScene::SetTextureFormat(D3DFORMAT format)
{
    textureFormat = format;
}

const TextureEntry* WorldScene::GetTextureEntry(DWORD index) const
{
    return index < textureCount ? textureEntries[index].get() : nullptr;
}

void WorldScene::SetDataPath(const char* path)
{
    dataPath = path;
    size_t cut = dataPath.rfind('\\');
    if (cut == std::string::npos)
        cut = dataPath.rfind('/');
    dataPath.resize(cut == std::string::npos ? 0 : cut + 1);
}

bool WorldScene::MakeDataPath(const char* name, std::string& path) const
{
    const size_t length = std::strlen(name);
    if (dataPath.size() + length >= kMaxPath)
        return false;
    path.reserve(dataPath.size() + length);
    path = dataPath;
    path += name;
    return true;
}

RefPtr<IDirect3DTexture9> WorldScene::CreateTexture(const char* name) const
{
    RefPtr<IDirect3DTexture9> texture;
    std::string path;
    if (!device || !MakeDataPath(name, path))
        return texture;
    D3DXCreateTextureFromFileExA(device.Get(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, kTextureMipLevels, 0,
                                 textureFormat, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                 nullptr, texture.Receive());
    return texture;
}

bool WorldScene::LoadWorldFile(const char* path, DWORD newLightLimit, DWORD)
{
    loadProblem = {"no file named", false};
    if (!path)
        return false;
    try
    {
        SetDataPath(path);
        KscSceneReader reader;
        reader.Load(path, 0);
        loadProblem = {"", true};
        lightLimit = newLightLimit;
        if (!LoadMaterials(reader) || !LoadTextures(reader) || !LoadMeshes(reader) || !LoadEntities(reader))
        {
            if (loadProblem.text.empty())
                loadProblem.text = "a mesh or tree of the file cannot be built";
            return false;
        }
        reader.Clear();
        if (lightCount == 0)
            SetDefaultLights();
        loadProblem = {};
        return true;
    }
    catch (KscErrorCode code)
    {
        loadProblem = {WorldFileProblem(path, code), false};
        return false;
    }
    catch (...)
    {
        // Allocation failures end the load as the library's own codes do.
        loadProblem = {"not enough memory to load it", loadProblem.recognised};
        return false;
    }
}

bool WorldScene::LoadMeshFile(const char* path)
{
    loadProblem = {"no file named", false};
    if (!path)
        return false;
    try
    {
        SetDataPath(path);
        auto model = std::make_unique<HierarchyModel>();
        model->SetMaterialResolver(&WorldScene::RegisterAttribute, this);
        if (const HRESULT loaded = model->LoadFromFile(path, D3DXMESH_MANAGED, device.Get(), true);
            FAILED(loaded))
        {
            loadProblem = MeshFileProblem(path, loaded);
            return false;
        }
        loadProblem = {"not enough memory to place it", true};
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        if (!PlaceNewModel(std::move(model), identity))
            return false;
        SetDefaultLights();
        loadProblem = {};
        return true;
    }
    catch (const std::bad_alloc&)
    {
        loadProblem = {"not enough memory to load it", loadProblem.recognised};
        return false;
    }
}

bool WorldScene::LoadMaterials(const KscSceneReader& reader)
{
    for (const auto& source : reader.materials)
    {
        if (materialCount == kMaterialCapacity)
            break;
        D3DMATERIAL9& material = materialTable[materialCount++];
        std::memcpy(&material.Diffuse, source->diffuse, sizeof material.Diffuse);
        std::memcpy(&material.Ambient, source->ambient, sizeof material.Ambient);
        std::memcpy(&material.Specular, source->specular, sizeof material.Specular);
        std::memcpy(&material.Emissive, source->emissive, sizeof material.Emissive);
        material.Power = source->power;
    }
    return true;
}

bool WorldScene::LoadTextures(const KscSceneReader& reader)
{
    for (const auto& source : reader.textures)
    {
        if (textureCount == kTextureCapacity)
            break;
        if (source->source != 1)
            continue;
        auto entry = std::make_unique<TextureEntry>();
        entry->texture = CreateTexture(source->name.c_str());
        entry->name = source->name;
        textureEntries[textureCount++] = std::move(entry);
    }
    return true;
}

bool WorldScene::LoadMeshes(const KscSceneReader& reader)
{
    for (const auto& mesh : reader.meshes)
    {
        if (!LoadMesh(mesh->surfaces))
            return false;
    }
    return true;
}

bool WorldScene::LoadMesh(const std::vector<std::unique_ptr<KscSurface>>& surfaces)
{
    size_t meshVertexCount = 0;
    for (const auto& surface : surfaces)
    {
        if (!(surface->style & kStyleSkipped))
            meshVertexCount += surface->vertices.size();
    }
    if (meshVertexCount > 0xFFFFFFFFu)
        return false;

    auto builder = std::make_unique<MeshBuilder>();
    builder->SetVertexFormat(kSceneVertexFormat, meshVertexCount > kNarrowIndexLimit ? 4 : 2);
    for (const auto& surface : surfaces)
    {
        if (surface->style & kStyleSkipped)
            continue;
        int material = -1, texture = -1;
        if (surface->channelCount > 0)
        {
            if ((surface->components & KscSurfaceMaterialIndices) && !surface->materialIndices.empty())
                material = surface->materialIndices[0];
            if ((surface->components & KscSurfaceTextureIndices) && !surface->textureIndices.empty())
                texture = surface->textureIndices[0];
        }
        if (material < 0 || DWORD(material) >= materialCount)
            material = -1;
        if (texture < 0 || DWORD(texture) >= textureCount)
            texture = -1;
        const DWORD attribute =
            RegisterAttribute(this, texture < 0 ? nullptr : textureEntries[texture]->name.c_str(),
                              material < 0 ? nullptr : &materialTable[material], nullptr);
        const DWORD total = DWORD(meshVertexCount);
        if (!AddSurfaceFaces(*builder, *surface, attribute, false, total) ||
            ((surface->style & kStyleTwoSided) &&
             !AddSurfaceFaces(*builder, *surface, attribute, true, total)) ||
            !AddSurfaceVertices(*builder, *surface))
            return false;
    }

    if (FAILED(builder->CreateMesh(D3DXMESH_MANAGED, device.Get(), true)))
        return false;
    builder->WeldVertices(0, nullptr);
    builder->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
    if (FAILED(builder->GenerateProgressiveMesh(nullptr, nullptr, kProgressiveMinFaces, D3DXMESHSIMP_FACE,
                                                true)))
        return false;
    builder->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);

    const int meshSlot = AddStaticMeshSlots(1);
    if (meshSlot < 0)
        return false;
    staticMeshes[meshSlot] = std::move(builder);
    const int objectSlot = AddObjectSlots(1);
    if (objectSlot < 0)
        return false;
    objects[objectSlot] = std::make_unique<SceneObject>(staticMeshes[meshSlot].get());
    return true;
}

bool WorldScene::AddSurfaceFaces(MeshBuilder& builder, const KscSurface& surface, DWORD attribute,
                                 bool reversed, DWORD meshVertexCount)
{
    const DWORD base = builder.GetVertexCount();
    const bool indexed = !surface.indices.empty();
    const uint8_t primitive = indexed ? surface.indexFlags & 0xFC : surface.primitive & 0xFE;
    const size_t count = indexed ? surface.indices.size() : surface.vertices.size();
    auto index = [&](size_t i) { return base + (indexed ? surface.indices[i] : uint32_t(i)); };

    // Corner lists of every triangle the primitive makes, as positions into the index list.
    size_t triangles = 0;
    if (primitive == kTriangleList)
        triangles = count / 3;
    else if ((primitive == kTriangleStrip || primitive == kTriangleFan) && count >= 3)
        triangles = count - 2;
    auto corners = [&](size_t j, size_t out[3])
    {
        if (primitive == kTriangleList)
        {
            out[0] = 3 * j, out[1] = 3 * j + 1, out[2] = 3 * j + 2;
        }
        else if (primitive == kTriangleStrip)
        {
            out[0] = j;
            out[1] = j % 2 == 0 ? j + 1 : j + 2;
            out[2] = j % 2 == 0 ? j + 2 : j + 1;
        }
        else
        {
            out[0] = 0, out[1] = j + 1, out[2] = j + 2;
        }
    };

    // A triangle naming a vertex the mesh does not have is left out: no mesh could draw it.
    size_t kept = 0;
    for (size_t j = 0; j < triangles; ++j)
    {
        size_t at[3];
        corners(j, at);
        kept += uint64_t(index(at[0])) < meshVertexCount && uint64_t(index(at[1])) < meshVertexCount &&
                uint64_t(index(at[2])) < meshVertexCount;
    }
    if (kept == 0)
        return true;

    const int first = builder.AddFaces(DWORD(kept), nullptr, attribute);
    if (first < 0)
        return false;
    BYTE* indices = builder.GetIndexArray();
    const DWORD indexSize = builder.GetIndexSize();
    size_t position = size_t(first) * 3;
    for (size_t j = 0; j < triangles; ++j)
    {
        size_t at[3];
        corners(j, at);
        uint32_t values[3] = {index(at[0]), index(at[1]), index(at[2])};
        if (values[0] >= meshVertexCount || values[1] >= meshVertexCount || values[2] >= meshVertexCount)
            continue;
        if (reversed)
            std::swap(values[0], values[2]);
        for (uint32_t value : values)
            WriteIndex(indices, indexSize, position++, value);
    }
    return true;
}

bool WorldScene::AddSurfaceVertices(MeshBuilder& builder, const KscSurface& surface)
{
    if (surface.vertices.empty())
        return true;
    const int first = builder.AddVertices(DWORD(surface.vertices.size()), nullptr);
    if (first < 0)
        return false;
    const bool hasCoordinates = !surface.textureSetSizes.empty() && surface.textureSetSizes[0] == 2;
    BYTE* out = builder.GetVertexArray() + size_t(first) * sizeof(SceneVertex);
    for (const KscVertex& vertex : surface.vertices)
    {
        SceneVertex written{};
        std::memcpy(written.position, vertex.position, sizeof written.position);
        std::memcpy(written.normal, vertex.normal, sizeof written.normal);
        if (hasCoordinates && vertex.textureSetCount > 0 && vertex.textureSets && vertex.textureSets[0])
        {
            written.u = vertex.textureSets[0][0];
            written.v = vertex.textureSets[0][1];
        }
        std::memcpy(out, &written, sizeof written);
        out += sizeof written;
    }
    return true;
}

bool WorldScene::LoadEntities(const KscSceneReader& reader)
{
    bool skyBoxRead = false;
    for (const auto& entity : reader.entities)
    {
        const std::span<const uint8_t> data(entity->data);
        if (data.empty())
            continue;
        if (lightCount < lightLimit && lightCount < kLightCapacity &&
            entity->MatchesClass(KscLightClass, -1, nullptr))
        {
            AddLight(data, entity->matrix);
            continue;
        }
        if (!KscIsEditorEntity(*entity))
            continue;
        // Data too short for its layout, and names too long for their buffers, skip the entity.
        if (entity->classId == KscSkyBoxClass && !skyBoxRead)
        {
            const std::optional<KscSkyBoxRecord> sky = KscSkyBoxRecord::Decode(data);
            if (sky && std::all_of(sky->faceTextures.begin(), sky->faceTextures.end(),
                                   [](const std::string& name) { return name.size() < kFaceNameBuffer; }))
            {
                skyBoxRead = true;
                if (!BuildSkyBox(sky->faceTextures))
                    return false;
            }
        }
        else if (entity->classId == KscMeshReferenceClass)
        {
            const std::optional<KscMeshReferenceRecord> reference = KscMeshReferenceRecord::Decode(data);
            if (reference && reference->fileName.size() < kFileNameBuffer &&
                !AddMeshReference(*reference, entity->matrix))
                return false;
        }
        else if (entity->classId == KscTreeClass)
        {
            const std::optional<KscTreeRecord> tree = KscTreeRecord::Decode(data);
            if (tree && tree->barkTexture.size() < kFileNameBuffer &&
                !AddTree(*tree, entity->matrix, entity->name))
                return false;
        }
    }
    return true;
}

bool WorldScene::AddMeshReference(const KscMeshReferenceRecord& reference, const float matrix[16])
{
    std::string path;
    if (reference.kind != KscMeshFileKind || !MakeDataPath(reference.fileName.c_str(), path))
        return true;

    HierarchyModel* model = nullptr;
    for (const auto& loaded : models)
    {
        if (SameName(loaded->GetFileName(), path.c_str()))
        {
            model = loaded.get();
            break;
        }
    }
    if (!model)
    {
        auto loaded = std::make_unique<HierarchyModel>();
        loaded->SetMaterialResolver(&WorldScene::RegisterAttribute, this);
        if (const HRESULT result = loaded->LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device.Get(), true);
            FAILED(result))
        {
            loadProblem.text =
                "the mesh file " + path + " it places: " + MeshFileProblem(path.c_str(), result).text;
            return false;
        }
        // The first placement animates through the model's own controller.
        return PlaceNewModel(std::move(loaded), MatrixOf(matrix));
    }

    RefPtr<ID3DXAnimationController> controller;
    for (const auto& object : objects)
    {
        if (object->model != model)
            continue;
        if (!object->controller)
            object->controller = RefPtr<ID3DXAnimationController>::Adopt(model->DetachController());
        if (ID3DXAnimationController* source = object->controller.Get())
        {
            if (FAILED(source->CloneAnimationController(
                    source->GetMaxNumAnimationOutputs(), source->GetMaxNumAnimationSets(),
                    source->GetMaxNumTracks(), source->GetMaxNumEvents(), controller.Receive())))
                controller.Reset();
        }
        break;
    }
    const int slot = AddObjectSlots(1);
    if (slot < 0)
        return false;
    auto object = std::make_unique<SceneObject>(model);
    object->world = MatrixOf(matrix);
    object->controller = std::move(controller);
    objects[slot] = std::move(object);
    return true;
}

bool WorldScene::AddTree(const KscTreeRecord& record, const float matrix[16], const std::string& name)
{
    const D3DXVECTOR3 baseSize = VectorOf(record.baseSize), growDirection = VectorOf(record.growDirection);
    const TreeGrowthParams growth = GrowthParamsOf(record);
    // One tree the growth will not make costs the world that tree, not the trees after it.
    auto skip = [&name](const std::string& reason)
    {
        std::fprintf(stderr, "warning: tree \"%s\" skipped: %s\n", name.c_str(), reason.c_str());
        return true;
    };
    if (!growth.IsUsable())
        return skip("unusable parameters: " + growth.Problem());
    const bool sways = record.flags & KscTreeSways;
    const D3DXVECTOR3 windDirection = VectorOf(record.windDirection);
    const std::pair<const char*, bool> finite[] = {
        {"baseSize", IsFiniteVector(baseSize)},
        {"growDirection", IsFiniteVector(growDirection)},
        {"windDirection", !sways || IsFiniteVector(windDirection)},
        {"swayAngle", !sways || std::isfinite(record.swayAngle)},
    };
    for (const auto& [field, isFinite] : finite)
        if (!isFinite)
            return skip(std::string("unusable parameters: ") + field + " is not finite");
    auto tree = std::make_unique<TreeModel>();
    tree->SetMaterialResolver(&WorldScene::RegisterAttribute, this);
    tree->SetBarkMaterial(record.barkTexture.c_str(), nullptr);
    tree->SetGrowthParams(growth);
    const HRESULT built =
        tree->Build(D3DXMESH_MANAGED, device.Get(), &baseSize, &growDirection, DWORD(record.seed));
    if (const std::string refusal = DescribeTreeRefusal(built); !refusal.empty())
        return skip(refusal);
    if (FAILED(built))
        return false;
    if (built == S_FALSE)
        std::fprintf(stderr, "warning: tree \"%s\" grown without nodes that memory could not be found for\n",
                     name.c_str());
    if (sways && FAILED(tree->CreateSwayAnimation(windDirection, record.swayAngle, true)))
        return false;
    return PlaceNewModel(std::move(tree), MatrixOf(matrix));
}

bool WorldScene::PlaceNewModel(std::unique_ptr<HierarchyModel> model, const D3DXMATRIX& world)
{
    const int modelSlot = AddModelSlots(1);
    if (modelSlot < 0)
        return false;
    const int objectSlot = AddObjectSlots(1);
    if (objectSlot < 0)
    {
        models.pop_back();
        return false;
    }
    models[modelSlot] = std::move(model);
    objects[objectSlot] = std::make_unique<SceneObject>(models[modelSlot].get());
    objects[objectSlot]->world = world;
    return true;
}

void WorldScene::AddLight(std::span<const uint8_t> data, const float matrix[16])
{
    const std::optional<KscLightRecord> record = KscLightRecord::Decode(data);
    // Types beyond the three kinds name no light, as the type that marks one not to be loaded.
    if (!record || record->type < KscLightPoint || record->type >= KscLightNotLoaded)
        return;

    D3DLIGHT9& light = lightTable[lightCount++];
    light = D3DLIGHT9{};
    light.Type = D3DLIGHTTYPE(record->type + 1);
    light.Diffuse = ColorOf(record->diffuse);
    light.Specular = ColorOf(record->specular);
    light.Ambient = ColorOf(record->ambient);
    light.Range = record->range;
    light.Falloff = record->falloff;
    light.Attenuation0 = record->attenuation0;
    light.Attenuation1 = record->attenuation1;
    light.Attenuation2 = record->attenuation2;
    light.Theta = record->theta;
    light.Phi = record->phi;
    light.Position = D3DVECTOR{matrix[12], matrix[13], matrix[14]};
    light.Direction = D3DVECTOR{matrix[8], matrix[9], matrix[10]};
}

bool WorldScene::BuildSkyBox(const std::array<std::string, 6>& faceNames)
{
    // Each face as four corners with (u, v) = (0, 0), (1, 0), (1, 1), (0, 1), seen from inside.
    static constexpr float kCorners[6][4][3] = {
        {{-10, 10, 10}, {10, 10, 10}, {10, -10, 10}, {-10, -10, 10}},
        {{10, 10, -10}, {-10, 10, -10}, {-10, -10, -10}, {10, -10, -10}},
        {{-10, 10, -10}, {-10, 10, 10}, {-10, -10, 10}, {-10, -10, -10}},
        {{10, 10, 10}, {10, 10, -10}, {10, -10, -10}, {10, -10, 10}},
        {{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}},
        {{-10, -10, 10}, {10, -10, 10}, {10, -10, -10}, {-10, -10, -10}},
    };
    static constexpr float kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    skyBox.SetVertexFormat(kSceneVertexFormat, 2);
    for (WORD face = 0; face < 6; ++face)
    {
        SceneVertex vertices[4] = {};
        for (int corner = 0; corner < 4; ++corner)
        {
            std::memcpy(vertices[corner].position, kCorners[face][corner], sizeof vertices[corner].position);
            vertices[corner].u = kCornerUV[corner][0];
            vertices[corner].v = kCornerUV[corner][1];
        }
        const WORD first = WORD(4 * face);
        const WORD indices[6] = {first,           WORD(first + 1), WORD(first + 3),
                                 WORD(first + 1), WORD(first + 2), WORD(first + 3)};
        skyBox.AddVertices(4, vertices);
        skyBox.AddFaces(2, indices, face);
    }
    const int firstEntry = skyBox.AddAttributes(6);
    if (firstEntry >= 0)
    {
        MeshAttribute* table = skyBox.GetAttributeTable();
        for (int face = 0; face < 6; ++face)
        {
            MeshAttribute& entry = table[firstEntry + face];
            entry.material.Diffuse = Color(1.0f, 1.0f, 1.0f, 1.0f);
            entry.material.Ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
            // The table holds a reference of its own, released with the sky box.
            entry.texture = AddedRef(LookupTexture(this, faceNames[face].c_str()));
        }
    }
    skyBox.CreateMesh(D3DXMESH_MANAGED, device.Get(), true);
    return true;
}

void WorldScene::SetDefaultLights()
{
    struct DefaultLight
    {
        D3DCOLORVALUE diffuse, specular;
        D3DVECTOR direction;
    };
    static constexpr DefaultLight kLights[4] = {
        {{1.0f, 0.92f, 0.82f, 0}, {1.0f, 0.92f, 0.82f, 0}, {0.819f, -0.573f, 0}},
        {{0.4f, 0.4f, 0.4f, 0}, {0.6f, 0.6f, 0.6f, 0}, {-0.819f, -0.573f, 0}},
        {{0.8f, 0.8f, 0.8f, 0}, {0, 0, 0, 0}, {0, 0.707107f, -0.707107f}},
        {{0.6f, 0.6f, 0.6f, 0}, {0, 0, 0, 0}, {0, 0.707107f, 0.707107f}},
    };
    for (int i = 0; i < 4; ++i)
    {
        D3DLIGHT9& light = lightTable[i];
        light = D3DLIGHT9{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = kLights[i].diffuse;
        light.Specular = kLights[i].specular;
        light.Direction = kLights[i].direction;
    }
    lightCount = 4;
}

IDirect3DTexture9* WorldScene::LookupTexture(WorldScene* scene, const char* name)
{
    if (!scene || !name)
        return nullptr;
    for (DWORD i = 0; i < scene->textureCount; ++i)
    {
        const TextureEntry& entry = *scene->textureEntries[i];
        if (SameName(entry.name.c_str(), name))
            return entry.texture.Get();
    }
    if (scene->textureCount == kTextureCapacity)
        return nullptr;
    RefPtr<IDirect3DTexture9> texture = scene->CreateTexture(name);
    if (!texture)
        return nullptr;
    auto entry = std::make_unique<TextureEntry>();
    entry->name = name;
    entry->texture = std::move(texture);
    IDirect3DTexture9* result = entry->texture.Get();
    scene->textureEntries[scene->textureCount++] = std::move(entry);
    return result;
}

DWORD WorldScene::RegisterAttribute(void* context, const char* textureName, const D3DMATERIAL9* material,
                                    const D3DXEFFECTINSTANCE*)
{
    WorldScene& scene = *static_cast<WorldScene*>(context);
    int t = -1, m = -1;
    for (DWORD i = 0; i < scene.sceneAttributeCount; ++i)
    {
        const SceneAttribute& attribute = scene.sceneAttributes[i];
        const bool textureMatch =
            attribute.textureIndex >= 0
                ? textureName &&
                      SameName(scene.textureEntries[attribute.textureIndex]->name.c_str(), textureName)
                : !textureName;
        const bool materialMatch =
            attribute.materialIndex >= 0
                ? material && SameMaterial(scene.materialTable[attribute.materialIndex], *material)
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
        for (DWORD i = 0; i < scene.materialCount && m < 0; ++i)
        {
            if (SameMaterial(scene.materialTable[i], *material))
                m = int(i);
        }
    }
    if (t < 0 && textureName)
    {
        for (DWORD i = 0; i < scene.textureCount && t < 0; ++i)
        {
            const std::string& name = scene.textureEntries[i]->name;
            if (!name.empty() && SameName(name.c_str(), textureName))
                t = int(i);
        }
    }
    if (m < 0 && material && scene.materialCount < kMaterialCapacity)
    {
        scene.materialTable[scene.materialCount] = *material;
        m = int(scene.materialCount++);
    }
    if (t < 0 && textureName)
    {
        const DWORD before = scene.textureCount;
        if (LookupTexture(&scene, textureName) && scene.textureCount > before)
            t = int(before);
    }
    if (scene.sceneAttributeCount == kAttributeCapacity)
        return kAttributeCapacity;
    scene.sceneAttributes[scene.sceneAttributeCount] = SceneAttribute{t, m};
    return scene.sceneAttributeCount++;
}

void WorldScene::Update(const FrameTimer& timer)
{
    const double elapsed = timer.GetElapsedTime();
    for (const auto& object : objects)
    {
        if (!object->model)
            continue;
        if (object->controller)
            object->model->SetController(object->controller.Get(), false);
        object->model->AdvanceTime(elapsed, false, nullptr);
    }
}

void WorldScene::Render(Camera* camera, bool drawDebugInfo)
{
    if (!device)
        return;
    IDirect3DDevice9* target = device.Get();
    target->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    DrawSkyBox(camera);
    for (DWORD i = 0; i < lightCount; ++i)
    {
        target->SetLight(i, &lightTable[i]);
        target->LightEnable(i, TRUE);
    }
    for (const auto& object : objects)
    {
        HierarchyModel* model = object->model;
        if (model)
        {
            if (object->controller)
                model->SetController(object->controller.Get(), true);
            model->SetWorldMatrix(&object->world, true);
        }
        else
        {
            target->SetTransform(D3DTS_WORLD, &object->world);
            target->SetFVF(object->builder->GetVertexFormat());
        }
        for (DWORD j = 0; j < sceneAttributeCount; ++j)
        {
            const SceneAttribute& attribute = sceneAttributes[j];
            target->SetMaterial(attribute.materialIndex < 0 ? &defaultMaterial
                                                            : &materialTable[attribute.materialIndex]);
            target->SetTexture(0, attribute.textureIndex < 0
                                      ? nullptr
                                      : textureEntries[attribute.textureIndex]->texture.Get());
            if (model)
                model->DrawSubset(j);
            else
                object->builder->DrawSubset(j, -1);
        }
        if (model && drawDebugInfo)
        {
            // The skeleton's lines show their own colours, not the last subset's texture.
            target->SetTexture(0, nullptr);
            model->DrawSkeleton(nullptr);
        }
    }
    for (DWORD i = 0; i < lightCount; ++i)
        target->LightEnable(i, FALSE);
}

void WorldScene::DrawSkyBox(Camera* camera)
{
    if (skyBox.GetFaceCount() == 0)
        return;
    IDirect3DDevice9* target = device.Get();
    D3DXMATRIX world;
    const D3DXVECTOR3 eye = camera ? camera->position : D3DXVECTOR3(0, 0, 0);
    D3DXMatrixTranslation(&world, eye.x, eye.y + kSkyBoxLift, eye.z);
    target->SetTransform(D3DTS_WORLD, &world);
    target->SetRenderState(D3DRS_LIGHTING, FALSE);
    target->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    target->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    target->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    skyBox.Draw();
    target->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    target->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    target->SetRenderState(D3DRS_LIGHTING, TRUE);
    target->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    target->SetTransform(D3DTS_WORLD, &identity);
}

int WorldScene::AddObjectSlots(size_t count)
{
    try
    {
        const size_t first = objects.size();
        objects.resize(first + count);
        return int(first);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int WorldScene::AddModelSlots(size_t count)
{
    try
    {
        const size_t first = models.size();
        models.resize(first + count);
        return int(first);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

int WorldScene::AddStaticMeshSlots(size_t count)
{
    try
    {
        const size_t first = staticMeshes.size();
        staticMeshes.resize(first + count);
        return int(first);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}
