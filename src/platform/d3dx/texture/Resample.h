#pragma once
// Scaling an image to another size, for the top level and for each mip level below it.

#include "platform/d3dx/texture/ArgbImage.h"

enum class ResampleFilter
{
    None,  // no scaling: the image's top-left corner kept, anything beyond it transparent black
    Point, // each texel copied from the source texel under its top-left corner
    Box,   // each texel the mean of the source area it covers, texels weighted by their share
};

// `source` scaled to `width` × `height` (both at least 1); channels are rounded to nearest.
ArgbImage ResampleImage(const ArgbImage& source, UINT width, UINT height, ResampleFilter filter);
