#include "tree/TreeModel.h"

TreeModel::TreeModel()
    : barkMaterial{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f}
{
}

void TreeModel::SetGrowthParams(const TreeGrowthParams& growthParams)
{
    params = growthParams;
}

void TreeModel::SetBarkMaterial(const char* textureName, const D3DMATERIAL9* material)
{
    // Assigned, not freed and copied: the caller may hand back the name it got from this model.
    barkTextureName = textureName ? textureName : "";
    if (material)
        barkMaterial = *material;
}
