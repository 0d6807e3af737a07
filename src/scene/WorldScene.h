#pragma once
// Everything that is drawn: the static meshes of a world file, the mesh files and trees its
// entities place, the materials, textures and lights they use, and a sky box around the eye, with
// one shared table of (texture, material) attributes that every mesh's attribute ids index. A load
// always starts from a released scene; drawing only reads what the load made. The scene keeps the
// order of the load, the placed objects, the lights and the drawing; its parts are the texture and
// material cache (SceneMaterials), the conversion of world surfaces into meshes
// (SurfaceMeshConverter) and the sky box (SkyBox).

#include "mesh/MeshBuilder.h"
#include "model/HierarchyModel.h"
#include "platform/core/D3DXMath.h"
#include "platform/core/RefPtr.h"
#include "platform/d3d9/D3D9.h"
#include "scene/SceneMaterials.h"
#include "scene/SkyBox.h"
#include "scene/SurfaceMeshConverter.h"
#include "scene/TreeDetail.h"
#include "scene/TreeLoadBuilds.h"
#include "worldfile/KscEntityRecords.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class Camera;
class FrameTimer;
class KscEntity;
struct KscMeshReferenceRecord;
struct KscTreeRecord;
class KscSceneReader;
class KscSurface;
class TreeModel;

// One placed thing: a static mesh or a model of the scene, drawn with its world matrix. Placements
// of one model each carry a controller of their own, so that they animate apart; a placement
// without one animates through the model's.
class SceneObject
{
public:
    explicit SceneObject(MeshBuilder* staticMesh);
    explicit SceneObject(HierarchyModel* placedModel);
    virtual ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    D3DXMATRIX world;
    MeshBuilder* builder = nullptr;  // one of the scene's static meshes, not owned
    HierarchyModel* model = nullptr; // one of the scene's models, not owned
    TreeModel* tree = nullptr;       // the model, when it is a tree the scene grew
    bool lowDetailRefused = false;   // the tree's low build failed; it is drawn in full
    RefPtr<ID3DXAnimationController> controller;
};

class WorldScene
{
public:
    static constexpr DWORD kTextureCapacity = SceneMaterials::kTextureCapacity;
    static constexpr DWORD kMaterialCapacity = SceneMaterials::kMaterialCapacity;
    static constexpr DWORD kLightCapacity = 50;
    static constexpr DWORD kAttributeCapacity = SceneMaterials::kAttributeCapacity;
    static constexpr size_t kMaxPath = SceneMaterials::kMaxPath;
    // Buffers of the names an entity carries, each with room for a terminator.
    static constexpr size_t kFaceNameBuffer = 256;
    static constexpr size_t kFileNameBuffer = 1024;

    WorldScene();
    virtual ~WorldScene();
    WorldScene(const WorldScene&) = delete;
    WorldScene& operator=(const WorldScene&) = delete;

    // Back to the empty state: every table, object, mesh and the device let go. Safe to repeat.
    void Release();
    // Holds the device with a reference added; null changes nothing. Expects a released scene.
    void SetDevice(IDirect3DDevice9* newDevice);
    // The formats the scene's textures are created in: `format` for images without alpha, and for
    // images with alpha when it keeps alpha; `alphaFormat` for those when `format` does not
    // (D3DFMT_UNKNOWN: `format` for them too, and their alpha is lost).
    void SetTextureFormat(D3DFORMAT format, D3DFORMAT alphaFormat = D3DFMT_UNKNOWN);

    // Loads a world file into the released scene: materials, textures, static meshes, then the
    // lights, the sky box, the mesh files and the trees among its entities; the default lights when
    // it brings none. False for a file that does not read as a world file or a step that fails
    // (what came before stays). `lightLimit` is the most lights the device enables; `reserved` is
    // not used.
    bool LoadWorldFile(const char* path, DWORD lightLimit, DWORD reserved);
    // Loads a mesh file as one animated model at the origin, with the default lights. False when
    // the file does not load as a mesh file.
    bool LoadMeshFile(const char* path);

    // Why the last load failed, in words for the person who chose the file; empty after a load that
    // worked. `recognised` tells a file that read as the kind the load wants, and then failed on
    // something it holds or names, from one that is not of that kind or cannot be read at all.
    struct LoadProblem
    {
        std::string text;
        bool recognised = false;
    };
    const LoadProblem& GetLoadProblem() const { return loadProblem; }

    // Whether later loads grow the leaves of foliage entities (they do unless told otherwise);
    // without, a world loads as a reader that knows nothing of foliage loads it.
    void SetReadsFoliage(bool reads) { readsFoliage = reads; }

    // The alpha reference leaves are tested against: texels of less alpha are holes.
    static constexpr DWORD kLeafAlphaReference = 0x80;

    // Threads later loads build trees on beside the load's own (0: the load builds every tree
    // itself). The scene, its tables and its trees come out the same whatever the number; by
    // default one fewer than the processor's cores, at most four.
    void SetTreeBuildThreads(unsigned threads) { treeBuildThreads = threads; }
    static unsigned DefaultTreeBuildThreads();
    // Trees the last load took from its worker threads, and those it built itself.
    std::size_t GetTreesBuiltByWorkers() const { return treesBuiltByWorkers; }
    std::size_t GetTreesBuiltByLoad() const { return treesBuiltByLoad; }

