// Line lists from user memory with position and diffuse colour, as the skeleton view draws them:
// lighting off and the depth test always passing, over geometry nearer to the eye.

#include "RenderFixture.h"

namespace
{
struct LineVertex
{
    float x, y, z;
    D3DCOLOR diffuse;
};
static_assert(sizeof(LineVertex) == 16);

class LineListTest : public RenderFixture
{
protected:
    static LineVertex At(float sx, float sy, float z, D3DCOLOR color)
    {
        return {ClipX(sx), ClipY(sy), z, color};
    }

    bool IsColor(int x, int y, D3DCOLOR color) const
    {
        const Rgba p = context.Pixel(x, y);
        return p.r == int((color >> 16) & 0xFF) && p.g == int((color >> 8) & 0xFF) &&
               p.b == int(color & 0xFF);
    }
};
} // namespace

TEST_F(LineListTest, EachPairOfVerticesDrawsOneLineInItsColour)
{
    // A nearer grey quad first: the lines lie behind it and show only because ZFUNC is ALWAYS.
    struct PlainVertex
    {
        float x, y, z;
        D3DCOLOR diffuse;
    };
    state.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
    state.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    const D3DCOLOR grey = 0xFF404040;
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                   std::vector<PlainVertex>{
                       {-1, 1, 0.2f, grey}, {1, 1, 0.2f, grey}, {-1, -1, 0.2f, grey}, {1, -1, 0.2f, grey}},
                   2),
              S_OK);

    state.renderStates[D3DRS_ZFUNC] = D3DCMP_ALWAYS;
    const LineVertex lines[] = {At(4, 10, 0.9f, 0xFFFF0000),  At(40, 10, 0.9f, 0xFFFF0000),
                                At(50, 4, 0.9f, 0xFF0000FF),  At(50, 40, 0.9f, 0xFF0000FF),
                                At(10, 50, 0.9f, 0xFF00FF00), At(30, 50, 0.9f, 0xFF00FF00)};
    ASSERT_EQ(renderer.DrawUser(state, D3DPT_LINELIST, 3, lines, sizeof(LineVertex)), S_OK);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    for (int x = 5; x < 39; ++x)
        EXPECT_TRUE(IsColor(x, 10, 0xFFFF0000)) << x;
    for (int y = 5; y < 39; ++y)
        EXPECT_TRUE(IsColor(50, y, 0xFF0000FF)) << y;
    for (int x = 11; x < 29; ++x)
        EXPECT_TRUE(IsColor(x, 50, 0xFF00FF00)) << x;
    // Nothing joins the lines to each other.
    EXPECT_TRUE(IsColor(45, 25, grey));
    EXPECT_TRUE(IsColor(20, 30, grey));
    EXPECT_TRUE(IsColor(20, 11, grey));
    EXPECT_TRUE(IsColor(20, 9, grey));
}

TEST_F(LineListTest, UserDrawsRejectWhatTheyCannotDraw)
{
    state.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    const LineVertex line[] = {At(4, 10, 0.5f, 0xFFFF0000), At(40, 10, 0.5f, 0xFFFF0000)};
    EXPECT_EQ(renderer.DrawUser(state, D3DPT_LINELIST, 1, nullptr, 16), D3DERR_INVALIDCALL);
    EXPECT_EQ(renderer.DrawUser(state, D3DPT_LINELIST, 1, line, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(renderer.DrawUser(state, D3DPRIMITIVETYPE(99), 1, line, 16), D3DERR_INVALIDCALL);
    state.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    EXPECT_EQ(renderer.DrawUser(state, D3DPT_LINELIST, 1, line, 16), D3DERR_INVALIDCALL);
    EXPECT_TRUE(LitPixels().empty());
}
