/*
 * Writes a loaded scene as one glTF document: static meshes, trees, animated models, lights and,
 * on request, the sky box. WorldWriter walks the objects once and keeps caches keyed by scene ids
 * and addresses, so a texture, material or mesh used many times is written once. Nodes are named
 * by their index, so a parent is first added as empty text to reserve its number and gets its
 * content once its children are numbered. Unreadable images are noted in the caller's list and the
 * export goes on, while a tree that cannot be staged ends it. ExportWorldFile wraps this with a
 * device and a scene of its own, which it releases after the writing.
 */
#include "WorldExport.h"

#include "ExportDevice.h"
#include "GltfDocument.h"
#include "GltfMesh.h"
#include "TreeGltf.h"
#include "model/ModelFrame.h"
#include "platform/core/SameBits.h"
#include "platform/d3d9/FvfLayout.h"
#include "scene/WorldScene.h"
#include "tree/TreeModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

namespace
{
constexpr float kSamplesPerSecond = 30.0f; // for an animation set that hands out no keys
constexpr float kPi = 3.14159265f;

// The node fields of a local matrix of ours as glTF's translation, rotation and scale; the
// defaults are left out.
std::string TrsFields(const D3DXMATRIX& local)
{
    // The translation is the matrix's fourth row, as D3D transforms row vectors.
    D3DXVECTOR3 scale(1, 1, 1), translation(local._41, local._42, local._43);
    D3DXQUATERNION rotation(0, 0, 0, 1);
    // A matrix that cannot be decomposed, such as one that flattens an axis to zero, leaves the
    // node without rotation and scale.
    if (FAILED(D3DXMatrixDecompose(&scale, &rotation, &translation, &local)))
    {
        scale = D3DXVECTOR3(1, 1, 1);
        rotation = D3DXQUATERNION(0, 0, 0, 1);
    }
    // Mirroring in z changes the rotation and the sign of the z translation, but not the scale,
    // whose factors lie along the axes.
    const D3DXQUATERNION mirrored = MirrorRotation(rotation);
    const float t[3] = {translation.x, translation.y, -translation.z};
    const float r[4] = {mirrored.x, mirrored.y, mirrored.z, mirrored.w};
    const float s[3] = {scale.x, scale.y, scale.z};
    std::string text;
    if (t[0] != 0 || t[1] != 0 || t[2] != 0)
        text += ",\"translation\":" + GltfNumbers(t, 3);
    if (r[0] != 0 || r[1] != 0 || r[2] != 0 || r[3] != 1)
        text += ",\"rotation\":" + GltfNumbers(r, 4);
    if (s[0] != 1 || s[1] != 1 || s[2] != 1)
        text += ",\"scale\":" + GltfNumbers(s, 3);
    return text;
}

// A placement's matrix as a node's "matrix" field; "" for the identity.
std::string MatrixField(const D3DXMATRIX& world)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The identity is glTF's default for a node, so the field can be left out without moving
    // anything.
    if (SameBits(identity, world))
        return "";
    float mirrored[16];
    MirrorMatrix(world, mirrored);
    return ",\"matrix\":" + GltfNumbers(mirrored, 16);
}

// glTF does not allow an empty children array, so an empty list yields no field at all. Otherwise
// the text starts with a comma and has to follow another field.
std::string Children(const std::vector<int>& children)
{
    if (children.empty())
        return "";
    std::vector<std::string> items;
    items.reserve(children.size());
    for (int child : children)
        items.push_back(std::to_string(child));
    return ",\"children\":[" + GltfJoin(items) + "]";
}

// The rotation that turns glTF's −Z (where its lights shine) onto `direction` (unit).
D3DXQUATERNION RotationOntoDirection(const D3DXVECTOR3& direction)
{
    const D3DXVECTOR3 from(0, 0, -1);
    const float cosine = D3DXVec3Dot(&from, &direction);
    // With the two directions nearly parallel their cross product is close to zero and gives no
    // usable axis, so this case and the opposite one are answered directly.
    if (cosine > 0.999999f)
        return D3DXQUATERNION(0, 0, 0, 1);
    // A half turn about y, which takes -Z to +Z. Any axis across z would do for a light, since its
    // beam is round.
    if (cosine < -0.999999f)
        return D3DXQUATERNION(0, 1, 0, 0);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &from, &direction);
    D3DXVec3Normalize(&axis, &axis);
    // A quaternion holds the sine and cosine of half the angle. For direction (1, 0, 0) the cosine
    // is 0 and the axis (0, -1, 0), so half is 45 degrees and the result about (0, -0.707, 0,
    // 0.707).
    const float half = std::acos(std::clamp(cosine, -1.0f, 1.0f)) / 2;
    return D3DXQUATERNION(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
                          std::cos(half));
}

