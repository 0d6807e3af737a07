#pragma once
// The progressive mesh object: the full-detail faces sorted by attribute id, and the level of
// detail in use, made by simplifying each subset with its border kept.

#include "platform/d3dx/mesh/MeshObjects.h"

class ProgressiveMeshObject final : public GeometryMesh<ID3DXPMesh>
{
public:
    ProgressiveMeshObject() = default;

    // Full detail from `source`; the lowest level is found on first need.
    HRESULT Initialize(const MeshGeometry& source, DWORD minValue, DWORD options);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    // The vertices of the level in use, which lie first in the vertex buffer.
    DWORD GetNumVertices() override;
    HRESULT SetNumFaces(DWORD faces) override;
    HRESULT SetNumVertices(DWORD vertices) override;
    DWORD GetMaxFaces() override;
    DWORD GetMinFaces() override;
    DWORD GetMaxVertices() override;
    DWORD GetMinVertices() override;
    HRESULT OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) override;

private:
    struct Level
    {
        std::vector<DWORD> indices; // into the full-detail vertices
        std::vector<DWORD> attributes;
    };

    Level FullLevel() const;
    Level Simplified(DWORD targetFaces) const;
    // Levels of about `target` faces or vertices that keep at least `floor`, where that can be had.
    Level LevelWithFaces(DWORD targetFaces, DWORD floorFaces) const;
    Level LevelWithVertices(DWORD targetVertices, DWORD floorVertices) const;
    static DWORD CountVertices(const Level& level, DWORD vertexCount);
    void FindMinimum();
    HRESULT Apply(const Level& level);
    HRESULT ApplyFull();
    HRESULT Apply(const std::vector<DWORD>& levelIndices, const std::vector<DWORD>& levelAttributes);

    std::vector<BYTE> fullVertices;
    std::vector<DWORD> fullIndices;
    std::vector<DWORD> fullAttributes;
    std::vector<DWORD> vertexOrder; // vertex i of `geometry` is full-detail vertex vertexOrder[i]
    DWORD maxFaces = 0;
    DWORD maxVertices = 0;
    DWORD minValue = 0;
    DWORD simplifyOptions = 0;
    bool minimumKnown = false;
    DWORD minFaces = 0;
    DWORD minVertices = 0;
    DWORD currentVertices = 0;
};
