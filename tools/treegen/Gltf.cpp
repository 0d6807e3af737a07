/*
 * Turns a grown tree into a single binary glTF file held in memory, then hands the bytes over to
 * replace the target file. The frame walk comes first, because skins and animation channels refer
 * to frames by the node numbers it assigns and the bind matrices need its rest poses. Each branch
 * with faces is then staged again and its arrays are appended to one shared binary block, while
 * small JSON fragments collect in lists. Those fragments point at one another by list position, so
 * order of insertion matters throughout. The sway is sampled next, and finally the fragments are
 * joined, padded and wrapped in the container's chunks.
 */
#include "Gltf.h"

#include "mesh/MeshBuilder.h"
#include "model/ModelFrame.h"
#include "platform/core/FileReplacement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The tree lives in a left-handed world of row vectors; glTF is right-handed with column vectors.
// Mirroring Z converts one into the other: points (x, y, z) → (x, y, −z), a matrix M → S·Mᵀ·S with
// S = diag(1, 1, −1, 1), which in memory order is M's floats with six of them negated, a
// rotation (x, y, z, w) → (−x, −y, z, w), and each triangle's winding reversed.
namespace
{
// Twenty keys leave 19 gaps, and 19 × 31.578947 is 600 ticks, or 10 seconds at 60 ticks a second.
// These three constants have to agree with how the sway set was keyed, or the samples fall between
// its real keys.
constexpr float kKeySpacing = 31.578947f; // ticks between the sway's rotation keys
constexpr float kTicksPerSecond = 60.0f;
constexpr int kRotationKeys = 20;

// An element changes sign when exactly one of its row and column is the Z one. Index 10, the Z-Z
// element, would be negated twice and so is left out of the list.
void Mirror(const D3DXMATRIX& m, float out[16])
{
    std::memcpy(out, &m, 16 * sizeof(float));
    for (int index : {2, 6, 8, 9, 11, 14})
        out[index] = -out[index];
}

// Takes its argument by value so it can normalize a copy; glTF requires unit quaternions. A
// quarter turn about X, (0.707, 0, 0, 0.707), becomes (−0.707, 0, 0, 0.707), while a turn about Z
// is unchanged.
D3DXQUATERNION MirrorRotation(D3DXQUATERNION q)
{
    D3DXQuaternionNormalize(&q, &q);
    return D3DXQUATERNION(-q.x, -q.y, q.z, q.w);
}

// Nine significant digits are enough for any float to read back as the same value, so printed
// bounds match the binary data. Negative zero compares equal to 0 and is printed as plain 0.
// Values must be finite, since JSON has no notation for infinity or NaN.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value == 0 ? 0.0 : value);
    return text;
}

std::string Numbers(const float* values, int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
    {
        if (i)
            text += ',';
        text += Number(values[i]);
    }
    return text + "]";
}