// Builds and writes one document. The scene and the list of missing files belong to the caller and
// have to outlive the writer, and the list must not be null. The document only grows, so an index
// once handed out stays valid.
class WorldWriter
{
public:
    WorldWriter(WorldScene& scene, WorldExportMissing* missing) : scene(scene), missing(missing)
    {
        gltf.generator = "Verdaloom kscexport";
    }

    bool Write(const WorldExportOptions& options, const std::string& path, std::string* error);

private:
    int TextureOf(int textureIndex);
    int MaterialOf(int textureIndex, const D3DMATERIAL9* material, const std::string& name);
    int AttributeMaterial(DWORD attributeId);
    // The mesh of `mesh` with one primitive per attribute id, each drawn with material(id); with
    // `skin`, its joints and weights too. -1 when it cannot be read or has no faces.
    // `bindCorrections` (by bone name) follow each bone's offset matrix, for bones whose node rests
    // other than the frame the mesh was bound to.
    int Mesh(const void* key, ID3DXMesh* mesh, const std::string& name,
             const std::function<int(DWORD)>& material, ID3DXSkinInfo* skin,
             const std::map<std::string, D3DXMATRIX>* bindCorrections = nullptr);
    // The material of leaves drawn with attribute `attributeId`: cut out where the texture's alpha
    // is below the leaves' reference, seen from both sides.
    int LeafMaterial(DWORD attributeId);
    void AddStatic(const SceneObject& object, int index);
    bool AddTree(const SceneObject& object, TreeModel& tree, int index, std::string* error);
    void AddModel(const SceneObject& object);
    void AddModelAnimation(ID3DXAnimationController* controller, const std::map<std::string, int>& nodeOf,
                           const std::string& name);
    void AddLights();
    void AddSkyBox();
    void NoteMissing(const std::string& what);

    WorldScene& scene;
    WorldExportMissing* missing;
    GltfDocument gltf;
    std::map<int, int> textures;     // scene texture index → glTF texture (−1: left out)
    std::map<DWORD, int> attributes; // scene attribute id → glTF material
    // Kept apart from `attributes`, because the same attribute id gives a different material when
    // it is drawn as leaves.
    std::map<DWORD, int> leafMaterials;
    std::map<std::pair<int, std::string>, int> skyMaterials;
    // The keys are addresses, so whatever serves as a key has to stay alive until the document is
    // written; a freed and reused address would return the wrong mesh.
    std::map<const void*, int> meshes;          // a mesh of ours → glTF mesh
    std::map<const void*, int> inverseBinds;    // a skinned mesh → its inverse bind matrices
    std::map<std::string, int> modelPlacements; // placements per model file, for the names
};

// Keeps the list free of duplicates and in the order in which the problems were met.
void WorldWriter::NoteMissing(const std::string& what)
{
    if (std::find(missing->begin(), missing->end(), what) == missing->end())
        missing->push_back(what);
}

// Gives the glTF texture for a scene texture, reading its image on first use. A negative index
// means no texture and is passed on as -1, which GltfMaterial takes as untextured.
int WorldWriter::TextureOf(int textureIndex)
{
    if (textureIndex < 0)
        return -1;
    if (const auto found = textures.find(textureIndex); found != textures.end())
        return found->second;
    int texture = -1;
    const TextureEntry* entry = scene.GetTextureEntry(static_cast<DWORD>(textureIndex));
    // A texture the scene could not load is not noted here; Write has already listed the scene's
    // missing textures.
    if (entry && entry->texture)
    {
        GltfImage image;
        std::string reason;
        if (ReadGltfImage(scene.GetDataPath() + entry->name, &image, &reason))
            texture = gltf.Texture(image);
        else
            NoteMissing(reason);
    }
    // A failure is stored as -1 too, so an unreadable image is tried once and its users are left
    // untextured.
    textures[textureIndex] = texture;
    return texture;
}

// Adds a new material on each call; the callers keep the caches. A null material stands for the
// scene's default one.
int WorldWriter::MaterialOf(int textureIndex, const D3DMATERIAL9* material, const std::string& name)
{
    return GltfDocument::Add(
        gltf.materials,
        GltfMaterial(name, material ? *material : scene.GetDefaultMaterial(), TextureOf(textureIndex)));
}

