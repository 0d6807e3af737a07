/*
 * Turns a built tree into the nodes, skinned meshes, skins and sway animation of a glTF document
 * held in memory. AddTreeToGltf has to run first: it numbers the frames as nodes, stages the
 * branches again, samples the sway and fills TreeGltfParts, from which AddTreeLeavesToGltf takes
 * the frame nodes and bind corrections for the leaves. Geometry, rotations and matrices are
 * mirrored in z on the way out, because glTF is right-handed. Neither function touches the scene's
 * node list; the caller hangs up the roots and the skinned nodes it gets back.
 */
#include "TreeGltf.h"

#include "GltfMesh.h"
#include "mesh/MeshBuilder.h"
#include "model/ModelFrame.h"
#include "scene/WorldScene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

namespace
{
// Key i lies at i * 31.578947 / 60 seconds, so key 1 is at about 0.526 s and the last, key 19, at
// 10 s.
constexpr float kKeySpacing = 31.578947f; // ticks between the sway's rotation keys
constexpr float kTicksPerSecond = 60.0f;
constexpr int kRotationKeys = 20;

// One frame during the export, with its rest pose held twice. restGlobal accumulates only the
// rotation and translation the file can state, while global accumulates the full matrices; the two
// differ where a frame's basis is skewed or scaled.
struct FrameNode
{
    ModelFrame* frame;
    int node;
    D3DXVECTOR3 translation;
    D3DXQUATERNION rotation;
    D3DXMATRIX restGlobal; // in the tree's own convention
    D3DXMATRIX global;     // the frame's own matrices accumulated
    // These are glTF node numbers, ready to print, and not indices into the list of frames.
    std::vector<int> children;
};
} // namespace

// Builds the material as JSON text and leaves adding it to the document to the caller. A negative
// texture index leaves baseColorTexture out, so the material is drawn in its diffuse colour alone.
std::string GltfMaterial(const std::string& name, const D3DMATERIAL9& material, int texture)
{
    const D3DCOLORVALUE& diffuse = material.Diffuse;
    const float baseColour[4] = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    std::string text = "{\"name\":" + GltfQuoted(name) +
                       ",\"pbrMetallicRoughness\":{\"baseColorFactor\":" + GltfNumbers(baseColour, 4) +
                       ",\"metallicFactor\":0,\"roughnessFactor\":1";
    if (texture >= 0)
        text += ",\"baseColorTexture\":{\"index\":" + std::to_string(texture) + "}";
    // The first brace closes pbrMetallicRoughness and the second the material itself.
    // GltfLeafMaterial counts on that last character when it reopens the text.
    return text + "}}";
}

