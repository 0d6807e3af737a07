/*
 * Builds a scene from a world file or a single mesh file and draws it each frame. A world load
 * turns meshes and entities into objects, lights, a sky box and trees, and the first step that
 * fails leaves its reason in `loadProblem`. The lists own the models and static meshes; objects
 * point at those and tree entries point at objects, so whatever exchanges a model must redirect
 * these pointers too. Update advances the animations. Render poses each object, culls it or picks
 * a tree's detail, and draws it attribute by attribute.
 */
#include "scene/WorldScene.h"

#include "platform/core/FilePath.h"
#include "scene/TreeBuild.h"
#include "scene/TreeRecord.h"
#include "scene/ViewVolume.h"
#include "timer/FrameTimer.h"
#include "tree/TreeModel.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <thread>

namespace
{
D3DCOLORVALUE ColorOf(const float (&rgba)[4])
{
    return D3DCOLORVALUE{rgba[0], rgba[1], rgba[2], rgba[3]};
}

D3DXMATRIX MatrixOf(const float values[16])
{
    D3DMATRIX matrix;
    // The sixteen floats are taken row after row, so values 12 to 14 land in the fourth row, which
    // holds the translation.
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
    // Nothing may run between the failed open and this line, or `errno` could already speak of
    // something else.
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
    // With eight hex digits the text is 42 characters long, so it fits the buffer together with
    // its terminator.
    std::snprintf(text, sizeof text, "its meshes do not build (error 0x%08X)", unsigned(result));
    return {text, true};
}
} // namespace

namespace
{
// Leaves are cards cut out by their texture's alpha, seen from both sides, with each leaf's
// vertex colour as its ambient colour too; the states they need are set around their draws and
// put back to what they were after.
class LeafStates
{
public:
    void Begin(IDirect3DDevice9* target)
    {
        // The old values are read once for each LeafStates, which DrawObject makes anew for every
        // object. That holds as long as nothing changes these five states between an End and the
        // next Begin.
        if (!saved)
        {
            for (std::size_t i = 0; i < kCount; ++i)
                target->GetRenderState(kStates[i], &before[i]);
            saved = true;
        }
        for (std::size_t i = 0; i < kCount; ++i)
            target->SetRenderState(kStates[i], kLeafValues[i]);
    }
    void End(IDirect3DDevice9* target) const
    {
        // Needs a Begin before it; `before` holds zeros until then, and those would be written to
        // the device.
        for (std::size_t i = 0; i < kCount; ++i)
            target->SetRenderState(kStates[i], before[i]);
    }

private:
    static constexpr std::size_t kCount = 5;
    // Paired by index with kLeafValues, so an entry added, removed or moved in one list needs the
    // same in the other, and kCount must follow.
    static constexpr D3DRENDERSTATETYPE kStates[kCount] = {
        D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_CULLMODE, D3DRS_AMBIENTMATERIALSOURCE};
    static constexpr DWORD kLeafValues[kCount] = {TRUE, WorldScene::kLeafAlphaReference, D3DCMP_GREATEREQUAL,
                                                  D3DCULL_NONE, D3DMCS_COLOR1};
    DWORD before[kCount] = {};
    bool saved = false;
};
} // namespace

// An object has either a static mesh or a model, and DrawObject tells them apart by a null
// `model`. Both are owned by the scene's lists, which must keep them as long as the object lives.
SceneObject::SceneObject(MeshBuilder* staticMesh) : builder(staticMesh)
{
    D3DXMatrixIdentity(&world);
}

SceneObject::SceneObject(HierarchyModel* placedModel) : model(placedModel)
{
    D3DXMatrixIdentity(&world);
}

SceneObject::~SceneObject() = default;