int WorldWriter::AttributeMaterial(DWORD attributeId)
{
    if (const auto found = attributes.find(attributeId); found != attributes.end())
        return found->second;
    int material;
    // An id past the end of the table is allowed and gives the default material without a texture.
    // Callers pass GetAttributeCount() on purpose to get it.
    if (attributeId < scene.GetAttributeCount())
    {
        const SceneAttribute& attribute = scene.GetAttribute(attributeId);
        material =
            MaterialOf(attribute.textureIndex,
                       attribute.materialIndex >= 0 ? &scene.GetMaterial(attribute.materialIndex) : nullptr,
                       "attribute_" + std::to_string(attributeId));
    }
    else
        material = MaterialOf(-1, nullptr, "attribute_" + std::to_string(attributeId));
    attributes[attributeId] = material;
    return material;
}

int WorldWriter::LeafMaterial(DWORD attributeId)
{
    if (const auto found = leafMaterials.find(attributeId); found != leafMaterials.end())
        return found->second;
    // Ids past the table fall back to the default material and no texture, as in
    // AttributeMaterial, but still cut out and double-sided.
    const SceneAttribute* attribute =
        attributeId < scene.GetAttributeCount() ? &scene.GetAttribute(attributeId) : nullptr;
    const std::string text = GltfLeafMaterial("leaves_" + std::to_string(attributeId),
                                              attribute && attribute->materialIndex >= 0
                                                  ? scene.GetMaterial(attribute->materialIndex)
                                                  : scene.GetDefaultMaterial(),
                                              TextureOf(attribute ? attribute->textureIndex : -1));
    return leafMaterials[attributeId] = GltfDocument::Add(gltf.materials, text);
}

int WorldWriter::Mesh(const void* key, ID3DXMesh* mesh, const std::string& name,
                      const std::function<int(DWORD)>& material, ID3DXSkinInfo* skin,
                      const std::map<std::string, D3DXMATRIX>* bindCorrections)
{
    // The first caller decides name and materials; later ones with the same key get that mesh back
    // and their other arguments are ignored.
    if (const auto found = meshes.find(key); found != meshes.end())
        return found->second;
    // A result of -1 is remembered as well, so an unreadable mesh is not read again for each
    // placement. The map entry for the inverse binds stays put while other entries are added, so
    // its address can be handed down.
    return meshes[key] = AddGltfMesh(gltf, mesh, name, material, skin, bindCorrections, &inverseBinds[key]);
}

// The mesh a builder draws as a plain mesh: a progressive one at its full detail.
RefPtr<ID3DXMesh> PlainMesh(MeshBuilder& builder)
{
    RefPtr<ID3DXMesh> mesh = RefPtr<ID3DXMesh>::Adopt(builder.GetMesh());
    if (mesh)
        return mesh;
    // Reached only when the builder has no plain mesh. If there is no progressive one either, the
    // null `mesh` is returned.
    RefPtr<ID3DXPMesh> progressive = RefPtr<ID3DXPMesh>::Adopt(builder.GetProgressiveMesh());
    RefPtr<IDirect3DDevice9> device;
    if (!progressive || FAILED(progressive->GetDevice(device.Receive())))
        return mesh;
    // A clone copies the detail currently set, so the face count is raised first. This acts on the
    // builder's own mesh, which stays at full detail afterwards.
    progressive->SetNumFaces(progressive->GetMaxFaces());
    // The 32-bit flag is carried over because a clone without it would have 16-bit indices, too
    // narrow for a mesh with more than 65535 vertices.
    if (FAILED(progressive->CloneMeshFVF(D3DXMESH_SYSTEMMEM | (progressive->GetOptions() & D3DXMESH_32BIT),
                                         progressive->GetFVF(), device.Get(), mesh.Receive())))
        mesh.Reset();
    return mesh;
}

void WorldWriter::AddStatic(const SceneObject& object, int index)
{
    const std::string name = "Static_" + std::to_string(index);
    // If this builder was exported before, the plain mesh is not fetched again; null will do, as
    // Mesh returns the cached index before it looks at the pointer.
    RefPtr<ID3DXMesh> mesh =
        meshes.contains(object.builder) ? RefPtr<ID3DXMesh>() : PlainMesh(*object.builder);
    // The key is the builder and not the mesh, which may be a temporary clone whose address is
    // free again after this call. Two objects sharing a builder as statics 0 and 1 both draw the
    // mesh named "Static_0".
    const int gltfMesh = Mesh(
        object.builder, mesh.Get(), name, [this](DWORD id) { return AttributeMaterial(id); }, nullptr);
    if (gltfMesh < 0)
        return;
    gltf.sceneNodes.push_back(GltfDocument::Add(gltf.nodes, "{\"name\":" + GltfQuoted(name) +
                                                                ",\"mesh\":" + std::to_string(gltfMesh) +
                                                                MatrixField(object.world) + "}"));
}

