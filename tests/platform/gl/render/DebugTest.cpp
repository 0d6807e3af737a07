/*
 * Draws one point and prints the pixels with any red, asserting only that the draw succeeds.
 */
#include "RenderFixture.h"
#include <cstdio>
TEST_F(RenderFixture, Debug)
{
    struct V { float x, y, z; };
    state.fvf = D3DFVF_XYZ;
    ASSERT_EQ(Draw(D3DPT_POINTLIST, std::vector<V>{{ClipX(10), ClipY(20), 0.5f}}, 1), S_OK);
    for (int y = 0; y < 64; ++y) for (int x = 0; x < 64; ++x) if (context.Pixel(x, y).r > 0) printf("lit %d %d\n", x, y);
}
