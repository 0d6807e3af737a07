#pragma once
// A tree grown from a tree entity's record, with the checks the world load applies: parameters the
// growth cannot use and a tree past the growth budget are refused with the reason, and the tree
// sways when the record's flags ask. The world load and the tree lab's rebuilds both grow trees
// through it, so a tree edited in the lab is the tree the file would load.

#include "platform/d3d9/D3D9.h"
#include "tree/TreeModel.h"
#include "worldfile/KscEntityRecords.h"

#include <memory>
#include <string>

class MaterialResolver;

struct TreeBuild
{
    // The finished tree; null when it was refused or could not be built.
    std::unique_ptr<TreeModel> tree;
    // Why the record makes no tree, in words for a message ("unusable parameters: ..."); empty
    // when it was built or failed for a reason of the machine (then `result` says which).
    std::string refusal;
    HRESULT result = S_OK;
    // Growth left out nodes it could not find memory for; the tree is smaller than asked.
    bool droppedNodes = false;
    // Why the tree was built without the leaves it was given (unusable foliage parameters, leaves
    // past the budget); empty when it has them or was given none.
    std::string foliageRefusal;
};

// Grows, builds and (when the flags ask) sways the record's tree on `device`, resolving its bark
// and leaves through `resolver`, which must outlive the build only. With `foliage` the tree gets
// those leaves; foliage it cannot use leaves the tree bare, with the reason in foliageRefusal. The
// build polls `cancel` (null: none) and stops with TREE_E_CANCELLED and no tree once it is set.
TreeBuild BuildTreeFromRecord(const KscTreeRecord& record, MaterialResolver* resolver,
                              IDirect3DDevice9* device, const KscFoliageRecord* foliage = nullptr,
                              const TreeCancel* cancel = nullptr);