bool WorldWriter::AddTree(const SceneObject& object, TreeModel& tree, int index, std::string* error)
{
    const std::string name = "Tree_" + std::to_string(index);
    // Reserves the node's number before the frames take theirs; its text is filled in once the
    // root frames are known.
    const int placement = GltfDocument::Add(gltf.nodes, "");
    // The bark goes through the scene's attribute table, so AttributeMaterial can serve and cache
    // it like any other material. This changes the scene, which is why the exporter takes it
    // non-const.
    const DWORD attribute = WorldScene::RegisterAttribute(
        &scene, tree.barkTextureName.empty() ? nullptr : tree.barkTextureName.c_str(), &tree.barkMaterial,
        nullptr);
    TreeGltfParts parts;
    if (!AddTreeToGltf(gltf, tree, AttributeMaterial(attribute), name + " SwaySet", name + " ", &parts,
                       error))
        return false;
    // Only the root frames become children of the placement. Skinned mesh nodes go to the scene's
    // top level instead, since glTF places a skinned mesh by its joints and ignores the transform
    // of its own node.
    gltf.nodes[placement] =
        "{\"name\":" + GltfQuoted(name) + MatrixField(object.world) + Children(parts.roots) + "}";
    // The leaves, skinned to the branches' frames, go with their tree.
    AddTreeLeavesToGltf(
        gltf, tree, parts, name + " ",
        [this](const ModelMeshContainer& container, DWORD id)
        {
            // The mesh's attribute ids index the container's own list of scene attributes. An id
            // beyond that list becomes GetAttributeCount(), which LeafMaterial answers with the
            // default material.
            return LeafMaterial(id < container.materialIds.size() ? container.materialIds[id]
                                                                  : scene.GetAttributeCount());
        },
        &gltf.sceneNodes);
    gltf.sceneNodes.push_back(placement);
    gltf.sceneNodes.insert(gltf.sceneNodes.end(), parts.skinnedNodes.begin(), parts.skinnedNodes.end());
    if (!parts.animation.empty())
        gltf.animations.push_back(parts.animation);
    return true;
}

