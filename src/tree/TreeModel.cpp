#include "tree/TreeModel.h"

#include <cstring>
#include <new>

TreeModel::TreeModel()
    : barkMaterial{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f}
{
}

TreeModel::~TreeModel()
{
    FreeSkeleton();
    delete[] barkTextureName;
}

void TreeModel::SetGrowthParams(const TreeGrowthParams& growthParams)
{
    params = growthParams;
}

void TreeModel::SetBarkMaterial(const char* textureName, const D3DMATERIAL9* material)
{
    delete[] barkTextureName;
    barkTextureName = nullptr;
    if (material)
        barkMaterial = *material;
    if (textureName)
    {
        const std::size_t size = std::strlen(textureName) + 1;
        barkTextureName = new (std::nothrow) char[size];
        if (barkTextureName)
            std::memcpy(barkTextureName, textureName, size);
    }
}