    // Whether a world load goes on without a mesh file it places that does not load (for an export
    // that names what it left out) instead of failing; off until set, kept across loads.
    void SetSkipMissingMeshFiles(bool skip) { skipMissingMeshFiles = skip; }
    // What the last load went on without, each once: "PATH: reason" for each mesh file skipped, and
    // the textures that did not load by name.
    const std::vector<std::string>& GetSkippedMeshFiles() const { return skippedMeshFiles; }
    const std::vector<std::string>& GetMissingTextures() const { return materials.GetMissingTextures(); }

    // Advances every animated object by the timer's averaged frame time.
    void Update(const FrameTimer& timer);
    // Draws the sky box around the camera's eye, then every object attribute by attribute with the
    // lights on. Between BeginScene and EndScene; nothing without a device.
    void Render(Camera* camera, bool drawDebugInfo = false);

    // With culling on, Render leaves out every model whose box in its current pose lies wholly
    // outside the view of the device's view and projection matrices, which cannot change the
    // picture; static meshes are always drawn. Off after construction.
    void SetObjectCulling(bool on) { objectCulling = on; }
    bool GetObjectCulling() const { return objectCulling; }
    // With batching on, every model draws runs of its blended subsets as one draw each
    // (HierarchyModel::SetBatchedDrawing), which leaves the picture as it is. On after
    // construction.
    void SetBatchedDrawing(bool on) { batchedDrawing = on; }
    bool GetBatchedDrawing() const { return batchedDrawing; }

    // With tree detail on, Render draws each tree that shows smaller than TreeDetail's sizes with
    // its low build, made the first time it is needed (a few trees a frame, the rest drawn in full
    // until their turn). Off after construction; kept across loads.
    void SetTreeDetail(bool on) { treeDetail = on; }
    bool GetTreeDetail() const { return treeDetail; }
    void SetTreeDetailSizes(const TreeDetail::Sizes& sizes) { detail.SetSizes(sizes); }
    // The most low builds one Render makes.
    static constexpr DWORD kLowBuildsPerFrame = 16;

    // What the last Render did with the placed objects: drawn, or left out whole because they lay
    // outside the view; of the trees drawn, those drawn with their low build, and those that would
    // have been but wait for it. All are 0 before the first Render and after Release.
    struct ObjectCounts
    {
        DWORD drawn = 0;
        DWORD culled = 0;
        DWORD lowDetail = 0;
        DWORD lowDetailWaiting = 0;
    };
    const ObjectCounts& GetObjectCounts() const { return objectCounts; }

    // The scene's SceneMaterials::LookupTexture; null for a missing scene.
    static IDirect3DTexture9* LookupTexture(WorldScene* scene, const char* name);
    // The scene's SceneMaterials::RegisterAttribute, which every model of the scene resolves its
    // materials through; `effectInstance` is not used.
    static DWORD RegisterAttribute(WorldScene* scene, const char* textureName, const D3DMATERIAL9* material,
                                   const D3DXEFFECTINSTANCE* effectInstance);

    // Four white-ish directional lights, replacing the first four entries.
    void SetDefaultLights();

    // SurfaceMeshConverter's staging of one surface's triangles and vertices.
    static bool AddSurfaceFaces(MeshBuilder& builder, const KscSurface& surface, DWORD attribute,
                                bool reversed, DWORD meshVertexCount)
    {
        return SurfaceMeshConverter::AddSurfaceFaces(builder, surface, attribute, reversed, meshVertexCount);
    }
    static bool AddSurfaceVertices(MeshBuilder& builder, const KscSurface& surface)
    {
        return SurfaceMeshConverter::AddSurfaceVertices(builder, surface);
    }

    // One tree the world placed: the object that draws it and the position of the entity it was
    // grown from among the file's entities. Trees the growth refused have no placement.
    struct PlacedTree
    {
        SceneObject* object;
        std::size_t entity;
        // The leaves the tree was grown with, so that a rebuild of the tree grows them again.
        std::optional<KscFoliageRecord> foliage;
    };
    // The placed trees in the order the world placed them.
    const std::vector<PlacedTree>& GetTrees() const { return trees; }
    // The model tree `index` draws; null for an index out of range.
    TreeModel* GetTreeModel(std::size_t index) const;
    // Draws `tree` in the place of tree `index` from now on: the same object, world matrix and
    // drawing order, the sway going on from the old tree's time; the old model is freed. The tree
    // must draw under this scene's attribute ids (it resolved its materials through
    // GetMaterialResolver, or through ids it resolved); its later builds resolve through the scene.
    // False, with nothing changed, for an index out of range or a null tree.
    bool ReplaceTree(std::size_t index, std::unique_ptr<TreeModel> tree);
    // The leaves later rebuilds of tree `index` grow (none without a record), as when an editor
    // changed them; the tree drawn now keeps its own until it is replaced. False for an index out
    // of range.
    bool SetTreeFoliage(std::size_t index, std::optional<KscFoliageRecord> foliage);
    // The device the scene's content is made on, without a reference added; null before SetDevice.
    IDirect3DDevice9* GetDevice() const { return device.Get(); }
    // The scene's texture and material cache as models resolve their materials through it.
    MaterialResolver& GetMaterialResolver() { return materials; }