void WorldWriter::AddModel(const SceneObject& object)
{
    HierarchyModel& model = *object.model;
    std::string file = model.GetFileName();
    // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    file = file.substr(file.find_last_of("/\\") + 1);
    // Numbers the placements of each file separately: "models/mill.x" placed twice gives
    // "mill.x_0" and "mill.x_1".
    const std::string name = file + "_" + std::to_string(modelPlacements[file]++);
    const int placement = GltfDocument::Add(gltf.nodes, "");
    gltf.sceneNodes.push_back(placement);

    // Frames depth first with a stack of their own; each frame's node text is written once its
    // children and meshes are numbered.
    struct Pending
    {
        ModelFrame* frame;
        int node;
        std::vector<int> children;
    };
    // Bones and animations find their nodes here by frame name. Of frames with equal names the
    // first one met is kept, since emplace does not overwrite.
    std::map<std::string, int> nodeOf;
    std::vector<Pending> frames;
    std::vector<std::pair<ModelFrame*, int>> stack; // frame, index of its parent in `frames`
    std::vector<int> roots;
    for (D3DXFRAME* root = model.GetRootFrame(); root; root = root->pFrameSibling)
        stack.emplace_back(static_cast<ModelFrame*>(root), -1);
    // The stack pops from its end, so the order is reversed to visit the roots, and further down
    // the children, in sibling order.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty())
    {
        const auto [frame, parent] = stack.back();
        stack.pop_back();
        const int node = GltfDocument::Add(gltf.nodes, "");
        (parent >= 0 ? frames[parent].children : roots).push_back(node);
        frames.push_back({frame, node, {}});
        if (frame->Name)
            nodeOf.emplace(frame->Name, node);
        std::vector<std::pair<ModelFrame*, int>> children;
        // The frame was just appended, so size - 1 is its own index, by which its children will
        // find it as their parent.
        for (D3DXFRAME* child = frame->pFrameFirstChild; child; child = child->pFrameSibling)
            children.emplace_back(static_cast<ModelFrame*>(child), static_cast<int>(frames.size()) - 1);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    // This second pass starts when all frames have numbers, so a skin can name a joint that comes
    // later in the walk than the frame holding the mesh.
    for (Pending& pending : frames)
    {
        for (D3DXMESHCONTAINER* c = pending.frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(c);
            ID3DXMesh* mesh = container->MeshData.pMesh;
            if (!mesh)
                continue;
            const std::string containerName = container->Name ? container->Name : "";
            // The mesh is named after the file because all placements of the model share it; the
            // node is named after this one placement.
            const std::string meshName = file + " " + containerName, nodeName = name + " " + containerName;
            ID3DXSkinInfo* skin = container->pSkinInfo;
            if (!skin)
            {
                // An unskinned mesh hangs below its frame and moves with it. Its face ids are used
                // directly as scene attribute ids, while a skinned mesh goes through the
                // container's materialIds.
                const int gltfMesh = Mesh(
                    mesh, mesh, meshName, [this](DWORD id) { return AttributeMaterial(id); }, nullptr);
                if (gltfMesh >= 0)
                    pending.children.push_back(
                        GltfDocument::Add(gltf.nodes, "{\"name\":" + GltfQuoted(nodeName) +
                                                          ",\"mesh\":" + std::to_string(gltfMesh) + "}"));
                continue;
            }
            // The unblended mesh keeps the file's material numbers on its faces.
            const int gltfMesh = Mesh(
                mesh, mesh, meshName,
                [this, container](DWORD id)
                {
                    return AttributeMaterial(id < container->materialIds.size() ? container->materialIds[id]
                                                                                : scene.GetAttributeCount());
                },
                skin);
            if (gltfMesh < 0)
                continue;
            std::vector<std::string> joints;
            for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
            {
                const char* boneName = skin->GetBoneName(bone);
                const auto found = boneName ? nodeOf.find(boneName) : nodeOf.end();
                // A bone without its frame follows the placement.
                joints.push_back(std::to_string(found != nodeOf.end() ? found->second : frames.front().node));
            }
            // The inverse bind matrices are shared between placements, but each placement needs
            // its own skin, because its joints are its own nodes.
            const int skinIndex = GltfDocument::Add(
                gltf.skins, "{\"inverseBindMatrices\":" + std::to_string(inverseBinds[mesh]) +
                                ",\"joints\":[" + GltfJoin(joints) + "]}");
            // Listed at the top level of the scene and not below its frame, as the joints alone
            // place a skinned mesh.
            gltf.sceneNodes.push_back(GltfDocument::Add(
                gltf.nodes, "{\"name\":" + GltfQuoted(nodeName) + ",\"mesh\":" + std::to_string(gltfMesh) +
                                ",\"skin\":" + std::to_string(skinIndex) + "}"));
        }
        // Frames are written as translation, rotation and scale, because glTF cannot animate a
        // node that has a matrix. The placement below is not an animation target and can use one.
        gltf.nodes[pending.node] =
            "{\"name\":" + GltfQuoted(name + " " + (pending.frame->Name ? pending.frame->Name : "")) +
            TrsFields(pending.frame->TransformationMatrix) + Children(pending.children) + "}";
    }
    gltf.nodes[placement] =
        "{\"name\":" + GltfQuoted(name) + MatrixField(object.world) + Children(roots) + "}";

    // A controller held by the object itself goes before the model's own.
    RefPtr<ID3DXAnimationController> controller =
        object.controller ? object.controller
                          : RefPtr<ID3DXAnimationController>::Adopt(model.GetController());
    if (controller)
        AddModelAnimation(controller.Get(), nodeOf, name);
}

// Exports the animation set on track 0 of the controller as one glTF animation; without a set
// there nothing is added. Each animated frame gets up to three channels with their own key times.
void WorldWriter::AddModelAnimation(ID3DXAnimationController* controller,
                                    const std::map<std::string, int>& nodeOf, const std::string& name)
{
    RefPtr<ID3DXAnimationSet> set;
    if (FAILED(controller->GetTrackAnimationSet(0, set.Receive())) || !set)
        return;
    const double period = set->GetPeriod();
    RefPtr<ID3DXKeyframedAnimationSet> keyed;
    // Only a keyframed set can list its keys. For other kinds `keyed` is null, `ticks` stays 0 and
    // keyTimes samples at the fixed rate.
    if (FAILED(
            set->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(keyed.Receive()))))
        keyed.Reset();
    const double ticks = keyed ? keyed->GetSourceTicksPerSecond() : 0.0;

    // The times (seconds) of one path's keys, strictly increasing, ending at the period so that the
    // loop keeps its length; without keys, samples at a fixed rate.
    auto keyTimes = [&](UINT animation, int path)
    {
        // `path` is 0 for rotation, 1 for translation and 2 for scale. Without keys a period of 1
        // s gives 31 samples, from 0 to 30/30; without keys and with a period of 0 the list stays
        // empty and the path is skipped.
        std::vector<float> times;
        if (keyed && ticks > 0)
        {
            const UINT count = path == 0   ? keyed->GetNumRotationKeys(animation)
                               : path == 1 ? keyed->GetNumTranslationKeys(animation)
                                           : keyed->GetNumScaleKeys(animation);
            for (UINT k = 0; k < count; ++k)
            {
                float time = 0;
                if (path == 0)
                {
                    D3DXKEY_QUATERNION key;
                    keyed->GetRotationKey(animation, k, &key);
                    time = key.Time;
                }
                else
                {
                    D3DXKEY_VECTOR3 key;
                    (path == 1 ? keyed->GetTranslationKey(animation, k, &key)
                               : keyed->GetScaleKey(animation, k, &key));
                    time = key.Time;
                }
                // Key times are in ticks: at 4800 ticks per second a key at 2400 lies at 0.5 s.
                times.push_back(static_cast<float>(time / ticks));
            }
        }
        else if (period > 0)
            for (int k = 0; k <= static_cast<int>(period * kSamplesPerSecond); ++k)
                times.push_back(static_cast<float>(k / kSamplesPerSecond));
        std::sort(times.begin(), times.end());
        // glTF wants strictly increasing times. The comparison is made on the rounded floats, so
        // keys that fall together only after the conversion are merged too.
        times.erase(std::unique(times.begin(), times.end()), times.end());
        times.erase(std::remove_if(times.begin(), times.end(), [](float t) { return !(t >= 0); }),
                    times.end());
        // With the last key at 2 s and a period of 2.5 s, a time of 2.5 is added; otherwise the
        // loop would restart half a second early. A path without keys stays empty.
        if (!times.empty() && period > 0 && times.back() < static_cast<float>(period))
            times.push_back(static_cast<float>(period));
        return times;
    };

    std::vector<std::string> samplers, channels;
    for (UINT animation = 0; animation < set->GetNumAnimations(); ++animation)
    {
        LPCSTR frameName = nullptr;
        if (FAILED(set->GetAnimationNameByIndex(animation, &frameName)) || !frameName)
            continue;
        // Animations of frames this model does not have are skipped.
        const auto node = nodeOf.find(frameName);
        if (node == nodeOf.end())
            continue;
        for (int path = 0; path < 3; ++path)
        {
            const std::vector<float> times = keyTimes(animation, path);
            if (times.empty())
                continue;
            std::vector<float> values;
            for (float time : times)
            {
                D3DXVECTOR3 scale, translation;
                D3DXQUATERNION rotation;
                // The period itself is where the loop starts again.
                const double at = time >= period && period > 0 ? std::nextafter(period, 0.0) : time;
                // The file keeps the full period as the key's time, but the pose is taken just
                // before it; at the period itself the set would already return the start of the
                // loop. All three parts come back, and only the one for this path is kept.
                set->GetSRT(at, animation, &scale, &rotation, &translation);
                if (path == 0)
                {
                    const D3DXQUATERNION mirrored = MirrorRotation(rotation);
                    values.insert(values.end(), {mirrored.x, mirrored.y, mirrored.z, mirrored.w});
                }
                else if (path == 1)
                    values.insert(values.end(), {translation.x, translation.y, -translation.z});
                else
                    values.insert(values.end(), {scale.x, scale.y, scale.z});
            }
            const int input = gltf.Floats(times, 1, "SCALAR", true, 0);
            // A rotation has four components per key, translation and scale three, in step with
            // what was put into `values`.
            const int output = gltf.Floats(values, path == 0 ? 4 : 3, path == 0 ? "VEC4" : "VEC3", false, 0);
            static const char* const kPaths[] = {"rotation", "translation", "scale"};
            // Names the sampler that is pushed next, so its index has to be read before that push.
            channels.push_back("{\"sampler\":" + std::to_string(samplers.size()) + ",\"target\":{\"node\":" +
                               std::to_string(node->second) + ",\"path\":\"" + kPaths[path] + "\"}}");
            samplers.push_back("{\"input\":" + std::to_string(input) +
                               ",\"output\":" + std::to_string(output) + ",\"interpolation\":\"LINEAR\"}");
        }
    }
    // Nothing is added when no frame was matched, as glTF does not allow an animation without
    // channels.
    if (!channels.empty())
        gltf.animations.push_back("{\"name\":" + GltfQuoted(name + " " + set->GetName()) + ",\"samplers\":[" +
                                  GltfJoin(samplers) + "],\"channels\":[" + GltfJoin(channels) + "]}");
}

