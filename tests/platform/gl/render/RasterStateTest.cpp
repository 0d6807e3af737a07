// Culling, fill modes, depth states, the viewport and the transform chain, read back from the
// target. Positions are worked out here by hand from the matrices and Direct3D's screen mapping:
// pixel (i, j) has its centre at screen position (i, j), counted from the top left.

#include "RenderFixture.h"

#include <cmath>

namespace
{
struct ColorVertex
{
    float x, y, z;
    D3DCOLOR diffuse;
};

constexpr D3DCOLOR kRed = 0xFFFF0000;
constexpr D3DCOLOR kGreen = 0xFF00FF00;
constexpr D3DCOLOR kBlue = 0xFF0000FF;

class RasterStateTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        state.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    }

    // A vertex at screen position (sx, sy).
    static ColorVertex At(float sx, float sy, float z, D3DCOLOR color)
    {
        return {ClipX(sx), ClipY(sy), z, color};
    }

    // Two triangles covering the pixels [left, right) × [top, bottom).
    void DrawRect(int left, int top, int right, int bottom, float z, D3DCOLOR color)
    {
        const float l = float(left) - 0.5f, t = float(top) - 0.5f, r = float(right) - 0.5f,
                    b = float(bottom) - 0.5f;
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                       std::vector<ColorVertex>{At(l, t, z, color), At(r, t, z, color), At(l, b, z, color),
                                                At(r, b, z, color)},
                       2),
                  S_OK);
    }

    bool IsColor(int x, int y, D3DCOLOR color) const
    {
        const Rgba p = context.Pixel(x, y);
        return p.r == int((color >> 16) & 0xFF) && p.g == int((color >> 8) & 0xFF) &&
               p.b == int(color & 0xFF);
    }
};

// Clockwise on screen (y down): right along the top, then back to the bottom left.
const std::vector<ColorVertex> kClockwise = {{RenderFixture::ClipX(4), RenderFixture::ClipY(4), 0.5f, kRed},
                                             {RenderFixture::ClipX(28), RenderFixture::ClipY(4), 0.5f, kRed},
                                             {RenderFixture::ClipX(4), RenderFixture::ClipY(28), 0.5f, kRed}};
const std::vector<ColorVertex> kCounterClockwise = {
    {RenderFixture::ClipX(36), RenderFixture::ClipY(4), 0.5f, kGreen},
    {RenderFixture::ClipX(36), RenderFixture::ClipY(28), 0.5f, kGreen},
    {RenderFixture::ClipX(60), RenderFixture::ClipY(4), 0.5f, kGreen}};
} // namespace

TEST_F(RasterStateTest, CullModesDropTheTrianglesOfTheirWinding)
{
    struct Case
    {
        DWORD cullMode;
        bool clockwiseShown;
        bool counterClockwiseShown;
    };
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cullMode);
        ClearTarget(0xFF000000);
        state.renderStates[D3DRS_CULLMODE] = c.cullMode;
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, kClockwise, 1), S_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, kCounterClockwise, 1), S_OK);
        EXPECT_EQ(IsColor(8, 8, kRed), c.clockwiseShown);
        EXPECT_EQ(IsColor(40, 8, kGreen), c.counterClockwiseShown);
    }
}

TEST_F(RasterStateTest, FillModesDrawVerticesEdgesOrInteriors)
{
    struct Case
    {
        DWORD fillMode;
        bool corner;   // a vertex
        bool edge;     // the middle of the top edge
        bool interior; // away from every edge and the diagonal
    };
    const Case cases[] = {{D3DFILL_POINT, true, false, false},
                          {D3DFILL_WIREFRAME, true, true, false},
                          {D3DFILL_SOLID, true, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fillMode);
        ClearTarget(0xFF000000);
        state.renderStates[D3DRS_FILLMODE] = c.fillMode;
        // Vertices on pixel centres, so points and edges fall on whole pixels.
        ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                       std::vector<ColorVertex>{At(8, 8, 0.5f, kBlue), At(56, 8, 0.5f, kBlue),
                                                At(8, 56, 0.5f, kBlue), At(56, 56, 0.5f, kBlue)},
                       2),
                  S_OK);
        EXPECT_EQ(IsColor(8, 8, kBlue), c.corner);
        EXPECT_EQ(IsColor(30, 8, kBlue), c.edge);
        EXPECT_EQ(IsColor(8, 30, kBlue), c.edge);
        EXPECT_EQ(IsColor(20, 30, kBlue), c.interior);
        EXPECT_TRUE(IsColor(60, 60, 0xFF000000));
    }
}

TEST_F(RasterStateTest, DepthStatesDecideWhichQuadShows)
{
    struct Case
    {
        const char* name;
        DWORD zEnable;
        DWORD zFunction;
        float secondZ;
        D3DCOLOR shown;
    };
    // The first quad is red at depth 0.5; the second is green.
    const Case cases[] = {
        {"less-equal, behind", D3DZB_TRUE, D3DCMP_LESSEQUAL, 0.7f, kRed},
        {"less-equal, in front", D3DZB_TRUE, D3DCMP_LESSEQUAL, 0.3f, kGreen},
        {"less-equal, level", D3DZB_TRUE, D3DCMP_LESSEQUAL, 0.5f, kGreen},
        {"less, level", D3DZB_TRUE, D3DCMP_LESS, 0.5f, kRed},
        {"greater, behind", D3DZB_TRUE, D3DCMP_GREATER, 0.7f, kGreen},
        {"equal, level", D3DZB_TRUE, D3DCMP_EQUAL, 0.5f, kGreen},
        {"never", D3DZB_TRUE, D3DCMP_NEVER, 0.3f, kRed},
        {"always, behind", D3DZB_TRUE, D3DCMP_ALWAYS, 0.9f, kGreen},
        {"depth test off, behind", D3DZB_FALSE, D3DCMP_LESSEQUAL, 0.9f, kGreen},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000);
        state.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
        state.renderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
        DrawRect(0, 0, kSize, kSize, 0.5f, kRed);
        state.renderStates[D3DRS_ZENABLE] = c.zEnable;
        state.renderStates[D3DRS_ZFUNC] = c.zFunction;
        DrawRect(0, 0, kSize, kSize, c.secondZ, kGreen);
        EXPECT_TRUE(IsColor(32, 32, c.shown));
    }
}