template <class T> int WorldScene::AddSlots(std::vector<std::unique_ptr<T>>& list, size_t count)
{
    try
    {
        // Returns the index of the first new slot: adding 1 to a list of 3 gives 3. The new slots
        // hold null until the caller fills them. When memory runs out the list stays as it was and
        // the result is -1.
        const size_t first = list.size();
        list.resize(first + count);
        return int(first);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
}

WorldScene::WorldScene() = default;

WorldScene::~WorldScene()
{
    Release();
}

void WorldScene::Release()
{
    // Goes from what points to what is pointed at: tree entries before objects, objects before the
    // models and meshes they use. The device reference goes after the things that were made on it.
    materials.Release();
    trees.clear();
    trees.shrink_to_fit();
    foliageAttributes.clear();
    foliageAttributes.shrink_to_fit();
    objects.clear();
    objects.shrink_to_fit();
    models.clear();
    models.shrink_to_fit();
    staticMeshes.clear();
    staticMeshes.shrink_to_fit();
    skyBox.Reset();
    device.Reset();
    lightLimit = 0;
    lightCount = 0;
    std::fill(std::begin(lightTable), std::end(lightTable), D3DLIGHT9{});
    objectCounts = {};
}

void WorldScene::SetDevice(IDirect3DDevice9* newDevice)
{
    if (newDevice)
        device = RefPtr<IDirect3DDevice9>::Share(newDevice);
    materials.SetDevice(newDevice);
}

void WorldScene::SetTextureFormat(D3DFORMAT format, D3DFORMAT alphaFormat)
{
    materials.SetTextureFormat(format, alphaFormat);
}

bool WorldScene::LoadWorldFile(const char* path, DWORD newLightLimit, DWORD)
{
    // The reason is set before the step that may fail, so an early return already carries it;
    // success clears it at the end. The second value says whether the file was recognised for what
    // it should be.
    loadProblem = {"no file named", false};
    if (!path)
        return false;
    try
    {
        materials.SetDataPath(path);
        KscSceneReader reader;
        reader.Load(path, 0);
        // From here on the file has been read as a world file, and later failures keep that flag.
        loadProblem = {"", true};
        lightLimit = newLightLimit;
        materials.LoadMaterials(reader);
        materials.LoadTextures(reader);
        // Meshes come first, and a failure there leaves the entities unread. The general text is
        // used only where the failing step, such as AddMeshReference, has left none of its own.
        if (!LoadMeshes(reader) || !LoadEntities(reader))
        {
            if (loadProblem.text.empty())
                loadProblem.text = "a mesh or tree of the file cannot be built";
            return false;
        }
        reader.Clear();
        // Also reached when the file has lights but none was accepted, for instance under a light
        // limit of 0.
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
        materials.SetDataPath(path);
        auto model = std::make_unique<HierarchyModel>();
        model->SetMaterialResolver(&materials);
        if (const HRESULT loaded = model->LoadFromFile(path, D3DXMESH_MANAGED, device.Get(), true);
            FAILED(loaded))
        {
            loadProblem = MeshFileProblem(path, loaded);
            return false;
        }
        // PlaceNewModel answers only yes or no, and no means that a slot could not be had, so the
        // reason is set ahead of the call.
        loadProblem = {"not enough memory to place it", true};
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        if (!PlaceNewModel(std::move(model), identity))
            return false;
        // Nothing in this path reads lights, so the model would otherwise be drawn without any.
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

bool WorldScene::LoadMeshes(const KscSceneReader& reader)
{
    // Each mesh of the file becomes one static mesh and one object, placed with the identity
    // matrix.
    for (const auto& mesh : reader.meshes)
    {
        std::unique_ptr<MeshBuilder> builder = surfaceMeshes.Convert(mesh->surfaces, device.Get());
        if (!builder)
            return false;
        const int meshSlot = AddSlots(staticMeshes, 1);
        if (meshSlot < 0)
            return false;
        staticMeshes[meshSlot] = std::move(builder);
        const int objectSlot = AddSlots(objects, 1);
        if (objectSlot < 0)
            return false;
        // The plain pointer stays good while `staticMeshes` grows, because growing moves the
        // owning pointers and not the meshes.
        objects[objectSlot] = std::make_unique<SceneObject>(staticMeshes[meshSlot].get());
    }
    return true;
}

unsigned WorldScene::DefaultTreeBuildThreads()
{
    // The library may answer 0 when it can't tell, which counts as a single core here. One core is
    // left to the loading thread: 1 core gives 0 workers, 4 give 3, and 16 give the limit of 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(4u, cores - 1);
}

std::vector<TreeLoadBuilds::Request> WorldScene::TreeRequests(const KscSceneReader& reader) const
{
    std::vector<TreeLoadBuilds::Request> requests;
    // Must pick out the same trees as PlaceEntities, with the same tests, since the builds started
    // from this list are the ones AddTree later asks for.
    for (std::size_t index = 0; index < reader.entities.size(); ++index)
    {
        const auto& entity = reader.entities[index];
        if (entity->data.empty() || entity->MatchesClass(KscLightClass, -1, nullptr) ||
            KscIsFoliageEntity(*entity) || !KscIsEditorEntity(*entity) || entity->classId != KscTreeClass)
            continue;
        std::optional<KscTreeRecord> tree = KscTreeRecord::Decode(entity->data);
        if (!tree || tree->barkTexture.size() >= kFileNameBuffer)
            continue;
        TreeLoadBuilds::Request request;
        // The entity's index is the key under which AddTree takes the build back, so it must be
        // the position in the reader's list and not in this one.
        request.entity = index;
        request.record = std::move(*tree);
        // Foliage belongs to a tree only when it is the very next entity; PlaceEntities applies
        // the same rule.
        if (readsFoliage && index + 1 < reader.entities.size() &&
            KscIsFoliageEntity(*reader.entities[index + 1]))
        {
            request.foliage = KscFoliageRecord::Decode(reader.entities[index + 1]->data);
            // Only the foliage is dropped, and the tree is still requested. AddTree judges the
            // foliage again and gives the reason in a warning.
            if (request.foliage && request.foliage->texture.size() >= kFileNameBuffer)
                request.foliage.reset();
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

bool WorldScene::LoadEntities(const KscSceneReader& reader)
{
    treesBuiltByWorkers = treesBuiltByLoad = 0;
    std::unique_ptr<TreeLoadBuilds> builds;
    // The workers need the device's caps, so without a device the load builds the trees itself.
    if (treeBuildThreads > 0 && device)
    {
        std::vector<TreeLoadBuilds::Request> requests = TreeRequests(reader);
        // One tree gains nothing from a thread of its own.
        if (requests.size() > 1)
        {
            D3DCAPS9 caps{};
            device->GetDeviceCaps(&caps);
            builds = std::make_unique<TreeLoadBuilds>(std::move(requests), caps, treeBuildThreads);
        }
    }
    // Lent to AddTree for the length of PlaceEntities; where it is null, AddTree builds each tree
    // on the spot.
    loadBuilds = builds.get();
    const bool placed = PlaceEntities(reader);
    loadBuilds = nullptr;
    if (builds)
    {
        // Read even when placing failed. AddTree leaves its own counter alone while `loadBuilds`
        // is set, so no tree is counted twice.
        treesBuiltByWorkers = builds->KeptCount();
        treesBuiltByLoad = builds->BuiltHereCount();
    }
    return placed;
}

bool WorldScene::PlaceEntities(const KscSceneReader& reader)
{
    // Set only once a sky box has decoded with names that fit, so a broken one does not keep a
    // later one from being used. After that, further sky boxes are passed over.
    bool skyBoxRead = false;
    for (std::size_t index = 0; index < reader.entities.size(); ++index)
    {
        const auto& entity = reader.entities[index];
        const std::span<const uint8_t> data(entity->data);
        if (data.empty())
            continue;
        // The second test keeps AddLight within the light table, however high a limit the caller
        // gave. Lights beyond either limit are not added.
        if (lightCount < lightLimit && lightCount < kLightCapacity &&
            entity->MatchesClass(KscLightClass, -1, nullptr))
        {
            AddLight(data, entity->matrix);
            continue;
        }
        if (KscIsFoliageEntity(*entity))
        {
            // A tree takes the foliage entity right after it; any other stands on its own.
            const bool afterTree = index > 0 && KscIsEditorEntity(*reader.entities[index - 1]) &&
                                   reader.entities[index - 1]->classId == KscTreeClass;
            if (readsFoliage && !afterTree)
                std::fprintf(stderr, "warning: foliage \"%s\" skipped: no tree entity right before it\n",
                             entity->name.c_str());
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
                skyBox.Build(sky->faceTextures, materials, device.Get());
            }
        }
        else if (entity->classId == KscMeshReferenceClass)
        {
            const std::optional<KscMeshReferenceRecord> reference = KscMeshReferenceRecord::Decode(data);
            // The size must be less than the buffer's, not equal to it, since it leaves out the
            // terminator. An entity that fails this test is skipped, while a false from
            // AddMeshReference ends the whole load.
            if (reference && reference->fileName.size() < kFileNameBuffer &&
                !AddMeshReference(*reference, entity->matrix))
                return false;
        }
        else if (entity->classId == KscTreeClass)
        {
            const std::optional<KscTreeRecord> tree = KscTreeRecord::Decode(data);
            const KscEntity* foliage = nullptr;
            // Has to agree with the choice in TreeRequests, or a worker would have grown the tree
            // with other leaves than the ones asked for here.
            if (readsFoliage && index + 1 < reader.entities.size() &&
                KscIsFoliageEntity(*reader.entities[index + 1]))
                foliage = reader.entities[index + 1].get();
            if (tree && tree->barkTexture.size() < kFileNameBuffer &&
                !AddTree(*tree, entity->matrix, entity->name, index, foliage))
                return false;
        }
    }
    return true;
}

bool WorldScene::AddMeshReference(const KscMeshReferenceRecord& reference, const float matrix[16])
{
    std::string path;
    // A reference of another kind, or one whose path can't be made, is passed over and does not
    // fail the load.
    if (reference.kind != KscMeshFileKind || !materials.MakeDataPath(reference.fileName.c_str(), path))
        return true;

    HierarchyModel* model = nullptr;
    for (const auto& loaded : models)
    {
        // A file placed several times is loaded once, and its placements share the model.
        if (SameName(loaded->GetFileName(), path.c_str()))
        {
            model = loaded.get();
            break;
        }
    }
    if (!model)
    {
        auto loaded = std::make_unique<HierarchyModel>();
        loaded->SetMaterialResolver(&materials);
        if (const HRESULT result = loaded->LoadFromFile(path.c_str(), D3DXMESH_MANAGED, device.Get(), true);
            FAILED(result))
        {
            const std::string problem = MeshFileProblem(path.c_str(), result).text;
            // Each path and reason is listed once, however many entities place the file, and the
            // load goes on without them.
            if (skipMissingMeshFiles)
            {
                if (std::find(skippedMeshFiles.begin(), skippedMeshFiles.end(), path + ": " + problem) ==
                    skippedMeshFiles.end())
                    skippedMeshFiles.push_back(path + ": " + problem);
                return true;
            }
            // Only the text is changed, so the world file itself still counts as recognised.
            loadProblem.text = "the mesh file " + path + " it places: " + problem;
            return false;
        }
        // The first placement animates through the model's own controller.
        return PlaceNewModel(std::move(loaded), MatrixOf(matrix));
    }

    // Placements that share a model need a controller each, or they would all move in step. For
    // three placements, the first starts on the model's own controller; the second hands that one
    // to the first object and clones it for itself; the third clones the first object's again.
    RefPtr<ID3DXAnimationController> controller;
    for (const auto& object : objects)
    {
        if (object->model != model)
            continue;
        if (!object->controller)
            object->controller = RefPtr<ID3DXAnimationController>::Adopt(model->DetachController());
        if (ID3DXAnimationController* source = object->controller.Get())
        {
            // A failed clone does not fail the load: the object is placed without a controller of
            // its own.
            if (FAILED(source->CloneAnimationController(
                    source->GetMaxNumAnimationOutputs(), source->GetMaxNumAnimationSets(),
                    source->GetMaxNumTracks(), source->GetMaxNumEvents(), controller.Receive())))
                controller.Reset();
        }
        break;
    }
    const int slot = AddSlots(objects, 1);
    if (slot < 0)
        return false;
    auto object = std::make_unique<SceneObject>(model);
    object->world = MatrixOf(matrix);
    object->controller = std::move(controller);
    objects[slot] = std::move(object);
    return true;
}

bool WorldScene::AddTree(const KscTreeRecord& record, const float matrix[16], const std::string& name,
                         std::size_t entity, const KscEntity* foliageEntity)
{
    std::optional<KscFoliageRecord> foliage;
    if (foliageEntity)
    {
        foliage = KscFoliageRecord::Decode(foliageEntity->data);
        if (!foliage)
            std::fprintf(stderr, "warning: foliage \"%s\" skipped: its data is too short for its layout\n",
                         foliageEntity->name.c_str());
        else if (const std::string problem = FoliageRecordProblem(*foliage); !problem.empty())
        {
            std::fprintf(stderr, "warning: foliage \"%s\" skipped: %s\n", foliageEntity->name.c_str(),
                         problem.c_str());
            foliage.reset();
        }
    }
    TreeBuild build;
    // While the workers serve this load, the build comes from them under the entity's index, with
    // the record and foliage as judged here.
    if (loadBuilds)
        build = loadBuilds->Take(entity, record, foliage ? &*foliage : nullptr, materials, device.Get());
    else
    {
        build = BuildTreeFromRecord(record, &materials, device.Get(), foliage ? &*foliage : nullptr);
        ++treesBuiltByLoad;
    }
    // Reads `foliageEntity` without a test, so it relies on the builder refusing foliage only when
    // it was given some.
    if (!build.foliageRefusal.empty())
        std::fprintf(stderr, "warning: foliage \"%s\" skipped: %s\n", foliageEntity->name.c_str(),
                     build.foliageRefusal.c_str());
    // One tree the growth will not make costs the world that tree, not the trees after it.
    if (!build.refusal.empty())
    {
        std::fprintf(stderr, "warning: tree \"%s\" skipped: %s\n", name.c_str(), build.refusal.c_str());
        return true;
    }
    // No tree and no refusal means that the build itself failed, which ends the load, unlike a
    // refused record.
    if (!build.tree)
        return false;
    if (build.droppedNodes)
        std::fprintf(stderr, "warning: tree \"%s\" grown without nodes that memory could not be found for\n",
                     name.c_str());
    // Room first, so that a tree placed is always a tree listed.
    try
    {
        // Grows to 8 entries, then 16, then 32 and so on, so that the push_back below finds its
        // place without having to enlarge the list.
        if (trees.size() == trees.capacity())
            trees.reserve(std::max<std::size_t>(8, trees.capacity() * 2));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // The attribute is noted first, because the call after it gives the tree away.
    if (!NoteFoliageAttribute(*build.tree) || !PlaceNewModel(std::move(build.tree), MatrixOf(matrix)))
        return false;
    // PlaceNewModel has just added its object at the end of the list, and its model is the tree
    // from above, which is what makes the cast valid.
    objects.back()->tree = static_cast<TreeModel*>(objects.back()->model);
    // The foliage record is kept beside the tree, so that TreeRegrowth can grow the same leaves
    // again.
    trees.push_back({objects.back().get(), entity, foliage});
    return true;
}

bool WorldScene::NoteFoliageAttribute(const TreeModel& tree)
{
    const DWORD attribute = tree.GetFoliageAttribute();
    // A tree without leaves, or with an attribute beyond the table, has nothing to mark, and that
    // is no failure.
    if (attribute == TreeModel::kNoFoliageAttribute || attribute >= kAttributeCapacity)
        return true;
    try
    {
        // Attribute 5 on an empty list makes six entries, of which only the last is then set.
        // Marks stay until Release, even when the tree that set them is replaced.
        if (foliageAttributes.size() <= attribute)
            foliageAttributes.resize(attribute + 1, false);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    foliageAttributes[attribute] = true;
    return true;
}

TreeModel* WorldScene::GetTreeModel(std::size_t index) const
{
    return index < trees.size() ? static_cast<TreeModel*>(trees[index].object->model) : nullptr;
}

bool WorldScene::SetTreeFoliage(std::size_t index, std::optional<KscFoliageRecord> foliage)
{
    if (index >= trees.size())
        return false;
    // Changes the record alone; the leaves on screen stay as they are until the tree is regrown.
    trees[index].foliage = std::move(foliage);
    return true;
}

bool WorldScene::ReplaceTree(std::size_t index, std::unique_ptr<TreeModel> tree)
{
    if (index >= trees.size() || !tree)
        return false;
    SceneObject& object = *trees[index].object;
    // Finds the list entry that owns the old tree, since that is where the new one must go.
    const auto slot = std::find_if(models.begin(), models.end(),
                                   [&object](const auto& model) { return model.get() == object.model; });
    // Whatever can turn the tree down comes before the first change to the scene, so a false
    // leaves the old tree in place.
    if (slot == models.end() || !NoteFoliageAttribute(*tree))
        return false;
    // The new tree sways on from where the old one was, so a rebuilt tree does not jump.
    const RefPtr<ID3DXAnimationController> before =
        RefPtr<ID3DXAnimationController>::Adopt((*slot)->GetController());
    const RefPtr<ID3DXAnimationController> after =
        RefPtr<ID3DXAnimationController>::Adopt(tree->GetController());
    // With the old controller at 12.5 seconds, a new one that starts at 0 is brought to 12.5 as
    // well. If either tree has no controller, there is nothing to carry over.
    if (before && after)
        after->AdvanceTime(before->GetTime(), nullptr);
    tree->SetWorldMatrix(&object.world, true);
    // A tree built elsewhere (on a worker's stand-in resolver) draws under this scene's ids, so its
    // later builds, such as its lower detail, must resolve here too.
    tree->TakeOverMaterialResolver(&materials);
    // Both pointers are redirected before the slot is overwritten, which destroys the old tree.
    object.model = tree.get();
    object.tree = tree.get();
    // A refusal belonged to the old tree, so the new one may try its low detail afresh.
    object.lowDetailRefused = false;
    *slot = std::move(tree);
    return true;
}

bool WorldScene::PlaceNewModel(std::unique_ptr<HierarchyModel> model, const D3DXMATRIX& world)
{
    const int modelSlot = AddSlots(models, 1);
    if (modelSlot < 0)
        return false;
    const int objectSlot = AddSlots(objects, 1);
    if (objectSlot < 0)
    {
        // Takes back the empty model slot, so a failed placement leaves both lists as they were.
        // The slots are filled only once both are there.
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

    // The count goes up only for a record that was accepted. The caller has already made sure that
    // there is room.
    D3DLIGHT9& light = lightTable[lightCount++];
    light = D3DLIGHT9{};
    // Direct3D numbers its light types from 1, so a record's type 0 becomes 1, a point light.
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
    // The light takes its place from the fourth row of the entity's matrix and shines along the
    // third, the entity's z axis.
    light.Position = D3DVECTOR{matrix[12], matrix[13], matrix[14]};
    light.Direction = D3DVECTOR{matrix[8], matrix[9], matrix[10]};
}

void WorldScene::SetDefaultLights()
{
    struct DefaultLight
    {
        D3DCOLORVALUE diffuse, specular;
        D3DVECTOR direction;
    };
    // The directions are close to unit length: 0.819² + 0.573² is about 0.671 + 0.328, or 0.999.
    // The last two point upwards and have a black specular colour, so they add light but no
    // highlights.
    static constexpr DefaultLight kLights[4] = {
        {{1.0f, 0.92f, 0.82f, 0}, {1.0f, 0.92f, 0.82f, 0}, {0.819f, -0.573f, 0}},
        {{0.4f, 0.4f, 0.4f, 0}, {0.6f, 0.6f, 0.6f, 0}, {-0.819f, -0.573f, 0}},
        {{0.8f, 0.8f, 0.8f, 0}, {0, 0, 0, 0}, {0, 0.707107f, -0.707107f}},
        {{0.6f, 0.6f, 0.6f, 0}, {0, 0, 0, 0}, {0, 0.707107f, 0.707107f}},
    };
    for (int i = 0; i < 4; ++i)
    {
        // Overwrites the first four entries whatever they held, so calling this after lights were
        // read would lose them.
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
    return scene ? scene->materials.LookupTexture(name) : nullptr;
}

DWORD WorldScene::RegisterAttribute(WorldScene* scene, const char* textureName, const D3DMATERIAL9* material,
                                    const D3DXEFFECTINSTANCE* effectInstance)
{
    // Needs a scene, whereas LookupTexture takes a null one and answers with null.
    return scene->materials.ResolveMaterial(textureName, material, effectInstance);
}

void WorldScene::Update(const FrameTimer& timer)
{
    const double elapsed = timer.GetElapsedTime();
    for (const auto& object : objects)
    {
        if (!object->model)
            continue;
        // Objects may share a model, so each puts its own controller in before time advances;
        // otherwise the model would move on with the controller of the object before it.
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
    skyBox.Draw(target, camera);
    for (DWORD i = 0; i < lightCount; ++i)
    {
        target->SetLight(i, &lightTable[i]);
        target->LightEnable(i, TRUE);
    }
    ViewVolume view;
    // If the device's matrices can't be read nothing is culled, and the whole scene is drawn.
    const bool culling = objectCulling && view.Read(target);
    const bool sizing = treeDetail && detail.Read(target);
    // One allowance for the whole frame: ChooseTreeDetail counts it down through the reference,
    // which spreads many low builds over several frames.
    DWORD builds = kLowBuildsPerFrame;
    objectCounts = {};
    for (const auto& object : objects)
    {
        HierarchyModel* model = object->model;
        if (model)
        {
            // The pose must be set for this object before its bounds are asked for or it is drawn,
            // as a shared model still holds the pose of the object drawn before it.
            if (object->controller)
                model->SetController(object->controller.Get(), true);
            model->SetWorldMatrix(&object->world, true);
            model->SetBatchedDrawing(batchedDrawing);
        }
        D3DXVECTOR3 low, high;
        // A static mesh has no model and so no bounds here, which means that it is always drawn.
        const bool bounded = (culling || sizing) && model && model->GetPoseBounds(&low, &high);
        if (culling && bounded && view.Excludes(low, high))
            ++objectCounts.culled;
        else
        {
            ++objectCounts.drawn;
            // Without a size to go by, the tree counts as endlessly large on screen.
            if (object->tree)
                ChooseTreeDetail(*object,
                                 sizing && bounded ? detail.ProjectedPixels(low, high)
                                                   : std::numeric_limits<float>::infinity(),
                                 builds);
            DrawObject(*object);
        }
        // Outside the culling test, so the skeleton of a culled model is drawn too.
        if (model && drawDebugInfo)
        {
            // The skeleton's lines show their own colours, not the last subset's texture.
            target->SetTexture(0, nullptr);
            model->DrawSkeleton(nullptr);
        }
    }
    // Switched off again, so that whatever is drawn after the scene is not lit by its lights.
    for (DWORD i = 0; i < lightCount; ++i)
        target->LightEnable(i, FALSE);
}

void WorldScene::ChooseTreeDetail(SceneObject& object, float pixels, DWORD& builds)
{
    TreeModel& tree = *object.tree;
    bool low = detail.ChoosesLow(pixels, tree.IsLowDetail());
    if (low && !tree.HasLowDetail())
    {
        // Counts trees held back by the allowance alone; one whose build has failed is not waiting
        // for anything.
        if (builds == 0 && !object.lowDetailRefused)
            ++objectCounts.lowDetailWaiting;
        // With an allowance of 2 and five trees that need a first low build, two are built now and
        // three are drawn in full until a later frame.
        if (builds == 0 || object.lowDetailRefused)
            low = false;
        else
        {
            // A build that fails uses up the allowance as well, since the attempt takes its time
            // either way.
            --builds;
            // A tree whose low build fails is drawn in full rather than tried again every frame.
            low = SUCCEEDED(tree.BuildLowDetail(detail.Build())) && tree.HasLowDetail();
            object.lowDetailRefused = !low;
        }
    }
    tree.SetLowDetail(low);
    objectCounts.lowDetail += low;
}

void WorldScene::DrawObject(const SceneObject& object)
{
    IDirect3DDevice9* target = device.Get();
    HierarchyModel* model = object.model;
    if (!model)
    {
        // A model was given its world matrix in Render; a static mesh has only this object's, so
        // transform and vertex format are set here.
        target->SetTransform(D3DTS_WORLD, &object.world);
        target->SetFVF(object.builder->GetVertexFormat());
    }
    LeafStates leafStates;
    const DWORD attributeCount = materials.GetAttributeCount();
    for (DWORD j = 0; j < attributeCount; ++j)
    {
        // A model that has no subset of the attribute would draw nothing with its states.
        if (model && !model->DrawsAttribute(j))
            continue;
        // Comes before the leaf states, so that those have the last word on any state both of them
        // set.
        materials.ApplyAttribute(target, j);
        // The marks hold for the whole scene, so a model that shares an attribute with some tree's
        // leaves is drawn with the leaf states too.
        if (model && IsFoliageAttribute(j))
        {
            leafStates.Begin(target);
            model->DrawSubset(j);
            leafStates.End(target);
        }
        else if (model)
            model->DrawSubset(j);
        else
            object.builder->DrawSubset(j, -1);
    }
}