void WorldWriter::AddLights()
{
    for (DWORD i = 0; i < scene.GetLightCount(); ++i)
    {
        const D3DLIGHT9& light = scene.GetLight(i);
        // glTF colours range from 0 to 1, while D3D lights may go beyond at both ends, so brighter
        // or negative values are cut off.
        const float colour[3] = {std::clamp(light.Diffuse.r, 0.0f, 1.0f),
                                 std::clamp(light.Diffuse.g, 0.0f, 1.0f),
                                 std::clamp(light.Diffuse.b, 0.0f, 1.0f)};
        std::string text = "{\"name\":" + GltfQuoted("Light_" + std::to_string(i)) +
                           ",\"color\":" + GltfNumbers(colour, 3) + ",\"intensity\":1";
        if (light.Type == D3DLIGHT_DIRECTIONAL)
            text += ",\"type\":\"directional\"";
        else if (light.Type == D3DLIGHT_POINT)
            text += ",\"type\":\"point\"";
        else
        {
            // Theta and Phi are the full angles of the inner and outer cones.
            const float outer = std::clamp(light.Phi / 2, 0.001f, kPi / 2);
            // glTF requires the inner angle to be smaller than the outer. With Theta and Phi both
            // 1.0 the outer angle is 0.5 and the inner 0.4995.
            const float inner = std::clamp(light.Theta / 2, 0.0f, outer * 0.999f);
            text += ",\"type\":\"spot\",\"spot\":{\"innerConeAngle\":" + GltfNumber(inner) +
                    ",\"outerConeAngle\":" + GltfNumber(outer) + "}";
        }
        // Without a range glTF lets a light reach without limit, so a zero or infinite range is
        // simply left out; directional lights have none.
        if (light.Type != D3DLIGHT_DIRECTIONAL && light.Range > 0 && std::isfinite(light.Range))
            text += ",\"range\":" + GltfNumber(light.Range);
        const int index = GltfDocument::Add(gltf.lights, text + "}");

        std::string node = "{\"name\":" + GltfQuoted("Light_" + std::to_string(i));
        if (light.Type != D3DLIGHT_POINT)
        {
            // The direction is mirrored before the rotation is worked out, so the quaternion
            // already belongs to glTF's space and must not go through MirrorRotation as well.
            D3DXVECTOR3 direction(light.Direction.x, light.Direction.y, -light.Direction.z);
            // A zero direction cannot be normalised; such a light keeps the default and shines
            // along -Z.
            if (D3DXVec3Length(&direction) > 1e-6f)
            {
                D3DXVec3Normalize(&direction, &direction);
                const D3DXQUATERNION q = RotationOntoDirection(direction);
                const float r[4] = {q.x, q.y, q.z, q.w};
                node += ",\"rotation\":" + GltfNumbers(r, 4);
            }
        }
        if (light.Type != D3DLIGHT_DIRECTIONAL)
        {
            const float t[3] = {light.Position.x, light.Position.y, -light.Position.z};
            node += ",\"translation\":" + GltfNumbers(t, 3);
        }
        node += ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" + std::to_string(index) + "}}}";
        gltf.sceneNodes.push_back(GltfDocument::Add(gltf.nodes, node));
    }
    // The extension is declared once, and only if a light uses it.
    if (!gltf.lights.empty())
        gltf.extensionsUsed.emplace_back("KHR_lights_punctual");
}