TEST_F(RasterStateTest, DepthWritesOffLeaveTheDepthBufferAlone)
{
    state.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
    DrawRect(0, 0, kSize, kSize, 0.5f, kRed);
    state.renderStates[D3DRS_ZWRITEENABLE] = FALSE;
    DrawRect(0, 0, kSize, kSize, 0.3f, kGreen);
    EXPECT_TRUE(IsColor(32, 32, kGreen));
    state.renderStates[D3DRS_ZWRITEENABLE] = TRUE;
    // Behind the green quad but in front of the depth 0.5 still stored.
    DrawRect(0, 0, kSize, kSize, 0.4f, kBlue);
    EXPECT_TRUE(IsColor(32, 32, kBlue));
    DrawRect(0, 0, kSize, kSize, 0.45f, kRed);
    EXPECT_TRUE(IsColor(32, 32, kBlue));
}

TEST_F(RasterStateTest, ClipDepthRunsFromZeroToOne)
{
    struct Case
    {
        float z;
        bool shown;
    };
    // GL's own convention would keep z from −1; Direct3D clips below 0.
    const Case cases[] = {{-0.5f, false}, {-0.05f, false}, {0.05f, true}, {0.95f, true}, {1.05f, false}};
    state.renderStates[D3DRS_ZENABLE] = D3DZB_FALSE;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.z);
        ClearTarget(0xFF000000);
        DrawRect(0, 0, kSize, kSize, c.z, kRed);
        EXPECT_EQ(IsColor(32, 32, kRed), c.shown);
    }
}

TEST_F(RasterStateTest, ViewportDepthRangeScalesTheStoredDepth)
{
    // A quad at z 0 in a viewport of depths 0.5 to 1 stores 0.5: a later quad at 0.4 passes
    // LESSEQUAL, one at 0.6 does not.
    state.renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
    state.viewport.MinZ = 0.5f;
    ++state.transformSerial;
    DrawRect(0, 0, kSize, kSize, 0.0f, kRed);
    state.viewport.MinZ = 0.0f;
    ++state.transformSerial;
    DrawRect(0, 0, 32, kSize, 0.4f, kGreen);
    DrawRect(32, 0, kSize, kSize, 0.6f, kBlue);
    EXPECT_TRUE(IsColor(16, 32, kGreen));
    EXPECT_TRUE(IsColor(48, 32, kRed));
}

TEST_F(RasterStateTest, ViewportCountsFromTheTopLeft)
{
    state.viewport = {40, 8, 16, 24, 0.0f, 1.0f};
    ++state.transformSerial;
    // The whole clip square: it fills the viewport exactly.
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                   std::vector<ColorVertex>{
                       {-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}, {1, -1, 0.5f, kRed}},
                   2),
              S_OK);
    const std::vector<std::pair<int, int>> lit = LitPixels();
    ASSERT_EQ(lit.size(), 16u * 24u);
    EXPECT_EQ(lit.front(), std::make_pair(40, 8));
    EXPECT_EQ(lit.back(), std::make_pair(55, 31));
}

TEST_F(RasterStateTest, PointsLandWhereWorldViewAndProjectionPutThem)
{
    D3DXMATRIX world, rotation, translation, view, projection;
    D3DXMatrixRotationY(&rotation, 0.4f);
    D3DXMatrixTranslation(&translation, 0.5f, -0.25f, 1.0f);
    D3DXMatrixMultiply(&world, &rotation, &translation);
    const D3DXVECTOR3 eye(1.0f, 2.0f, -6.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, 0.5f, 50.0f);
    state.world[0] = world;
    state.view = view;
    state.projection = projection;
    Changed();

    const D3DXMATRIX* chain[] = {&world, &view, &projection};
    const float points[][3] = {{0, 0, 0}, {1, 0.5f, -0.5f}, {-1.5f, -1, 0.5f}, {0.3f, 1.2f, 2}};
    for (const auto& p : points)
    {
        SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1] << ", " << p[2]);
        ClearTarget(0xFF000000);
        // v·W·V·P by hand in double precision, then the divide by w and Direct3D's viewport mapping.
        double v[4] = {p[0], p[1], p[2], 1.0};
        for (const D3DXMATRIX* m : chain)
        {
            double out[4] = {};
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row)
                    out[column] += v[row] * double(m->m[row][column]);
            std::copy(out, out + 4, v);
        }
        const double sx = (v[0] / v[3] + 1.0) * 0.5 * kSize;
        const double sy = (1.0 - v[1] / v[3]) * 0.5 * kSize;
        ASSERT_EQ(Draw(D3DPT_POINTLIST, std::vector<ColorVertex>{{p[0], p[1], p[2], kRed}}, 1), S_OK);
        const std::vector<std::pair<int, int>> lit = LitPixels();
        ASSERT_EQ(lit.size(), 1u) << "expected near " << sx << ", " << sy;
        EXPECT_LE(std::abs(lit[0].first - sx), 0.5 + 1e-3);
        EXPECT_LE(std::abs(lit[0].second - sy), 0.5 + 1e-3);
    }
}
