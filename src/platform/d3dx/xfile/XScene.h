#pragma once
// What the standard templates of a .x file say, read from its data tree: frames with their
// matrices and meshes, materials, skin weights and animation sets. Faces, vertices and keys stay
// in file order; nothing is split or fanned yet (see XMeshAssembly.h).

#include "platform/d3d9/D3D9Types.h"
#include "platform/d3dx/anim/D3DXAnimation.h"
#include "platform/d3dx/xfile/XFileTree.h"

#include <cstdint>
#include <string>
#include <vector>

struct XMaterialData
{
    D3DMATERIAL9 material{};     // Diffuse = the face colour; Ambient stays black
    std::string textureFileName; // as written; empty for none
};

struct XSkinWeightsData
{
    std::string boneName;
    std::vector<std::uint32_t> vertices; // indices of the file's positions
    std::vector<float> weights;          // one per vertex index, zeros kept
    D3DXMATRIX offset;
};

struct XMeshData
{
    std::string name;
    std::vector<D3DXVECTOR3> positions;
    std::vector<std::uint32_t> polygonSizes; // corners of each polygon
    std::vector<std::uint32_t> corners;      // position index of every corner, polygon by polygon
    bool hasNormals = false;
    std::vector<D3DXVECTOR3> normals;
    std::vector<std::uint32_t> normalCorners; // normal index of every corner, laid out as `corners`
    bool hasTextureCoords = false;
    std::vector<D3DXVECTOR2> textureCoords; // one per position
    bool hasColors = false;
    std::vector<D3DCOLOR> colors; // one per position; opaque white where the file gives none
    bool hasMaterialList = false;
    std::vector<std::uint32_t> polygonMaterials; // one per polygon
    std::vector<XMaterialData> materials;
    bool hasSkinHeader = false;
    std::uint32_t maxWeightsPerVertex = 0;
    std::uint32_t maxWeightsPerFace = 0;
    std::uint32_t boneCount = 0;
    std::vector<XSkinWeightsData> bones;
};

struct XFrameData
{
    XFrameData();
    std::string name;
    D3DXMATRIX matrix; // the FrameTransformMatrix; identity without one
    std::vector<XMeshData> meshes;
    std::vector<XFrameData> children;
};

struct XMatrixKey
{
    float time; // ticks
    D3DXMATRIX value;
};

struct XAnimationData
{
    std::string target;                           // the frame the animation moves
    std::vector<D3DXKEY_QUATERNION> rotationKeys; // the quaternion as the file holds it
    std::vector<D3DXKEY_VECTOR3> scaleKeys;
    std::vector<D3DXKEY_VECTOR3> positionKeys;
    std::vector<XMatrixKey> matrixKeys;
    bool open = false; // AnimationOptions: the animation does not wrap around
};

struct XAnimationSetData
{
    std::string name;
    std::vector<XAnimationData> animations;
};

struct XSceneData
{
    // Top-level frames in file order; a mesh outside any frame comes as an unnamed frame with
    // the identity matrix that holds it.
    std::vector<XFrameData> frames;
    std::vector<XAnimationSetData> sets;
    std::uint32_t ticksPerSecond = 4800;
    bool hasTicksPerSecond = false;
};

// Reads the standard templates from a parsed file; unknown objects are passed over whole.
// D3DXERR_INVALIDDATA for a count that the object cannot hold, an index past what it names (a
// face corner, a normal, a material, a coloured vertex, a weighted vertex), lists of mismatched
// lengths, values left over in an object of fixed layout, a key of the wrong size, or a reference
// that names no object of the kind its place needs; E_OUTOFMEMORY when the data cannot be held.
// On failure `*problem`, when given, names the innermost object that failed ("MeshNormals ...").
HRESULT ReadXScene(const XFileTree& tree, XSceneData& scene, std::string* problem = nullptr);