void WorldWriter::AddSkyBox()
{
    MeshBuilder& sky = scene.GetSkyBox();
    RefPtr<ID3DXMesh> mesh = PlainMesh(sky);
    // The faces draw through the sky's own table: a material and a texture, found by its object
    // among the scene's.
    auto material = [this, &sky](DWORD id)
    {
        int textureIndex = -1;
        const MeshAttribute* entry = id < sky.GetAttributeCount() ? &sky.GetAttributeTable()[id] : nullptr;
        // The sky's table holds texture objects and no indices, so the scene's textures are
        // searched for the same object; the last match counts. Without an entry or a texture the
        // loop does not run and the index stays -1.
        for (DWORD t = 0; entry && entry->texture && t < scene.GetTextureCount(); ++t)
            if (scene.GetTextureEntry(t)->texture.Get() == entry->texture)
                textureIndex = static_cast<int>(t);
        const std::string name = "sky_" + std::to_string(id);
        const auto key = std::make_pair(textureIndex, name);
        if (const auto found = skyMaterials.find(key); found != skyMaterials.end())
            return found->second;
        // An id outside the sky's table has no entry and gets the scene's default material.
        return skyMaterials[key] = MaterialOf(textureIndex, entry ? &entry->material : nullptr, name);
    };
    const int gltfMesh = Mesh(&sky, mesh.Get(), "SkyBox", material, nullptr);
    if (gltfMesh >= 0)
        gltf.sceneNodes.push_back(
            GltfDocument::Add(gltf.nodes, "{\"name\":\"SkyBox\",\"mesh\":" + std::to_string(gltfMesh) + "}"));
}

