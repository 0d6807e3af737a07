#pragma once
// What a model asks its owner for each material of a mesh it makes: the id the owner draws that
// material under, which replaces the material's index in the mesh's attribute ids. The model layer
// defines it; the world scene implements it with its shared attribute table.

#include "platform/d3dx/anim/D3DXFrame.h"

class MaterialResolver
{
public:
    // The attribute id of a (texture file name, material) pair. `textureFileName` is null for a
    // material without a texture, `effect` null when the mesh came without effect instances.
    virtual DWORD ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                                  const D3DXEFFECTINSTANCE* effect) = 0;

protected:
    // Not deleted through this interface: the owner keeps the resolver alive as long as its models.
    ~MaterialResolver() = default;
};