// A JSON string; names here are frame names and texture file names.
std::string Quoted(const std::string& text)
{
    // The bytes are read as unsigned so that those from 0x80 up do not look like control
    // characters; they pass through as they are.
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

// A relative URI for a texture file name: Windows separators become slashes, and every byte
// outside the unreserved set and '/' is percent-encoded.
std::string TextureUri(const std::string& name)
{
    // For example, "bark\oak 1.dds" becomes "bark/oak%201.dds". The backslash is replaced before
    // the test, so it is kept as a separator instead of being encoded.
    std::string uri;
    for (unsigned char c : name)
    {
        if (c == '\\')
            c = '/';
        if (std::isalnum(c) || std::strchr("-._~/", c))
            uri += static_cast<char>(c);
        else
        {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

// Puts commas between items only, so an empty list gives empty text and the caller supplies the
// brackets.
std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + items[i];
    return text;
}

// Collects the binary block and the JSON entries that describe it. Data is only ever appended, so
// an index or byte offset handed out earlier stays valid while later arrays are added.
class GltfBuilder
{
public:
    // A buffer view of `data`, aligned to 4 bytes; its index.
    int View(const void* data, std::size_t size, int target)
    {
        // Padding goes in before the offset is taken and is not counted in any view's length.
        // After 18 bytes of indices, the next view starts at 20 and the first still reports 18.
        while (binary.size() % 4)
            binary.push_back(0);
        const std::size_t offset = binary.size();
        binary.insert(binary.end(), static_cast<const unsigned char*>(data),
                      static_cast<const unsigned char*>(data) + size);
        std::string view = "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                           ",\"byteLength\":" + std::to_string(size);
        // A target of 0 leaves the property out, as is done for animation data and inverse bind
        // matrices, which are neither vertex nor index data.
        if (target)
            view += ",\"target\":" + std::to_string(target);
        views.push_back(view + "}");
        return static_cast<int>(views.size()) - 1;
    }

    // No byte offset is written, so an accessor starts at the beginning of its view and each array
    // needs a view of its own. `extra` is pasted in before the closing brace and must begin with a
    // comma when it is not empty.
    int Accessor(int view, int componentType, std::size_t count, const char* type,
                 const std::string& extra = "")
    {
        accessors.push_back("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" +
                            std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                            ",\"type\":\"" + type + "\"" + extra + "}");
        return static_cast<int>(accessors.size()) - 1;
    }

    // Float data of `components` per element, with its bounds when asked.
    int Floats(const std::vector<float>& data, int components, const char* type, bool bounds, int target)
    {
        const std::size_t count = data.size() / components;
        std::string extra;
        if (bounds)
        {
            // The bounds start from the first element, so `data` must hold at least one whole
            // element when they are requested. After that, i % components picks the component:
            // with three per element, value 7 updates Y.
            std::vector<float> low(data.begin(), data.begin() + components), high = low;
            for (std::size_t i = 0; i < data.size(); ++i)
            {
                low[i % components] = std::fmin(low[i % components], data[i]);
                high[i % components] = std::fmax(high[i % components], data[i]);
            }
            extra = ",\"min\":" + Numbers(low.data(), components) +
                    ",\"max\":" + Numbers(high.data(), components);
        }
        // View runs first, as an argument, and its index goes straight into the accessor. 5126 is
        // glTF's code for 32-bit floats.
        return Accessor(View(data.data(), data.size() * sizeof(float), target), 5126, count, type, extra);
    }

    std::vector<unsigned char> binary;
    std::vector<std::string> views, accessors;
};

// One frame as it will appear in the node list. Translation and rotation stay in the tree's own
// convention too, and are mirrored only when the node text is written.
struct FrameNode
{
    // Borrowed from the tree, which must outlive the list.
    ModelFrame* frame;
    std::vector<int> children;
    D3DXVECTOR3 translation;
    D3DXQUATERNION rotation;
    D3DXMATRIX restGlobal; // in the tree's own convention
};
} // namespace

bool WriteTreeGltf(TreeModel& tree, const char* path, std::string* error)
{
    // Frames in a walk that keeps each parent before its children; the node of frame i is i.
    std::vector<FrameNode> nodes;
    // Skin bones and frames are matched by name alone, so names need to be unique: a later frame
    // with the same name would take over the entry.
    std::map<std::string, int> nodeOf;
    std::vector<int> roots;
    {
        // Frames still to visit, each with its parent's node index, or −1 for a root. An explicit
        // stack keeps a long chain of frames from deepening the call stack.
        std::vector<std::pair<ModelFrame*, int>> stack;
        for (D3DXFRAME* root = tree.GetRootFrame(); root; root = root->pFrameSibling)
            stack.emplace_back(static_cast<ModelFrame*>(root), -1);
        // The stack is popped from the back, so reversing makes the first root come out first.
        std::reverse(stack.begin(), stack.end());
        while (!stack.empty())
        {
            const auto [frame, parent] = stack.back();
            stack.pop_back();
            const int index = static_cast<int>(nodes.size());
            FrameNode node{frame, {}, {}, {}, {}};
            const D3DXMATRIX& local = frame->TransformationMatrix;
            node.translation = D3DXVECTOR3(local._41, local._42, local._43);
            D3DXQuaternionRotationMatrix(&node.rotation, &local);
            D3DXQuaternionNormalize(&node.rotation, &node.rotation);
            // The rest pose as the file states it: rotation then translation, without the skew a
            // branch basis may carry.
            D3DXMATRIX rotation, translation;
            D3DXMatrixRotationQuaternion(&rotation, &node.rotation);
            D3DXMatrixTranslation(&translation, node.translation.x, node.translation.y, node.translation.z);
            node.restGlobal = rotation * translation;
            if (parent >= 0)
            {
                // With row vectors the local matrix stands on the left and the parent's on the
                // right. The parent's global is already complete because a parent is popped before
                // its children are pushed.
                node.restGlobal = node.restGlobal * nodes[parent].restGlobal;
                nodes[parent].children.push_back(index);
            }
            else
                roots.push_back(index);
            nodes.push_back(node);
            nodeOf[frame->Name] = index;
            std::vector<std::pair<ModelFrame*, int>> children;
            for (D3DXFRAME* child = frame->pFrameFirstChild; child; child = child->pFrameSibling)
                children.emplace_back(static_cast<ModelFrame*>(child), index);
            // Pushed in reverse so that siblings are popped in list order. For a frame A with
            // children B and C, the nodes come out as A, B, B's descendants, then C.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }

    GltfBuilder gltf;
    std::vector<std::string> meshes, skins, extraNodes;
    const bool textured = !tree.barkTextureName.empty();
    std::vector<SkeletonNode*> branchStarts;
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      // A branch start without a frame is passed over and gets no mesh of its own.
                      if (node->type == BranchStart && node->hasFrame)
                          branchStarts.push_back(node);
                  });
    for (SkeletonNode* branchStart : branchStarts)
    {
        // A fresh builder for each branch keeps its vertex and face counts separate from those of
        // other branches.
        MeshBuilder builder;
        builder.SetVertexFormat(kTreeVertexFormat, 2);
        RefPtr<ID3DXSkinInfo> skin;
        // The geometry is staged before the skin, which is built with the same builder. A failure
        // in either leaves before the target path has been touched.
        if (FAILED(tree.AddBranchGeometry(branchStart, &builder)) ||
            FAILED(tree.BuildBranchSkin(branchStart, &builder, skin.Receive())))
        {
            *error = "branch " + std::to_string(branchStart->id) + " cannot be staged";
            return false;
        }
        const DWORD vertexCount = builder.GetVertexCount(), faceCount = builder.GetFaceCount();
        // Skipping here, before anything is appended, leaves no trace of the branch in the file.
        // It also guarantees that the position bounds below have data to start from.
        if (faceCount == 0)
            continue;
        const auto* vertices = reinterpret_cast<const TreeVertex*>(builder.GetVertexArray());
        // Four joint slots and four weights per vertex, all zero at first. Only the first slot is
        // filled in, so the other three have no effect. The count is widened before multiplying so
        // the product is computed as size_t.
        std::vector<float> positions, normals, uvs, weights(std::size_t{vertexCount} * 4, 0.0f);
        std::vector<std::uint16_t> joints(std::size_t{vertexCount} * 4, 0);
        for (DWORD i = 0; i < vertexCount; ++i)
        {
            const TreeVertex& v = vertices[i];
            // A ring of radius 0 has no outward direction; it faces along the branch.
            // The tip's normal is the branch direction in branch space, which need not be unit.
            D3DXVECTOR3 normal = D3DXVec3Length(&v.normal) > 0.5f ? v.normal : D3DXVECTOR3(0, 0, 1);
            D3DXVec3Normalize(&normal, &normal);
            // Positions and normals stay in branch space, apart from the mirrored Z; the inverse
            // bind matrices account for the branch's place in the tree.
            positions.insert(positions.end(), {v.position.x, v.position.y, -v.position.z});
            normals.insert(normals.end(), {normal.x, normal.y, -normal.z});
            // Direct3D and glTF both put the texture origin at the top left, so V is not flipped.
            uvs.insert(uvs.end(), {v.u, v.v});
            weights[4 * i] = 1.0f;
        }
        // This list and `inverseBinds` are filled in bone order, so bone number, joint number and
        // matrix position are the same. The vertex joint values below are positions in this list,
        // not node indices.
        std::vector<std::string> jointNodes;
        std::vector<float> inverseBinds;
        D3DXMATRIX branchBasis;
        GetNodeBasis(&branchBasis, branchStart);
        for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
        {
            // Every bone must carry the name of a walked frame; `at` throws on a name that is not
            // there.
            const int node = nodeOf.at(skin->GetBoneName(bone));
            jointNodes.push_back(std::to_string(node));
            DWORD count = skin->GetNumBoneInfluences(bone);
            std::vector<DWORD> influenced(count);
            std::vector<float> influence(count);
            if (count)
                skin->GetBoneInfluence(bone, influenced.data(), influence.data());
            // Binding is rigid: the vertex follows this bone at full weight whatever influence the
            // skin gives. If two bones list the same vertex, the later one is kept.
            for (DWORD vertex : influenced)
                joints[4 * vertex] = static_cast<std::uint16_t>(bone);
            // Branch space into the joint's rest space, so the file's rest pose is the tree's.
            D3DXMATRIX restInverse, bind;
            D3DXMatrixInverse(&restInverse, nullptr, &nodes[node].restGlobal);
            // At rest a joint applies its rest global after this matrix, which cancels the inverse
            // and leaves the branch basis. That puts the vertices where the tree has them even
            // when a frame's skew was dropped from its node.
            bind = branchBasis * restInverse;
            // glTF requires the last row of an inverse bind matrix, here the fourth column, to be
            // exactly 0, 0, 0, 1. The inversion can leave small rounding errors there.
            bind._14 = bind._24 = bind._34 = 0.0f;
            bind._44 = 1.0f;
            float mirrored[16];
            Mirror(bind, mirrored);
            inverseBinds.insert(inverseBinds.end(), mirrored, mirrored + 16);
        }

        const auto* staged = reinterpret_cast<const std::uint16_t*>(builder.GetIndexArray());
        int indexAccessor;
        // With at most 65535 vertices the highest index is 65534, which stays clear of 65535, the
        // value glTF reserves in 16-bit indices.
        if (vertexCount <= 0xFFFF)
        {
            std::vector<std::uint16_t> indices(staged, staged + 3 * faceCount);
            // Swapping the last two corners turns (0, 1, 2) into (0, 2, 1), so that faces still
            // point outward after the mirroring.
            for (DWORD f = 0; f < faceCount; ++f)
                std::swap(indices[3 * f + 1], indices[3 * f + 2]);
            indexAccessor = gltf.Accessor(gltf.View(indices.data(), indices.size() * 2, 34963), 5123,
                                          indices.size(), "SCALAR");
        }
        else
        {
            std::vector<std::uint32_t> indices(staged, staged + 3 * faceCount);
            for (DWORD f = 0; f < faceCount; ++f)
                std::swap(indices[3 * f + 1], indices[3 * f + 2]);
            indexAccessor = gltf.Accessor(gltf.View(indices.data(), indices.size() * 4, 34963), 5125,
                                          indices.size(), "SCALAR");
        }
        // glTF demands bounds on positions but not on the other vertex attributes, so only this
        // call asks for them.
        const int position = gltf.Floats(positions, 3, "VEC3", true, 34962);
        const int normal = gltf.Floats(normals, 3, "VEC3", false, 34962);
        const int uv = gltf.Floats(uvs, 2, "VEC2", false, 34962);
        const int joint =
            gltf.Accessor(gltf.View(joints.data(), joints.size() * 2, 34962), 5123, vertexCount, "VEC4");
        const int weight = gltf.Floats(weights, 4, "VEC4", false, 34962);
        const int binds = gltf.Floats(inverseBinds, 16, "MAT4", false, 0);

        // Material 0 is the single bark material, written near the end and shared by all the
        // meshes.
        meshes.push_back("{\"name\":" + Quoted("Mesh_" + std::to_string(branchStart->id)) +
                         ",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                         ",\"NORMAL\":" + std::to_string(normal) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
                         ",\"JOINTS_0\":" + std::to_string(joint) +
                         ",\"WEIGHTS_0\":" + std::to_string(weight) +
                         "},\"indices\":" + std::to_string(indexAccessor) + ",\"material\":0}]}");
        skins.push_back("{\"inverseBindMatrices\":" + std::to_string(binds) + ",\"joints\":[" +
                        Join(jointNodes) + "]}");
        // The node has no transform because glTF places a skinned mesh by its joints and ignores
        // the node's own. Its indices are size − 1, so the mesh and skin must already have been
        // pushed.
        extraNodes.push_back("{\"name\":" + Quoted("Mesh_" + std::to_string(branchStart->id)) +
                             ",\"mesh\":" + std::to_string(meshes.size() - 1) +
                             ",\"skin\":" + std::to_string(skins.size() - 1) + "}");
    }

    // The sway set, sampled at its own key times: every frame's rotation keys and its two
    // translation keys.
    std::string animation;
    RefPtr<ID3DXAnimationController> controller =
        RefPtr<ID3DXAnimationController>::Adopt(tree.GetController());
    RefPtr<ID3DXAnimationSet> set;
    // Without a controller or a set of this name, `animation` stays empty and the file has no
    // animation section.
    if (controller && SUCCEEDED(controller->GetAnimationSetByName("SwaySet", set.Receive())))
    {
        std::vector<float> times(kRotationKeys);
        // Key 1 falls at 31.578947 / 60, about 0.526 seconds, and key 19 at 10 seconds.
        for (int i = 0; i < kRotationKeys; ++i)
            times[i] = static_cast<float>(i) * kKeySpacing / kTicksPerSecond;
        const float period = static_cast<float>(set->GetPeriod());
        // Both time arrays are written once and shared by the samplers of every animated frame.
        // glTF requires bounds on sampler inputs.
        const int rotationTimes = gltf.Floats(times, 1, "SCALAR", true, 0);
        const int translationTimes = gltf.Floats({0.0f, period}, 1, "SCALAR", true, 0);
        std::vector<std::string> samplers, channels;
        for (std::size_t n = 0; n < nodes.size(); ++n)
        {
            UINT index = 0;
            // A frame the set does not animate gets no channels and keeps its rest pose from the
            // node.
            if (FAILED(set->GetAnimationIndexByName(nodes[n].frame->Name, &index)))
                continue;
            std::vector<float> rotations, translations;
            for (float time : times)
            {
                D3DXVECTOR3 scale, translation;
                D3DXQUATERNION rotation;
                // The sampled scale is dropped; only rotation and translation are exported.
                set->GetSRT(time, index, &scale, &rotation, &translation);
                const D3DXQUATERNION mirrored = MirrorRotation(rotation);
                rotations.insert(rotations.end(), {mirrored.x, mirrored.y, mirrored.z, mirrored.w});
            }
            for (float time : {0.0f, period})
            {
                D3DXVECTOR3 scale, translation;
                D3DXQUATERNION rotation;
                set->GetSRT(time, index, &scale, &rotation, &translation);
                translations.insert(translations.end(), {translation.x, translation.y, -translation.z});
            }
            const int rotationOutput = gltf.Floats(rotations, 4, "VEC4", false, 0);
            const int translationOutput = gltf.Floats(translations, 3, "VEC3", false, 0);
            const std::string node = std::to_string(n);
            // The channel is pushed before its sampler, so the list's current size is the index
            // that sampler is about to get. The first animated frame uses samplers 0 and 1, the
            // second 2 and 3.
            channels.push_back("{\"sampler\":" + std::to_string(samplers.size()) +
                               ",\"target\":{\"node\":" + node + ",\"path\":\"rotation\"}}");
            samplers.push_back("{\"input\":" + std::to_string(rotationTimes) + ",\"output\":" +
                               std::to_string(rotationOutput) + ",\"interpolation\":\"LINEAR\"}");
            channels.push_back("{\"sampler\":" + std::to_string(samplers.size()) +
                               ",\"target\":{\"node\":" + node + ",\"path\":\"translation\"}}");
            samplers.push_back("{\"input\":" + std::to_string(translationTimes) + ",\"output\":" +
                               std::to_string(translationOutput) + ",\"interpolation\":\"LINEAR\"}");
        }
        if (!channels.empty())
            animation = "{\"name\":\"SwaySet\",\"samplers\":[" + Join(samplers) + "],\"channels\":[" +
                        Join(channels) + "]}";
    }

    std::vector<std::string> nodeTexts;
    for (const FrameNode& node : nodes)
    {
        const D3DXQUATERNION rotation = MirrorRotation(node.rotation);
        const float r[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
        const float t[3] = {node.translation.x, node.translation.y, -node.translation.z};
        std::string text = "{\"name\":" + Quoted(node.frame->Name) + ",\"rotation\":" + Numbers(r, 4) +
                           ",\"translation\":" + Numbers(t, 3);
        // glTF does not allow an empty children array, so a leaf frame omits the property.
        if (!node.children.empty())
        {
            std::vector<std::string> children;
            for (int child : node.children)
                children.push_back(std::to_string(child));
            text += ",\"children\":[" + Join(children) + "]";
        }
        nodeTexts.push_back(text + "}");
    }
    std::vector<std::string> sceneNodes;
    sceneNodes.reserve(roots.size() + extraNodes.size());
    for (int root : roots)
        sceneNodes.push_back(std::to_string(root));
    // Mesh nodes go after all the frames, so node i is still frame i for the joints and channels
    // already written. With 5 frames the first mesh node is 5. They are listed in the scene
    // directly, outside the frame hierarchy.
    for (const std::string& extraNode : extraNodes)
    {
        sceneNodes.push_back(std::to_string(nodeTexts.size()));
        nodeTexts.push_back(extraNode);
    }

    const D3DCOLORVALUE& diffuse = tree.barkMaterial.Diffuse;
    const float baseColour[4] = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    // No metal and full roughness give a matte surface coloured by the bark's diffuse value. When
    // there is a texture, glTF multiplies it by that colour.
    std::string material =
        "{\"name\":\"bark\",\"pbrMetallicRoughness\":{\"baseColorFactor\":" + Numbers(baseColour, 4) +
        ",\"metallicFactor\":0,\"roughnessFactor\":1";
    if (textured)
        material += ",\"baseColorTexture\":{\"index\":0}";
    material += "}}";

    // This has to come before the JSON is assembled, because the buffer's byteLength is read from
    // this size and the chunk length must be a multiple of 4.
    while (gltf.binary.size() % 4)
        gltf.binary.push_back(0);
    std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Verdaloom treegen\"},\"scene\":0,"
                       "\"scenes\":[{\"nodes\":[" +
                       Join(sceneNodes) + "]}],\"nodes\":[" + Join(nodeTexts) + "]";
    // Empty top-level arrays are not valid glTF, so this section and the later optional ones are
    // left out when they have nothing to hold.
    if (!meshes.empty())
        json += ",\"meshes\":[" + Join(meshes) + "],\"skins\":[" + Join(skins) + "]";
    json += ",\"materials\":[" + material + "]";
    if (textured)
        json += ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":" +
                Quoted(TextureUri(tree.barkTextureName)) + "}]";
    if (!animation.empty())
        json += ",\"animations\":[" + animation + "]";
    if (!gltf.views.empty())
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(gltf.binary.size()) +
                "}],\"bufferViews\":[" + Join(gltf.views) + "],\"accessors\":[" + Join(gltf.accessors) + "]";
    json += "}";
    // The JSON chunk is padded with spaces, which a parser ignores. It is done once the text is
    // complete and before its size goes into the headers.
    while (json.size() % 4)
        json += ' ';

    // Writes the low byte first whatever the host's byte order, as the container format requires.
    auto word = [](std::vector<unsigned char>& out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    std::vector<unsigned char> file;
    const bool hasBinary = !gltf.binary.empty();
    // The 12-byte header: the "glTF" magic, container version 2 and the total length. With 1000
    // bytes of JSON and 2000 of binary, the length is 12 + 8 + 1000 + 8 + 2000 = 3028.
    word(file, 0x46546C67);
    word(file, 2);
    word(file, static_cast<std::uint32_t>(12 + 8 + json.size() + (hasBinary ? 8 + gltf.binary.size() : 0)));
    word(file, static_cast<std::uint32_t>(json.size()));
    // The chunk type, "JSON" in ASCII; this chunk must come first.
    word(file, 0x4E4F534A);
    file.insert(file.end(), json.begin(), json.end());
    // The binary chunk is optional, and when it is missing the total length above leaves out its
    // 8-byte header as well.
    if (hasBinary)
    {
        word(file, static_cast<std::uint32_t>(gltf.binary.size()));
        word(file, 0x004E4942);
        file.insert(file.end(), gltf.binary.begin(), gltf.binary.end());
    }

    return ReplaceFileContents(path, file, error);
}
