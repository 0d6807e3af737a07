// The one reading of vertex formats, over every blended position type, both kinds of packed index
// beta, with and without normals: offsets worked out here from the component sizes.

#include "platform/d3d9/FvfLayout.h"

#include <gtest/gtest.h>

namespace
{
constexpr DWORD kPositions[] = {D3DFVF_XYZ,   D3DFVF_XYZB1, D3DFVF_XYZB2,
                                D3DFVF_XYZB3, D3DFVF_XYZB4, D3DFVF_XYZB5};

TEST(FvfLayoutTest, BlendedFormatsPlaceWeightsIndicesAndNormalInOrder)
{
    for (UINT betas = 0; betas <= 5; ++betas)
        for (DWORD packing : {DWORD(0), D3DFVF_LASTBETA_UBYTE4, D3DFVF_LASTBETA_D3DCOLOR})
            for (bool normal : {false, true})
            {
                const DWORD fvf = kPositions[betas] | packing | (normal ? D3DFVF_NORMAL : 0) | D3DFVF_TEX1;
                SCOPED_TRACE(testing::Message() << "FVF 0x" << std::hex << fvf);
                const FvfLayout layout = DescribeFvf(fvf);
                const bool packed = packing != 0;
                if (packed && betas == 0)
                {
                    EXPECT_FALSE(layout.valid);
                    continue;
                }
                ASSERT_TRUE(layout.valid);
                const UINT floats = betas - (packed ? 1 : 0);
                EXPECT_EQ(layout.positionFloats, 3u);
                EXPECT_EQ(layout.blendFloats, floats);
                EXPECT_EQ(layout.blendWeights, betas > 0 ? 12u : FvfLayout::kAbsent);
                EXPECT_EQ(layout.packedBeta, packed ? 12 + 4 * floats : FvfLayout::kAbsent);
                EXPECT_EQ(layout.packedAsColor, packing == D3DFVF_LASTBETA_D3DCOLOR);
                const UINT afterBetas = 12 + 4 * betas;
                EXPECT_EQ(layout.normal, normal ? afterBetas : FvfLayout::kAbsent);
                const UINT texture = afterBetas + (normal ? 12 : 0);
                EXPECT_EQ(layout.texCount, 1u);
                EXPECT_EQ(layout.texOffset[0], texture);
                EXPECT_EQ(layout.size, texture + 8);
            }
}

TEST(FvfLayoutTest, FormatsNoVertexCanHaveAreInvalid)
{
    const DWORD invalid[] = {
        0,
        D3DFVF_NORMAL,
        D3DFVF_XYZ | 0x900,                                               // nine texture sets
        D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4,                              // packed beta without a beta
        D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR, // two packings at once
        0x400C,                                                           // no such position type
        D3DFVF_XYZ | 0x2000,                                              // a bit no component uses
    };
    for (DWORD fvf : invalid)
        EXPECT_FALSE(DescribeFvf(fvf).valid) << std::hex << fvf;
    EXPECT_EQ(DescribeFvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE).positionFloats, 4u);
    EXPECT_EQ(DescribeFvf(D3DFVF_XYZW | D3DFVF_DIFFUSE).diffuse, 16u);
}
} // namespace