// Works in four steps: frames, branch meshes, sway, and last the mesh nodes. It appends to `parts`
// without clearing it, so each tree needs a fresh one. When a branch fails, the frame nodes and
// the branches before it are already in the document, so a caller that gets false has to give up
// the document too.
bool AddTreeToGltf(GltfDocument& gltf, TreeModel& tree, int material, const std::string& animationName,
                   const std::string& namePrefix, TreeGltfParts* parts, std::string* error)
{
    // Frames in a walk that keeps each parent before its children; their nodes follow in that order.
    const int firstNode = static_cast<int>(gltf.nodes.size());
    // Entry i of this list becomes node firstNode + i: with 5 nodes already in the document, the
    // third frame is node 7. The numbers are handed out before the nodes exist, so nothing else
    // may be added to gltf.nodes until the loop that writes the frames is done.
    std::vector<FrameNode> frames;
    std::map<std::string, int> frameOf;
    {
        std::vector<std::pair<ModelFrame*, int>> stack;
        for (D3DXFRAME* root = tree.GetRootFrame(); root; root = root->pFrameSibling)
            stack.emplace_back(static_cast<ModelFrame*>(root), -1);
        // The stack pops from its end, so the roots are reversed to come out in their sibling
        // order.
        std::reverse(stack.begin(), stack.end());
        while (!stack.empty())
        {
            const auto [frame, parent] = stack.back();
            stack.pop_back();
            const int index = static_cast<int>(frames.size());
            // `global` starts as the frame's local matrix and is multiplied by the parent's below;
            // a root keeps it as it is.
            FrameNode node{frame, firstNode + index, {}, {}, {}, frame->TransformationMatrix, {}};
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
                // Matrices here act on row vectors, so the parent stands on the right. Its entry
                // is already complete, because a frame is pushed onto the stack only after its
                // parent was stored.
                node.restGlobal = node.restGlobal * frames[parent].restGlobal;
                node.global = node.global * frames[parent].global;
                frames[parent].children.push_back(node.node);
            }
            else
                parts->roots.push_back(node.node);
            frames.push_back(node);
            // Bones and sway tracks find their frames by name alone, so names have to be unique
            // within a tree; of two equal ones the later would be kept.
            frameOf[frame->Name] = index;
            parts->frameNodes[frame->Name] = node.node;
            D3DXMATRIX restInverse;
            D3DXMatrixInverse(&restInverse, nullptr, &node.restGlobal);
            // Chosen so that correction * restGlobal = global: a mesh bound to the full matrix
            // comes out unchanged at rest although its node carries only rotation and translation.
            // For a frame without skew or scale this is the identity, up to rounding.
            parts->bindCorrections[frame->Name] = node.global * restInverse;
            std::vector<std::pair<ModelFrame*, int>> children;
            for (D3DXFRAME* child = frame->pFrameFirstChild; child; child = child->pFrameSibling)
                children.emplace_back(static_cast<ModelFrame*>(child), index);
            // Pushed in reverse so that the first child is popped next, which keeps the walk depth
            // first in sibling order.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    for (const FrameNode& node : frames)
    {
        const D3DXQUATERNION rotation = MirrorRotation(node.rotation);
        const float r[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
        // Mirroring in z negates only the z of a translation: (1, 2, 3) is written as (1, 2, -3).
        const float t[3] = {node.translation.x, node.translation.y, -node.translation.z};
        std::string text = "{\"name\":" + GltfQuoted(namePrefix + node.frame->Name) +
                           ",\"rotation\":" + GltfNumbers(r, 4) + ",\"translation\":" + GltfNumbers(t, 3);
        // glTF does not allow an empty children array, so a frame without children omits the
        // field.
        if (!node.children.empty())
        {
            std::vector<std::string> children;
            for (int child : node.children)
                children.push_back(std::to_string(child));
            text += ",\"children\":[" + GltfJoin(children) + "]";
        }
        // Added in the order of `frames`, which is what makes the numbers given out in the walk
        // come true.
        GltfDocument::Add(gltf.nodes, text + "}");
    }

    // Only branch starts that own a frame get a mesh. They are collected first, so the staging
    // below runs outside the skeleton visit.
    std::vector<SkeletonNode*> branchStarts;
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      if (node->type == BranchStart && node->hasFrame)
                          branchStarts.push_back(node);
                  });
    // The skinned mesh nodes follow the frames once all of a tree's frames are numbered.
    std::vector<std::string> meshNodes;
    for (SkeletonNode* branchStart : branchStarts)
    {
        MeshBuilder builder;
        // The format has to be that of TreeVertex, since the vertex array is read through that
        // type below.
        builder.SetVertexFormat(kTreeVertexFormat, 2);
        RefPtr<ID3DXSkinInfo> skin;
        // The geometry has to be in the builder before the skin is built, because BuildBranchSkin
        // works on the same builder.
        if (FAILED(tree.AddBranchGeometry(branchStart, &builder)) ||
            FAILED(tree.BuildBranchSkin(branchStart, &builder, skin.Receive())))
        {
            *error = "branch " + std::to_string(branchStart->id) + " cannot be staged";
            return false;
        }
        const DWORD vertexCount = builder.GetVertexCount(), faceCount = builder.GetFaceCount();
        // A branch without faces is no error; it just gets no mesh, skin or node.
        if (faceCount == 0)
            continue;
        const auto* vertices = reinterpret_cast<const TreeVertex*>(builder.GetVertexArray());
        // glTF takes joints and weights in groups of four per vertex. Each vertex here follows a
        // single joint, so slot 0 gets the full weight and the other three stay at zero.
        std::vector<float> positions, normals, uvs, weights(std::size_t{vertexCount} * 4, 0.0f);
        std::vector<std::uint16_t> joints(std::size_t{vertexCount} * 4, 0);
        positions.reserve(std::size_t{vertexCount} * 3);
        normals.reserve(std::size_t{vertexCount} * 3);
        uvs.reserve(std::size_t{vertexCount} * 2);
        for (DWORD i = 0; i < vertexCount; ++i)
        {
            const TreeVertex& v = vertices[i];
            // A ring of radius 0 has no outward direction; it faces along the branch.
            // The tip's normal is the branch direction in branch space, which need not be unit.
            D3DXVECTOR3 normal = D3DXVec3Length(&v.normal) > 0.5f ? v.normal : D3DXVECTOR3(0, 0, 1);
            D3DXVec3Normalize(&normal, &normal);
            positions.insert(positions.end(), {v.position.x, v.position.y, -v.position.z});
            normals.insert(normals.end(), {normal.x, normal.y, -normal.z});
            uvs.insert(uvs.end(), {v.u, v.v});
            weights[4 * i] = 1.0f;
        }
        std::vector<std::string> jointNodes;
        std::vector<float> inverseBinds;
        D3DXMATRIX branchBasis;
        GetNodeBasis(&branchBasis, branchStart);
        for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
        {
            // The lookup throws on an unknown name, so each bone has to be named after a frame of
            // this tree.
            const FrameNode& joint = frames[frameOf.at(skin->GetBoneName(bone))];
            jointNodes.push_back(std::to_string(joint.node));
            DWORD count = skin->GetNumBoneInfluences(bone);
            std::vector<DWORD> influenced(count);
            std::vector<float> influence(count);
            if (count)
                skin->GetBoneInfluence(bone, influenced.data(), influence.data());
            // Only the bone's number is stored; the influence values are fetched because the call
            // hands out both arrays. The number is the bone's place in this skin's joint list, not
            // a node number.
            for (DWORD vertex : influenced)
                joints[4 * vertex] = static_cast<std::uint16_t>(bone);
            // Branch space into the joint's rest space, so the file's rest pose is the tree's.
            D3DXMATRIX restInverse, bind;
            D3DXMatrixInverse(&restInverse, nullptr, &joint.restGlobal);
            bind = branchBasis * restInverse;
            // A matrix inverse can leave tiny remainders in the last column, and glTF wants
            // inverse bind matrices to be exactly affine, so the column is set outright.
            bind._14 = bind._24 = bind._34 = 0.0f;
            bind._44 = 1.0f;
            float mirrored[16];
            MirrorMatrix(bind, mirrored);
            inverseBinds.insert(inverseBinds.end(), mirrored, mirrored + 16);
        }

        const int indexAccessor = gltf.Triangles(
            reinterpret_cast<const std::uint16_t*>(builder.GetIndexArray()), nullptr, faceCount, vertexCount);
        // The `true` goes to positions here and to key times further down, the accessors for which
        // glTF demands minimum and maximum values.
        const int position = gltf.Floats(positions, 3, "VEC3", true, GltfDocument::kVertices);
        const int normal = gltf.Floats(normals, 3, "VEC3", false, GltfDocument::kVertices);
        const int uv = gltf.Floats(uvs, 2, "VEC2", false, GltfDocument::kVertices);
        // 5123 is glTF's code for unsigned 16-bit components, matching the type of `joints`; the
        // view takes its size in bytes, hence the factor 2.
        const int joint = gltf.Accessor(gltf.View(joints.data(), joints.size() * 2, GltfDocument::kVertices),
                                        5123, vertexCount, "VEC4");
        const int weight = gltf.Floats(weights, 4, "VEC4", false, GltfDocument::kVertices);
        // One matrix of 16 floats per joint, in the order of jointNodes: glTF pairs the two lists
        // by position.
        const int binds = gltf.Floats(inverseBinds, 16, "MAT4", false, 0);

        const std::string name = GltfQuoted(namePrefix + "Mesh_" + std::to_string(branchStart->id));
        const int mesh = GltfDocument::Add(
            gltf.meshes,
            "{\"name\":" + name +
                ",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                ",\"NORMAL\":" + std::to_string(normal) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
                ",\"JOINTS_0\":" + std::to_string(joint) + ",\"WEIGHTS_0\":" + std::to_string(weight) +
                "},\"indices\":" + std::to_string(indexAccessor) +
                ",\"material\":" + std::to_string(material) + "}]}");
        const int skinIndex =
            GltfDocument::Add(gltf.skins, "{\"inverseBindMatrices\":" + std::to_string(binds) +
                                              ",\"joints\":[" + GltfJoin(jointNodes) + "]}");
        meshNodes.push_back("{\"name\":" + name + ",\"mesh\":" + std::to_string(mesh) +
                            ",\"skin\":" + std::to_string(skinIndex) + "}");
    }

    // The sway set, sampled at its own key times: every frame's rotation keys and its two
    // translation keys.
    RefPtr<ID3DXAnimationController> controller =
        RefPtr<ID3DXAnimationController>::Adopt(tree.GetController());
    RefPtr<ID3DXAnimationSet> set;
    // A tree without a controller or without this set still succeeds and leaves parts->animation
    // empty.
    if (controller && SUCCEEDED(controller->GetAnimationSetByName("SwaySet", set.Receive())))
    {
        std::vector<float> times(kRotationKeys);
        for (int i = 0; i < kRotationKeys; ++i)
            times[i] = static_cast<float>(i) * kKeySpacing / kTicksPerSecond;
        const float period = static_cast<float>(set->GetPeriod());
        // The two time accessors are written once and shared by the samplers of all frames.
        const int rotationTimes = gltf.Floats(times, 1, "SCALAR", true, 0);
        const int translationTimes = gltf.Floats({0.0f, period}, 1, "SCALAR", true, 0);
        std::vector<std::string> samplers, channels;
        for (const FrameNode& frame : frames)
        {
            UINT index = 0;
            // A frame the set does not move gets no channel and stays in its rest pose.
            if (FAILED(set->GetAnimationIndexByName(frame.frame->Name, &index)))
                continue;
            std::vector<float> rotations, translations;
            for (float time : times)
            {
                D3DXVECTOR3 scale, translation;
                D3DXQUATERNION rotation;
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
            const std::string node = std::to_string(frame.node);
            // The channel names the sampler pushed right after it, so the size is read before the
            // push. The first animated frame uses samplers 0 and 1, the next 2 and 3.
            channels.push_back("{\"sampler\":" + std::to_string(samplers.size()) +
                               ",\"target\":{\"node\":" + node + ",\"path\":\"rotation\"}}");
            samplers.push_back("{\"input\":" + std::to_string(rotationTimes) + ",\"output\":" +
                               std::to_string(rotationOutput) + ",\"interpolation\":\"LINEAR\"}");
            channels.push_back("{\"sampler\":" + std::to_string(samplers.size()) +
                               ",\"target\":{\"node\":" + node + ",\"path\":\"translation\"}}");
            samplers.push_back("{\"input\":" + std::to_string(translationTimes) + ",\"output\":" +
                               std::to_string(translationOutput) + ",\"interpolation\":\"LINEAR\"}");
        }
        // glTF does not allow an animation without channels, so nothing is written when no frame
        // name matched.
        if (!channels.empty())
            parts->animation = "{\"name\":" + GltfQuoted(animationName) + ",\"samplers\":[" +
                               GltfJoin(samplers) + "],\"channels\":[" + GltfJoin(channels) + "]}";
    }

    for (std::string& meshNode : meshNodes)
        parts->skinnedNodes.push_back(GltfDocument::Add(gltf.nodes, std::move(meshNode)));
    return true;
}

std::string GltfLeafMaterial(const std::string& name, const D3DMATERIAL9& material, int texture)
{
    std::string text = GltfMaterial(name, material, texture);
    // Drops the material's closing brace so that the alpha fields land inside the material, beside
    // pbrMetallicRoughness; the return below closes it again.
    text.pop_back();
    // The reference is on the scale 0 to 255 and glTF's cutoff on 0 to 1: a reference of 51 would
    // become 0.2.
    return text +
           ",\"alphaMode\":\"MASK\",\"alphaCutoff\":" + GltfNumber(WorldScene::kLeafAlphaReference / 255.0) +
           ",\"doubleSided\":true}";
}

// Needs `parts` from AddTreeToGltf for the same tree and document, since it looks up joints by
// frame name and takes the bind corrections from there. The walk visits siblings in no particular
// order, which does no harm because the frames' nodes already have their numbers.
void AddTreeLeavesToGltf(GltfDocument& gltf, TreeModel& tree, const TreeGltfParts& parts,
                         const std::string& namePrefix,
                         const std::function<int(const ModelMeshContainer&, DWORD)>& material,
                         std::vector<int>* nodes)
{
    std::vector<ModelFrame*> stack;
    for (D3DXFRAME* root = tree.GetRootFrame(); root; root = root->pFrameSibling)
        stack.push_back(static_cast<ModelFrame*>(root));
    while (!stack.empty())
    {
        ModelFrame* frame = stack.back();
        stack.pop_back();
        for (D3DXFRAME* child = frame->pFrameFirstChild; child; child = child->pFrameSibling)
            stack.push_back(static_cast<ModelFrame*>(child));
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(c);
            // Only containers whose name starts with the seven characters "Leaves_" count as
            // foliage; the branches' meshes were already written by AddTreeToGltf.
            if (!container->Name || std::strncmp(container->Name, "Leaves_", 7) != 0 ||
                !container->pSkinInfo || !container->MeshData.pMesh)
                continue;
            const std::string meshName = namePrefix + container->Name;
            int binds = -1;
            const int gltfMesh = AddGltfMesh(
                gltf, container->MeshData.pMesh, meshName,
                [&material, container](DWORD id) { return material(*container, id); }, container->pSkinInfo,
                &parts.bindCorrections, &binds, true);
            if (gltfMesh < 0)
                continue;
            std::vector<std::string> joints;
            for (DWORD bone = 0; bone < container->pSkinInfo->GetNumBones(); ++bone)
            {
                const char* boneName = container->pSkinInfo->GetBoneName(bone);
                // A bone without a name or a matching frame is tied to the first root. It must not
                // be skipped, because each inverse bind matrix needs its joint at the same
                // position in the list.
                const auto found = boneName ? parts.frameNodes.find(boneName) : parts.frameNodes.end();
                joints.push_back(
                    std::to_string(found != parts.frameNodes.end() ? found->second : parts.roots.front()));
            }
            const int skinIndex =
                GltfDocument::Add(gltf.skins, "{\"inverseBindMatrices\":" + std::to_string(binds) +
                                                  ",\"joints\":[" + GltfJoin(joints) + "]}");
            nodes->push_back(GltfDocument::Add(
                gltf.nodes, "{\"name\":" + GltfQuoted(meshName) + ",\"mesh\":" + std::to_string(gltfMesh) +
                                ",\"skin\":" + std::to_string(skinIndex) + "}"));
        }
    }
}
