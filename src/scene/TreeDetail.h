#pragma once
// Level of detail for trees: whether a frame draws a tree with its full bark or with the low
// build (TreeModel::BuildLowDetail), chosen by how many pixels the tree covers on screen. The size
// that switches a tree down lies below the one that switches it back, so a tree near the border
// keeps its detail from frame to frame instead of flickering between the two.

#include "platform/core/D3DXMath.h"
#include "platform/d3d9/D3D9.h"
#include "tree/TreeModel.h"

class TreeDetail
{
public:
    // Projected sizes in pixels (the height of the sphere around a tree's box): a tree goes low
    // below `lowBelow` and back to full above `fullAbove`.
    struct Sizes
    {
        float lowBelow = 200.0f;
        float fullAbove = 250.0f;
    };

    // The device's view, projection and viewport height; false when they cannot be read.
    bool Read(IDirect3DDevice9* device);
    void Set(const D3DXMATRIX& view, const D3DXMATRIX& projection, DWORD viewportHeight);
    // Sizes for the builds made from now on.
    void SetSizes(const Sizes& sizes) { this->sizes = sizes; }
    const Sizes& GetSizes() const { return sizes; }

    // The height in pixels of the sphere around [low, high], taken at the sphere's nearest depth
    // so that it never comes out smaller than the tree shows; infinite for a sphere that reaches
    // the eye's plane or a box that is not finite.
    float ProjectedPixels(const D3DXVECTOR3& low, const D3DXVECTOR3& high) const;
    // The low build for the largest size a tree is drawn low at: each ring at most half a pixel
    // inside its circle, and the rings between frames left out only on branches under a pixel
    // across.
    TreeModel::LowDetail Build() const { return {sizes.fullAbove, 0.5f, 4, 1.0f}; }
    // Whether a tree `pixels` high is drawn with the low build, `wasLow` saying how it was drawn
    // the frame before.
    bool ChoosesLow(float pixels, bool wasLow) const
    {
        return wasLow ? pixels <= sizes.fullAbove : pixels < sizes.lowBelow;
    }

private:
    D3DXMATRIX view;
    D3DXMATRIX projection;
    float viewportHeight = 0.0f;
    Sizes sizes;
};
