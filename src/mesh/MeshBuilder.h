#pragma once
// MeshBuilder: stages vertices and attributed triangles in growable arrays, builds them into a D3DX
// mesh (or takes one over), keeps its face adjacency, welds, optimises, makes it progressive, and
// draws it subset by subset through an optional table of material, texture and effect.

#include "platform/d3dx/mesh/D3DXMesh.h"

// Drawing state of one subset. The builder holds a reference on `texture` and `effect`.
struct MeshAttribute
{
    D3DMATERIAL9 material;
    IDirect3DTexture9* texture;
    ID3DXEffect* effect;
};

class MeshBuilder
{
public:
    // The epsilon the builder regenerates adjacency with.
    static constexpr float WeldEpsilon = 0.001f;
    // Staged arrays grow by this many vertices or triangles.
    static constexpr DWORD kGrowthStep = 100;

    MeshBuilder() = default;
    MeshBuilder(const MeshBuilder&) = delete;
    MeshBuilder& operator=(const MeshBuilder&) = delete;
    virtual ~MeshBuilder();

    // Stages a format; staged data is left as it is.
    void SetVertexFormat(DWORD fvf, DWORD indexSize);
    // Index of the first new vertex, or -1 when the array cannot grow. A null `source` reserves the
    // vertices for writing through GetVertexArray.
    int AddVertices(DWORD count, const void* source);
    // Number of the first new triangle, or -1. Every new triangle gets `attributeId`.
    int AddFaces(DWORD count, const void* source, DWORD attributeId);
    // Index of the first new zeroed table entry, or -1.
    int AddAttributes(DWORD count);

    BYTE* GetVertexArray() { return stagedVertices; }
    BYTE* GetIndexArray() { return stagedIndices; }
    MeshAttribute* GetAttributeTable() { return attributeTable; }
    DWORD GetAttributeCount() const { return attributeCount; }
    DWORD GetVertexSize() const { return vertexSize; }
    DWORD GetIndexSize() const { return indexSize; }
    DWORD GetStagedVertexCount() const { return stagedVertexCount; }
    DWORD GetStagedFaceCount() const { return stagedFaceCount; }
    DWORD GetVertexCapacity() const { return vertexCapacity; }
    DWORD GetFaceCapacity() const { return faceCapacity; }

    HRESULT CreateMesh(DWORD options, IDirect3DDevice9* device, bool releaseStaging);
    // `source` is an ID3DXMesh or an ID3DXPMesh; the builder takes a reference of its own.
    HRESULT AttachMesh(ID3DXBaseMesh* source, ID3DXBuffer* sourceAdjacency, bool keepAttributes);
    // Puts `copy` (the mesh's vertices, faces and attributes in its format, as on another device) in
    // the place of the mesh. The adjacency, made or still due, describes the copy as it did the
    // mesh, so it stays as it is and nothing is computed. D3DERR_INVALIDCALL, changing nothing,
    // without a mesh, with a progressive mesh, or for a copy of other counts or format.
    HRESULT ReplaceMesh(ID3DXMesh* copy);

    ID3DXMesh* GetMesh();
    ID3DXPMesh* GetProgressiveMesh();
    ID3DXBuffer* GetAdjacency();
    IDirect3DDevice9* GetDevice();
    DWORD GetVertexCount();
    DWORD GetFaceCount();
    DWORD GetVertexFormat();

    HRESULT GenerateAdjacency(float epsilon);
    HRESULT WeldVertices(DWORD flags, const D3DXWELDEPSILONS* epsilons);
    HRESULT Optimize(DWORD flags, ID3DXBuffer** faceRemapOut, ID3DXBuffer** vertexRemapOut);
    HRESULT GenerateProgressiveMesh(const D3DXATTRIBUTEWEIGHTS* attributeWeights, const float* vertexWeights,
                                    DWORD minValue, DWORD options, bool releaseMesh);

    void DrawSubset(DWORD subset, int attributeIndex);
    void Draw();

    void Reset();

private:
    ID3DXBaseMesh* MeshInUseForQueries() const;
    ID3DXBaseMesh* MeshInUseForDrawing() const;
    bool AdjacencyFits(ID3DXBaseMesh* target) const;
    // Welding and optimising end with the adjacency regenerated; it is made when it is first
    // needed instead, since most meshes are never asked for it again.
    void ScheduleAdjacency();
    HRESULT MakeScheduledAdjacency();
    HRESULT EnsureAdjacencyFor(ID3DXBaseMesh* target);
    HRESULT RebuildAdjacency(ID3DXBaseMesh* target, float epsilon);
    // Applies the entry's material and texture to `device` (when there is one) and draws `subset`
    // through the entry's effect.
    void DrawThroughEntry(IDirect3DDevice9* device, ID3DXBaseMesh* drawn, DWORD subset,
                          const MeshAttribute& entry);
    void ReleaseMeshes();
    void FreeStaging();

    ID3DXBuffer* adjacency = nullptr;
    // `adjacency` is due: GenerateAdjacency(WeldEpsilon) of the mesh as the last weld or
    // optimisation left it, made by the first operation that reads it.
    bool adjacencyScheduled = false;
    ID3DXMesh* mesh = nullptr;
    ID3DXPMesh* progressiveMesh = nullptr;
    MeshAttribute* attributeTable = nullptr;
    DWORD attributeCount = 0;
    DWORD vertexSize = 0;
    DWORD vertexFormat = 0;
    DWORD indexSize = 0;
    DWORD stagedVertexCount = 0;
    DWORD stagedFaceCount = 0;
    DWORD vertexCapacity = 0;
    DWORD faceCapacity = 0;
    DWORD* stagedAttributeIds = nullptr;
    BYTE* stagedIndices = nullptr;
    BYTE* stagedVertices = nullptr;
};
