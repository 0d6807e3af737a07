#pragma once
// ModelPose: what a model keeps between frames so that a frame touches each part of its hierarchy
// once. The frames are listed in the order of the recursive walk (parents before children), so the
// combined matrices are one pass over a list instead of a walk with a stack; the bone matrices of
// every skinned container (offset × combined) are made in the same pass and drawn from; the mesh
// containers are listed by attribute id, so drawing one attribute visits only the containers that
// have it; and every bone and unskinned mesh keeps a bounding sphere of its vertices, so the
// model's box in the current pose follows from the matrices of that pass.

#include "model/ModelFrame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ModelPose
{
public:
    // One mesh container with the frame that holds it, and where its bones start in the palette.
    struct Container
    {
        ModelFrame* frame;
        ModelMeshContainer* container;
        std::uint32_t firstBone; // skinned: its bones' entries in the palette
        std::uint32_t boneCount;
        D3DXVECTOR3 centre; // unskinned: the sphere around the mesh's vertices, in mesh space
        float radius;       // negative: no vertices to bound
    };

    // Lists the hierarchy under `root` (and its siblings). False, with nothing kept, when memory
    // runs out or a skinned container cannot be read; the model then walks its frames as before.
    bool Build(ModelFrame* root);
    // Forgets the lists: the hierarchy changed, or is about to.
    void Clear();
    // True when the lists describe the hierarchy under `root`.
    bool Describes(const ModelFrame* root) const { return built && root == builtRoot; }
    // Changes at every Build and Clear, so what is made from the lists can tell they are new.
    std::uint64_t Generation() const { return generation; }

    // combined = local × parent for every frame (the roots under `parent`, or a copy of their local
    // matrix for null), then every bound bone's matrix.
    void Update(const D3DXMATRIX* parent);
    // The bone matrices are those of the combined matrices as they stand (until the next Clear).
    bool PaletteCurrent() const { return paletteCurrent; }
    void MarkPaletteStale() { paletteCurrent = false; }
    // Bone `bone` of `entry`'s container: null when it is not bound (its palette entry is not set).
    const D3DXMATRIX* BoneMatrix(const Container& entry, DWORD bone) const;
    // The same by the bone's place among all the containers' bones (firstBone + bone).
    const D3DXMATRIX* PaletteMatrix(std::uint32_t at) const
    {
        return at < bones.size() && bones[at].offset ? &palette[at] : nullptr;
    }
    std::uint32_t BoneCount() const { return std::uint32_t(bones.size()); }

    // The containers that have subsets of `attributeId`, in the order the walk reaches them.
    template <class Visit> void ForEachContainerOf(DWORD attributeId, Visit visit) const
    {
        auto first = std::lower_bound(byAttribute.begin(), byAttribute.end(), attributeId,
                                      [](const AttributeEntry& e, DWORD id) { return e.attribute < id; });
        for (; first != byAttribute.end() && first->attribute == attributeId; ++first)
            visit(containers[first->container]);
    }
    // False when no subset of the model has `attributeId`.
    bool HasAttribute(DWORD attributeId) const;

    // The world-space box that holds every vertex of the model as the last Update placed them.
    // False when it cannot tell (a vertex its bones' weights do not place between them, or nothing
    // to bound).
    bool Bounds(D3DXVECTOR3* low, D3DXVECTOR3* high) const;

private:
    struct FrameEntry
    {
        ModelFrame* frame;
        std::int32_t parent; // index in `frames`; −1 for the roots
    };
    struct AttributeEntry
    {
        DWORD attribute;
        std::uint32_t container;
    };
    struct BoneEntry
    {
        const D3DXMATRIX* offset;   // null: the bone is not bound
        const D3DXMATRIX* combined; // the bone frame's combined matrix
        D3DXVECTOR3 centre;         // its vertices' sphere, in mesh space
        float radius;               // negative: no vertices
    };

    bool BuildContainer(ModelFrame* frame, ModelMeshContainer* container);

    std::uint64_t generation = 1;
    bool built = false;
    bool paletteCurrent = false;
    bool boundable = false;
    const ModelFrame* builtRoot = nullptr;
    std::vector<FrameEntry> frames;
    std::vector<Container> containers;
    std::vector<AttributeEntry> byAttribute;
    std::vector<BoneEntry> bones;
    std::vector<D3DXMATRIX> palette;
};