    // ---- What the load made; read by tests and tools ----
    DWORD GetTextureCount() const { return materials.GetTextureCount(); }
    DWORD GetMaterialCount() const { return materials.GetMaterialCount(); }
    DWORD GetLightCount() const { return lightCount; }
    DWORD GetAttributeCount() const { return materials.GetAttributeCount(); }
    DWORD GetLightLimit() const { return lightLimit; }
    const std::string& GetDataPath() const { return materials.GetDataPath(); }
    const TextureEntry* GetTextureEntry(DWORD index) const { return materials.GetTextureEntry(index); }
    const D3DMATERIAL9& GetMaterial(DWORD index) const { return materials.GetMaterial(index); }
    const D3DLIGHT9& GetLight(DWORD index) const { return lightTable[index]; }
    const SceneAttribute& GetAttribute(DWORD index) const { return materials.GetAttribute(index); }
    const D3DMATERIAL9& GetDefaultMaterial() const { return materials.GetDefaultMaterial(); }
    const std::vector<std::unique_ptr<SceneObject>>& GetObjects() const { return objects; }
    const std::vector<std::unique_ptr<MeshBuilder>>& GetStaticMeshes() const { return staticMeshes; }
    const std::vector<std::unique_ptr<HierarchyModel>>& GetModels() const { return models; }
    MeshBuilder& GetSkyBox() { return skyBox.GetMesh(); }

private:
    bool LoadMeshes(const KscSceneReader& reader);
    bool LoadEntities(const KscSceneReader& reader);
    bool PlaceEntities(const KscSceneReader& reader);
    void AddLight(std::span<const uint8_t> data, const float matrix[16]);
    // A mesh file placed by an entity: loaded once per file, each further placement with a clone of
    // the first placement's controller. False when the file does not load.
    bool AddMeshReference(const KscMeshReferenceRecord& reference, const float matrix[16]);
    // A tree grown from the entity's parameters, swaying when its flags ask. A tree its growth
    // refuses (parameters it cannot use, a tree past the growth budget) is skipped with a warning
    // on standard error that names the entity. False when it cannot be built for another reason.
    bool AddTree(const KscTreeRecord& record, const float matrix[16], const std::string& name,
                 std::size_t entity, const KscEntity* foliage);
    // The trees LoadEntities will grow, for the threads that build them ahead of it.
    std::vector<TreeLoadBuilds::Request> TreeRequests(const KscSceneReader& reader) const;
    // Notes the attribute a tree's leaves draw with, so that Render draws it as leaves.
    bool NoteFoliageAttribute(const TreeModel& tree);
    bool IsFoliageAttribute(DWORD attribute) const
    {
        return attribute < foliageAttributes.size() && foliageAttributes[attribute];
    }
    // Appends the model and an object placing it; false (with nothing appended) when either fails.
    bool PlaceNewModel(std::unique_ptr<HierarchyModel> model, const D3DXMATRIX& world);
    // The object's subsets attribute by attribute, each after its attribute's material and texture.
    void DrawObject(const SceneObject& object);
    // Chooses the detail tree object `object` draws with for a size of `pixels`, making its low
    // build when it is needed and `builds` allows; counts it.
    void ChooseTreeDetail(SceneObject& object, float pixels, DWORD& builds);
    // Grows the list by `count` empty slots and answers the first, or −1 (nothing changed) when
    // it cannot grow.
    template <class T> static int AddSlots(std::vector<std::unique_ptr<T>>& list, size_t count);

    DWORD lightLimit = 0;
    RefPtr<IDirect3DDevice9> device;
    SceneMaterials materials;
    SurfaceMeshConverter surfaceMeshes{materials};
    SkyBox skyBox;
    D3DLIGHT9 lightTable[kLightCapacity] = {};
    DWORD lightCount = 0;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<std::unique_ptr<MeshBuilder>> staticMeshes;
    std::vector<std::unique_ptr<HierarchyModel>> models;
    std::vector<PlacedTree> trees;
    LoadProblem loadProblem;
    ObjectCounts objectCounts;
    bool objectCulling = false;
    bool batchedDrawing = true;
    bool treeDetail = false;
    TreeDetail detail;
    bool readsFoliage = true;
    // By attribute id: true for the attributes leaves draw with.
    std::vector<bool> foliageAttributes;
    bool skipMissingMeshFiles = false;
    std::vector<std::string> skippedMeshFiles;
    unsigned treeBuildThreads = DefaultTreeBuildThreads();
    // The builds of the load in progress; null outside LoadEntities or when it builds alone.
    TreeLoadBuilds* loadBuilds = nullptr;
    std::size_t treesBuiltByWorkers = 0, treesBuiltByLoad = 0;
};
