#include "tree/TreeModel.h"

TreeModel::TreeModel()
    : barkMaterial{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f},
      // White: each leaf's vertex colour is its diffuse and ambient colour.
      leafMaterial{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f}
{
}

void TreeModel::SetFoliage(const TreeFoliageParams* foliageParams, const char* textureName)
{
    hasFoliage = foliageParams != nullptr;
    foliage = foliageParams ? *foliageParams : TreeFoliageParams{};
    leafTextureName = textureName ? textureName : "";
}

void TreeModel::SetGrowthParams(const TreeGrowthParams& growthParams)
{
    params = growthParams;
}

void TreeModel::SetGrowthBudget(std::size_t nodes, std::size_t vertices)
{
    nodeBudget = nodes;
    vertexBudget = vertices;
}

void TreeModel::SetBarkMaterial(const char* textureName, const D3DMATERIAL9* material)
{
    // Assigned, not freed and copied: the caller may hand back the name it got from this model.
    barkTextureName = textureName ? textureName : "";
    if (material)
        barkMaterial = *material;
}

std::string DescribeTreeRefusal(HRESULT result)
{
    if (result == TREE_E_OVERBUDGET)
        return "the tree would grow past the growth budget of " + std::to_string(kMaxTreeVertices) +
               " vertices and " + std::to_string(kMaxTreeNodes) + " nodes";
    if (result == TREE_E_NOTFINITE)
        return "the parameters make geometry that is not finite";
    return "";
}
