/*
 * Turns a tree record into a finished TreeModel: the record is checked, a model is configured from
 * it and built, built again without leaves if they were refused, and given its sway last. The
 * model moves into the result in the final step alone, so each earlier return leaves build.tree
 * null and lets result and refusal tell why.
 */
#include "scene/TreeBuild.h"

#include "model/MaterialResolver.h"
#include "scene/TreeRecord.h"

#include <utility>

TreeBuild BuildTreeFromRecord(const KscTreeRecord& record, MaterialResolver* resolver,
                              IDirect3DDevice9* device, const KscFoliageRecord* foliage,
                              const TreeCancel* cancel)
{
    TreeBuild build;
    const D3DXVECTOR3 baseSize = VectorOf(record.baseSize), growDirection = VectorOf(record.growDirection);
    const TreeGrowthParams growth = GrowthParamsOf(record);
    // Checked before a model exists, so a refused record never reaches the device or the resolver.
    if (const std::string problem = TreeRecordProblem(record); !problem.empty())
    {
        build.refusal = "unusable parameters: " + problem;
        build.result = D3DERR_INVALIDCALL;
        return build;
    }
    const bool sways = record.flags & KscTreeSways;
    const D3DXVECTOR3 windDirection = VectorOf(record.windDirection);
    auto tree = std::make_unique<TreeModel>();
    tree->SetMaterialResolver(resolver);
    tree->SetBarkMaterial(record.barkTexture.c_str(), nullptr);
    tree->SetGrowthParams(growth);
    tree->SetCancel(cancel);
    if (foliage)
    {
        const TreeFoliageParams leaves = FoliageParamsOf(*foliage);
        if (leaves.IsUsable())
            tree->SetFoliage(&leaves, foliage->texture.c_str());
        else
            build.foliageRefusal = "unusable foliage: " + leaves.Problem();
    }
    build.result = tree->Build(D3DXMESH_MANAGED, device, &baseSize, &growDirection, DWORD(record.seed));
    // Leaves the budget refuses cost the tree its leaves, not the tree.
    if (tree->HasFoliage() && !DescribeTreeRefusal(build.result).empty())
    {
        tree->SetFoliage(nullptr, nullptr);
        const HRESULT bare =
            tree->Build(D3DXMESH_MANAGED, device, &baseSize, &growDirection, DWORD(record.seed));
        // build.result still holds the first refusal here, so foliageRefusal must quote it before
        // it is overwritten. If the bare tree is refused too, that first refusal stands.
        if (DescribeTreeRefusal(bare).empty())
        {
            build.foliageRefusal = "its leaves: " + DescribeTreeRefusal(build.result);
            build.result = bare;
        }
    }
    build.refusal = DescribeTreeRefusal(build.result);
    if (FAILED(build.result))
        return build;
    // S_FALSE is a success code: a tree that lost nodes gets past the check above, sways and is
    // returned.
    build.droppedNodes = build.result == S_FALSE;
    if (sways)
        if (const HRESULT swayed = tree->CreateSwayAnimation(windDirection, record.swayAngle, true);
            FAILED(swayed))
        {
            build.result = swayed;
            return build;
        }
    // The token is the caller's; the tree outlives it.
    tree->SetCancel(nullptr);
    build.tree = std::move(tree);
    return build;
}
