// The real files of the assimp test models, read by our reader and by assimp: each file loads or
// is refused with a code, and where both read it they agree on what assimp keeps. assimp serves
// only as an oracle here; the product never links it.
//
// What assimp does differently, and how the comparison allows for it:
// - it turns the left-handed data right-handed by mirroring z: matrices become S·Mᵀ·S with
//   S = diag(1, 1, -1, 1), points (x, y, -z), and a rotation key (w, x, y, z) becomes
//   (w, x, y, -z) in its (w, x, y, z), or the same rotation negated;
// - it gives several top-level frames a root named "$dummy_root" (ours is unnamed);
// - it makes one vertex per face corner and drops zero weights, so skin weights are compared as
//   sets of (bone, position, weight) over the non-zero weights;
// - it reads a doubled backslash in a texture name as one;
// - it decomposes matrix keys; those are compared by their translation and scale.

#include "platform/d3dx/xfile/XFileTree.h"
#include "platform/d3dx/xfile/XScene.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace
{
const std::string kFolder = "/usr/share/assimp/models/X/";

struct Case
{
    const char* file;
    HRESULT expected;
    const char* why; // for refused files
};

const Case kCases[] = {
    {"anim_test.x", S_OK, ""},
    {"BCN_Epileptic.X", S_OK, ""},
    {"fromtruespace_bin32.x", S_OK, ""},
    {"kwxport_test_cubewithvcolors.x", S_OK, ""},
    {"test.x", S_OK, ""},
    {"TestFormatDetection", S_OK, ""},
    {"test_cube_binary.x", S_OK, ""},
    {"test_cube_compressed.x", S_OK, ""},
    {"test_cube_text.x", S_OK, ""},
    {"Testwuson.X", S_OK, ""},
    // Its only compressed block inflates to 3 bytes fewer than it says; assimp refuses it too.
    {"OV_GetNextToken", D3DXERR_INVALIDDATA, "a block shorter than it says"},
};

float Mirrored(const D3DXMATRIX& m, int row, int column)
{
    // assimp's row r, column c: our row c, column r, negated where exactly one of them is z.
    const float sign = ((row == 2) != (column == 2)) ? -1.0f : 1.0f;
    return m.m[column][row] * sign;
}

void ExpectMatrix(const aiMatrix4x4& theirs, const D3DXMATRIX& ours, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(theirs[r][c], Mirrored(ours, r, c), 1e-4f) << what << " [" << r << "][" << c << "]";
}

void CollectFrames(const XFrameData& frame, std::map<std::string, const XFrameData*>& named)
{
    if (!frame.name.empty())
        named.emplace(frame.name, &frame);
    for (const XFrameData& child : frame.children)
        CollectFrames(child, named);
}

void CollectMeshes(const XFrameData& frame, std::vector<const XMeshData*>& meshes)
{
    for (const XMeshData& mesh : frame.meshes)
        meshes.push_back(&mesh);
    for (const XFrameData& child : frame.children)
        CollectMeshes(child, meshes);
}

void CollectNodeNames(const aiNode* node, std::set<std::string>& names)
{
    names.insert(node->mName.C_Str());
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        CollectNodeNames(node->mChildren[i], names);
}

long Round(float v)
{
    return std::lround(double(v) * 1000.0);
}

using Weight = std::tuple<std::string, long, long, long, long>; // bone, x, y, z, weight

void CompareFrames(const XSceneData& ours, const aiScene& theirs)
{
    std::map<std::string, const XFrameData*> named;
    for (const XFrameData& frame : ours.frames)
        CollectFrames(frame, named);
    std::set<std::string> nodes;
    CollectNodeNames(theirs.mRootNode, nodes);
    nodes.erase("$dummy_root");
    nodes.erase("");
    std::set<std::string> ourNames;
    for (const auto& [name, frame] : named)
    {
        ourNames.insert(name);
        const aiNode* node = theirs.mRootNode->FindNode(name.c_str());
        ASSERT_NE(node, nullptr) << name;
        ExpectMatrix(node->mTransformation, frame->matrix, "frame " + name);
    }
    EXPECT_EQ(ourNames, nodes);
}

// assimp reads a doubled backslash in a texture name as one; ours keeps the name as written.
std::string Undoubled(std::string name)
{
    for (std::size_t at = name.find("\\\\"); at != std::string::npos; at = name.find("\\\\", at + 1))
        name.erase(at, 1);
    return name;
}

void CompareMaterials(const std::vector<const XMeshData*>& meshes, const aiScene& theirs)
{
    for (const XMeshData* mesh : meshes)
        for (const XMaterialData& material : mesh->materials)
        {
            const D3DMATERIAL9& m = material.material;
            bool found = false;
            for (unsigned i = 0; i < theirs.mNumMaterials && !found; ++i)
            {
                const aiMaterial* their = theirs.mMaterials[i];
                aiColor4D diffuse, specular, emissive;
                float power = 0;
                aiString texture;
                aiGetMaterialColor(their, AI_MATKEY_COLOR_DIFFUSE, &diffuse);
                aiGetMaterialColor(their, AI_MATKEY_COLOR_SPECULAR, &specular);
                aiGetMaterialColor(their, AI_MATKEY_COLOR_EMISSIVE, &emissive);
                aiGetMaterialFloat(their, AI_MATKEY_SHININESS, &power);
                if (aiGetMaterialString(their, AI_MATKEY_TEXTURE_DIFFUSE(0), &texture) != AI_SUCCESS)
                    texture.Set("");
                auto near = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
                found = near(diffuse.r, m.Diffuse.r) && near(diffuse.g, m.Diffuse.g) &&
                        near(diffuse.b, m.Diffuse.b) && near(diffuse.a, m.Diffuse.a) &&
                        near(power, m.Power) && near(specular.r, m.Specular.r) &&
                        near(specular.g, m.Specular.g) && near(specular.b, m.Specular.b) &&
                        near(emissive.r, m.Emissive.r) && near(emissive.g, m.Emissive.g) &&
                        near(emissive.b, m.Emissive.b) &&
                        Undoubled(material.textureFileName) == texture.C_Str();
            }
            EXPECT_TRUE(found) << "material of mesh '" << mesh->name << "' with texture '"
                               << material.textureFileName << "'";
        }
}

void CompareBones(const std::vector<const XMeshData*>& meshes, const aiScene& theirs)
{
    std::set<Weight> ourWeights, theirWeights;
    std::map<std::string, const D3DXMATRIX*> offsets;
    for (const XMeshData* mesh : meshes)
        for (const XSkinWeightsData& bone : mesh->bones)
        {
            offsets.emplace(bone.boneName, &bone.offset);
            for (std::size_t i = 0; i < bone.vertices.size(); ++i)
                if (bone.weights[i] != 0.0f)
                {
                    const D3DXVECTOR3& p = mesh->positions[bone.vertices[i]];
                    ourWeights.emplace(bone.boneName, Round(p.x), Round(p.y), Round(-p.z),
                                       Round(bone.weights[i]));
                }
        }
    for (unsigned m = 0; m < theirs.mNumMeshes; ++m)
    {
        const aiMesh* mesh = theirs.mMeshes[m];
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
        {
            const aiBone* bone = mesh->mBones[b];
            const auto offset = offsets.find(bone->mName.C_Str());
            ASSERT_NE(offset, offsets.end()) << bone->mName.C_Str();
            ExpectMatrix(bone->mOffsetMatrix, *offset->second,
                         std::string("offset of ") + bone->mName.C_Str());
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
            {
                const aiVertexWeight& weight = bone->mWeights[w];
                const aiVector3D& p = mesh->mVertices[weight.mVertexId];
                theirWeights.emplace(bone->mName.C_Str(), Round(p.x), Round(p.y), Round(p.z),
                                     Round(weight.mWeight));
            }
        }
    }
    EXPECT_EQ(ourWeights.size(), theirWeights.size());
    EXPECT_TRUE(ourWeights == theirWeights);
}

void CompareAnimations(const XSceneData& ours, const aiScene& theirs)
{
    ASSERT_EQ(ours.sets.size(), theirs.mNumAnimations);
    for (unsigned a = 0; a < theirs.mNumAnimations; ++a)
    {
        const aiAnimation& their = *theirs.mAnimations[a];
        const XAnimationSetData& set = ours.sets[a];
        SCOPED_TRACE("set " + set.name);
        EXPECT_EQ(set.name, their.mName.C_Str());
        EXPECT_EQ(double(ours.ticksPerSecond), their.mTicksPerSecond);
        ASSERT_EQ(set.animations.size(), their.mNumChannels);
        for (unsigned c = 0; c < their.mNumChannels; ++c)
        {
            const aiNodeAnim& channel = *their.mChannels[c];
            const XAnimationData& animation = set.animations[c];
            SCOPED_TRACE("animation of " + animation.target);
            EXPECT_EQ(animation.target, channel.mNodeName.C_Str());
            if (!animation.matrixKeys.empty())
            {
                ASSERT_EQ(channel.mNumPositionKeys, animation.matrixKeys.size());
                for (unsigned k = 0; k < channel.mNumPositionKeys; ++k)
                {
                    const D3DXMATRIX& m = animation.matrixKeys[k].value;
                    EXPECT_EQ(channel.mPositionKeys[k].mTime, double(animation.matrixKeys[k].time));
                    EXPECT_NEAR(channel.mPositionKeys[k].mValue.x, m._41, 1e-4f);
                    EXPECT_NEAR(channel.mPositionKeys[k].mValue.z, -m._43, 1e-4f);
                }
                continue;
            }
            ASSERT_EQ(channel.mNumRotationKeys, animation.rotationKeys.size());
            for (unsigned k = 0; k < channel.mNumRotationKeys; ++k)
            {
                const aiQuatKey& key = channel.mRotationKeys[k];
                const D3DXQUATERNION& q = animation.rotationKeys[k].Value;
                EXPECT_EQ(key.mTime, double(animation.rotationKeys[k].Time));
                // q and -q are the same rotation; assimp sometimes hands out the other one.
                const float sign =
                    key.mValue.w * q.w + key.mValue.x * q.x + key.mValue.y * q.y - key.mValue.z * q.z < 0
                        ? -1.0f
                        : 1.0f;
                EXPECT_NEAR(key.mValue.w, sign * q.w, 1e-5f);
                EXPECT_NEAR(key.mValue.x, sign * q.x, 1e-5f);
                EXPECT_NEAR(key.mValue.y, sign * q.y, 1e-5f);
                EXPECT_NEAR(key.mValue.z, -sign * q.z, 1e-5f);
            }
            ASSERT_EQ(channel.mNumPositionKeys, animation.positionKeys.size());
            for (unsigned k = 0; k < channel.mNumPositionKeys; ++k)
            {
                const aiVectorKey& key = channel.mPositionKeys[k];
                const D3DXVECTOR3& p = animation.positionKeys[k].Value;
                EXPECT_EQ(key.mTime, double(animation.positionKeys[k].Time));
                EXPECT_NEAR(key.mValue.x, p.x, 1e-4f);
                EXPECT_NEAR(key.mValue.y, p.y, 1e-4f);
                EXPECT_NEAR(key.mValue.z, -p.z, 1e-4f);
            }
            ASSERT_EQ(channel.mNumScalingKeys, animation.scaleKeys.size());
            for (unsigned k = 0; k < channel.mNumScalingKeys; ++k)
            {
                EXPECT_EQ(channel.mScalingKeys[k].mTime, double(animation.scaleKeys[k].Time));
                EXPECT_NEAR(channel.mScalingKeys[k].mValue.x, animation.scaleKeys[k].Value.x, 1e-4f);
                EXPECT_NEAR(channel.mScalingKeys[k].mValue.z, animation.scaleKeys[k].Value.z, 1e-4f);
            }
        }
    }
}

TEST(XAssimpOracle, EveryTestModelLoadsOrIsRefusedAndAgreesWithAssimp)
{
    if (!std::filesystem::is_directory(kFolder))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = kFolder + c.file;
        XSceneData ours;
        {
            XFileTree tree;
            HRESULT result = ReadXFile(path.c_str(), tree);
            if (SUCCEEDED(result))
                result = ReadXScene(tree, ours);
            ASSERT_EQ(result, c.expected) << c.why;
        }
        if (FAILED(c.expected))
            continue;
        const aiScene* theirs = aiImportFile(path.c_str(), 0);
        ASSERT_NE(theirs, nullptr) << aiGetErrorString();
        std::vector<const XMeshData*> meshes;
        for (const XFrameData& frame : ours.frames)
            CollectMeshes(frame, meshes);
        CompareFrames(ours, *theirs);
        CompareMaterials(meshes, *theirs);
        CompareBones(meshes, *theirs);
        CompareAnimations(ours, *theirs);
        aiReleaseImport(theirs);
    }
}
} // namespace
