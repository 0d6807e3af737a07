#pragma once
// ModelBatches: one attribute's draws of a model in fewer device draws. The subsets a model draws
// for one attribute are, container after container, the bone combinations of indexed blended
// meshes; consecutive combinations whose vertices have the same format and the same number of
// influences are copied once into one vertex and index buffer, in their draw order, with their
// blend indices renumbered into one palette that holds the bones of all of them. One draw of that
// buffer then puts the same triangles, blended by the same matrices, through the same pipeline in
// the same order as the draws it replaces, so the picture is the same. What cannot be put together
// (unskinned meshes, non-indexed or software blending, effects, progressive meshes, a bone without
// a frame) stays a draw of its container, in its place.

#include "model/ModelPose.h"

#include <cstdint>
#include <functional>
#include <vector>

class ModelBatches
{
public:
    // One step of an attribute's draw: a batch, or one listed container drawn as before.
    struct Step
    {
        const ModelPose::Container* container; // null for a batch
        std::uint32_t batch;
    };

    ModelBatches() = default;
    ~ModelBatches();
    ModelBatches(const ModelBatches&) = delete;
    ModelBatches& operator=(const ModelBatches&) = delete;

    // Lets every buffer go.
    void Clear();
    // True when the steps of `attributeId` are made for the lists of `pose` as they stand.
    bool Has(const ModelPose& pose, DWORD attributeId) const;
    // Makes the steps of `attributeId` from `pose`'s containers on `device`. False when memory ran
    // out; the model then draws its containers one by one.
    // `drawn` names the container drawn in a listed entry's place (by default the entry's own): a
    // model may draw another mesh of the same bones there.
    using DrawnContainer = std::function<const ModelMeshContainer*(const ModelPose::Container&)>;
    bool Build(const ModelPose& pose, DWORD attributeId, IDirect3DDevice9* device,
               const DrawnContainer& drawn = {});
    // Visits the steps of `attributeId` in draw order; `drawBatch(index)` draws batch `index`
    // through DrawBatch.
    template <class Visit> void ForEachStep(DWORD attributeId, Visit visit) const
    {
        for (const AttributeSteps& each : attributes)
            if (each.attribute == attributeId)
            {
                for (std::uint32_t s = each.firstStep; s < each.firstStep + each.stepCount; ++s)
                    visit(steps[s]);
                return;
            }
    }
    // Draws batch `index` with the bone matrices `pose` holds, leaving the device's first world
    // matrix as the draws it stands for would have left it; the frame of the last container it
    // stands for.
    const ModelFrame* DrawBatch(const ModelPose& pose, std::uint32_t index, IDirect3DDevice9* device) const;

    // Device draws the batches of the model stand for, and those they make (for tests).
    struct Counts
    {
        std::uint32_t batches = 0;
        std::uint32_t replacedDraws = 0;
    };
    Counts GetCounts() const;

private:
    struct AttributeSteps
    {
        DWORD attribute;
        std::uint32_t firstStep;
        std::uint32_t stepCount;
    };
    struct PaletteRef
    {
        DWORD entry;        // world matrix index of the batch
        std::uint32_t bone; // the pose's bone
    };
    struct Batch
    {
        RefPtr<IDirect3DVertexBuffer9> vertices;
        RefPtr<IDirect3DIndexBuffer9> indices;
        DWORD fvf;
        DWORD stride;
        DWORD influences;
        DWORD vertexCount;
        DWORD faceCount;
        std::uint32_t firstPalette;
        std::uint32_t paletteCount;
        std::uint32_t replacedDraws;
        // What the replaced draws leave in world matrix 0: what it held before them, a pose bone,
        // or (kNoBone) the last frame's combined matrix.
        bool keepsEntryZero;
        std::uint32_t lastEntryZeroBone;
        const ModelFrame* lastFrame; // the frame DrawSubset set last
    };

    std::uint64_t builtFor = 0;
    std::vector<AttributeSteps> attributes;
    std::vector<Step> steps;
    std::vector<Batch> batches;
    std::vector<PaletteRef> palette;
};