// Notes what the scene already failed to load, adds the objects in scene order, then lights and
// sky, and writes the file last. A tree that fails ends the export before the file is written,
// with the path put in front of the reason.
bool WorldWriter::Write(const WorldExportOptions& options, const std::string& path, std::string* error)
{
    for (const std::string& skipped : scene.GetSkippedMeshFiles())
        NoteMissing(skipped);
    for (const std::string& name : scene.GetMissingTextures())
        NoteMissing(scene.GetDataPath() + name + ": missing or unreadable");
    const auto& objects = scene.GetObjects();
    int statics = 0, trees = 0;
    std::string reason;
    for (const auto& object : objects)
    {
        // The order of the tests matters: a tree is a model too, so it has to be recognised before
        // the general case. An object without builder and model fails the cast and is passed over.
        if (object->builder)
            AddStatic(*object, statics++);
        else if (auto* tree = dynamic_cast<TreeModel*>(object->model))
        {
            if (!AddTree(*object, *tree, trees++, &reason))
            {
                *error = path + ": " + reason;
                return false;
            }
        }
        else if (object->model)
            AddModel(*object);
    }
    AddLights();
    if (options.skyBox)
        AddSkyBox();
    if (!gltf.Write(path, &reason))
    {
        *error = path + ": " + reason;
        return false;
    }
    return true;
}
} // namespace

// Uses a new writer for each call, so no document or cache carries over from one export to the
// next.
bool WriteWorldGltf(WorldScene& scene, const std::string& path, const WorldExportOptions& options,
                    WorldExportMissing* missing, std::string* error)
{
    return WorldWriter(scene, missing).Write(options, path, error);
}

// Loads `worldPath` as a world or, failing that, as a single mesh file, and exports the result. No
// window or existing device is asked of the caller.
bool ExportWorldFile(const std::string& worldPath, const std::string& path, const WorldExportOptions& options,
                     WorldExportMissing* missing, std::string* error)
{
    // Declared before the scene, so it is destroyed after it and outlives what the scene built on
    // it.
    ExportDevice device;
    if (const HRESULT result = device.Create(); FAILED(result))
    {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        *error = std::string("no device to build on (") + code + ")";
        return false;
    }
    WorldScene scene;
    scene.SetDevice(device.Get());
    scene.SetTextureFormat(D3DFMT_A8R8G8B8);
    // Mesh files that are missing do not stop the loading; WorldWriter::Write passes their names
    // on to the caller's list.
    scene.SetSkipMissingMeshFiles(true);
    if (!scene.LoadWorldFile(worldPath.c_str(), WorldScene::kLightCapacity, 0))
    {
        // Copied, not referenced, because the second attempt to load can replace the scene's
        // problem while both are still needed for the message.
        const WorldScene::LoadProblem world = scene.GetLoadProblem();
        if (!scene.LoadMeshFile(worldPath.c_str()))
        {
            // The message follows the format the file was recognised as: the world's reason if it
            // was a world or both texts agree, the mesh's reason if it was a mesh file, and both
            // reasons if it was neither.
            const WorldScene::LoadProblem& mesh = scene.GetLoadProblem();
            *error = worldPath + ": " +
                     (world.recognised || world.text == mesh.text ? world.text
                      : mesh.recognised                           ? mesh.text
                                        : world.text + "; as a mesh file: " + mesh.text);
            scene.Release();
            return false;
        }
    }
    // The writer reads meshes and textures straight from the scene, so the scene is released only
    // after the file is written.
    const bool written = WriteWorldGltf(scene, path, options, missing, error);
    scene.Release();
    return written;
}
