// Vertex blending: a single point whose blended position is worked out here from its weights and
// the palette's translations, and a lit point whose blended normal decides its colour. Every case
// is drawn with software vertex processing off and on, which must not change the picture.

#include "RenderFixture.h"

#include <cmath>
#include <cstring>

namespace
{
// A screen-space translation by (dx, dy) pixels; positions are clip coordinates (identity view and
// projection), so one pixel is 2 / kSize in clip space with y up.
D3DXMATRIX PixelShift(float dx, float dy)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, dx * 2.0f / RenderFixture::kSize, -dy * 2.0f / RenderFixture::kSize, 0.0f);
    return m;
}

struct BlendCase
{
    const char* name;
    DWORD fvf;
    DWORD vertexBlend;
    bool indexedEnable;
    int betaFloats;             // weights stored as floats before the index beta, if any
    float weights[4];           // the stored weights
    BYTE indices[4];            // the index beta's bytes in memory when the format carries one
    int expectedDx, expectedDy; // where the blend moves the point from its base pixel
};

// Palette translations in pixels, by entry; entries not listed stay identity.
struct PaletteEntry
{
    UINT index;
    float dx, dy;
};
const PaletteEntry kPalette[] = {{0, 8, 0}, {1, 0, 8},    {2, -8, 0},    {3, 0, -16},
                                 {7, 4, 4}, {17, -4, 12}, {200, 12, -4}, {255, -12, -8}};

// Expected moves: Σk<n wk·dk + (1 − Σ wk)·dn over the matrices the case uses.
const BlendCase kCases[] = {
    {"blending off", D3DFVF_XYZB1 | D3DFVF_DIFFUSE, D3DVBF_DISABLE, false, 1, {0.25f}, {}, 8, 0},
    {"0 weights, one matrix", D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DVBF_0WEIGHTS, false, 0, {}, {}, 8, 0},
    // 0.25·(8, 0) + 0.75·(0, 8)
    {"1 weight", D3DFVF_XYZB1 | D3DFVF_DIFFUSE, D3DVBF_1WEIGHTS, false, 1, {0.25f}, {}, 2, 6},
    // 0.25·(8, 0) + 0.5·(0, 8) + 0.25·(−8, 0)
    {"2 weights", D3DFVF_XYZB2 | D3DFVF_DIFFUSE, D3DVBF_2WEIGHTS, false, 2, {0.25f, 0.5f}, {}, 0, 4},
    // 0.5·(8, 0) + 0.25·(0, 8) + 0.125·(−8, 0) + 0.125·(0, −16)
    {"3 weights", D3DFVF_XYZB3 | D3DFVF_DIFFUSE, D3DVBF_3WEIGHTS, false, 3, {0.5f, 0.25f, 0.125f}, {}, 3, 0},
    // Only the first weight counts; the rest goes to matrix 1: 0.5·(8, 0) + 0.5·(0, 8)
    {"1 weight of 3 stored",
     D3DFVF_XYZB3 | D3DFVF_DIFFUSE,
     D3DVBF_1WEIGHTS,
     false,
     3,
     {0.5f, 0.25f, 0.25f},
     {},
     4,
     4},
    {"indexed, 0 weights",
     D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE,
     D3DVBF_0WEIGHTS,
     true,
     0,
     {},
     {200, 7, 0, 0},
     12,
     -4},
    // 0.25·(4, 4) + 0.75·(12, −4)
    {"indexed, 1 weight",
     D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE,
     D3DVBF_1WEIGHTS,
     true,
     1,
     {0.25f},
     {7, 200, 0, 0},
     10,
     -2},
    // 0.5·(−4, 12) + 0.25·(−12, −8) + 0.25·(4, 4)
    {"indexed, 2 weights",
     D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE,
     D3DVBF_2WEIGHTS,
     true,
     2,
     {0.5f, 0.25f},
     {17, 255, 7, 0},
     -4,
     5},
    // A D3DCOLOR index beta holds index 0 in red, 1 in green, 2 in blue, 3 in alpha: bytes B, G, R, A.
    {"colour-indexed, 0 weights",
     D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_DIFFUSE,
     D3DVBF_0WEIGHTS,
     true,
     0,
     {},
     {7, 0, 200, 0},
     12,
     -4},
    // As "indexed, 2 weights" with indices 17, 255, 7.
    {"colour-indexed, 2 weights",
     D3DFVF_XYZB3 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_DIFFUSE,
     D3DVBF_2WEIGHTS,
     true,
     2,
     {0.5f, 0.25f},
     {7, 255, 17, 0},
     -4,
     5},
    // 0.25·(12, −4) + 0.25·(−4, 12) + 0.25·(4, 4) + 0.25·(8, 0)
    {"indexed, 3 weights",
     D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE,
     D3DVBF_3WEIGHTS,
     true,
     3,
     {0.25f, 0.25f, 0.25f},
     {200, 17, 7, 0},
     5,
     3},
};

void Append(std::vector<BYTE>& bytes, const void* data, std::size_t size)
{
    const BYTE* p = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

class BlendingTest : public RenderFixture
{
protected:
    void SetPalette()
    {
        for (const PaletteEntry& entry : kPalette)
            state.world[entry.index] = PixelShift(entry.dx, entry.dy);
        Changed();
    }

    // One vertex of the case's format at screen (sx, sy): position, the float weights, the index
    // beta when the format has one, then the diffuse colour.
    static std::vector<BYTE> Vertex(const BlendCase& c, float sx, float sy)
    {
        std::vector<BYTE> bytes;
        const float position[3] = {ClipX(sx), ClipY(sy), 0.5f};
        Append(bytes, position, sizeof(position));
        Append(bytes, c.weights, sizeof(float) * c.betaFloats);
        if (c.fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR))
            Append(bytes, c.indices, 4);
        const D3DCOLOR white = 0xFFFFFFFF;
        Append(bytes, &white, sizeof(white));
        return bytes;
    }
};
} // namespace

TEST_F(BlendingTest, BlendedPointsMoveWhereTheWeightedMatricesSay)
{
    SetPalette();
    constexpr int kBaseX = 30, kBaseY = 28;
    for (const BlendCase& c : kCases)
    {
        for (BOOL software : {FALSE, TRUE})
        {
            SCOPED_TRACE(::testing::Message() << c.name << (software ? ", software" : ""));
            ClearTarget(0xFF000000);
            state.fvf = c.fvf;
            state.renderStates[D3DRS_VERTEXBLEND] = c.vertexBlend;
            state.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] = c.indexedEnable;
            state.softwareVertexProcessing = software;
            const std::vector<BYTE> vertex = Vertex(c, kBaseX, kBaseY);
            ASSERT_EQ(DrawBytes(D3DPT_POINTLIST, vertex, UINT(vertex.size()), 1), S_OK);
            const std::vector<std::pair<int, int>> lit = LitPixels();
            ASSERT_EQ(lit.size(), 1u);
            EXPECT_EQ(lit[0], std::make_pair(kBaseX + c.expectedDx, kBaseY + c.expectedDy));
        }
    }
}

TEST_F(BlendingTest, NormalsAreBlendedWithTheirMatrices)
{
    // Matrix A turns normals 60° about y, matrix B leaves them; both put the vertex at depth 0.5 in
    // the middle of the target. With weight 0.5 the normal (0, 0, −1) becomes
    // 0.5·(−sin 60°, 0, −cos 60°) + 0.5·(0, 0, −1) = (−0.433, 0, −0.75), of length cos 30°. Lit from
    // straight ahead, N·L is 0.75 as it stands and cos 30° once normalised.
    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, 60.0f * 0.017453292f);
    turned._43 = 0.5f;
    D3DXMATRIX straight;
    D3DXMatrixTranslation(&straight, 0.0f, 0.0f, 0.5f);

    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.8f, 0.6f, 1.0f};
    light.Direction = {0, 0, 1};
    state.lights[0] = light;
    state.lightEnabled[0] = true;
    state.material = {};
    state.material.Diffuse = {0.9f, 1.0f, 0.5f, 1.0f};
    state.renderStates[D3DRS_LIGHTING] = TRUE;
    state.renderStates[D3DRS_AMBIENT] = 0;

    struct Vertex
    {
        float x, y, z;
        float weight;
        BYTE indices[4];
        float nx, ny, nz;
    };
    struct Case
    {
        const char* name;
        bool indexed;
        bool normalize;
        double dot;
    };
    const Case cases[] = {{"non-indexed", false, false, 0.75},
                          {"non-indexed, normalised", false, true, std::sqrt(0.75)},
                          {"indexed", true, false, 0.75},
                          {"indexed, normalised", true, true, std::sqrt(0.75)}};
    for (const Case& c : cases)
    {
        for (BOOL software : {FALSE, TRUE})
        {
            SCOPED_TRACE(::testing::Message() << c.name << (software ? ", software" : ""));
            ClearTarget(0xFF000000);
            state.softwareVertexProcessing = software;
            state.renderStates[D3DRS_NORMALIZENORMALS] = c.normalize;
            state.renderStates[D3DRS_VERTEXBLEND] = D3DVBF_1WEIGHTS;
            state.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] = c.indexed;
            state.world[0] = c.indexed ? PixelShift(20, 20) : turned;
            state.world[1] = c.indexed ? PixelShift(-20, -20) : straight;
            state.world[40] = turned;
            state.world[90] = straight;
            Changed();
            if (c.indexed)
            {
                state.fvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL;
                ASSERT_EQ(
                    Draw(D3DPT_POINTLIST, std::vector<Vertex>{{0, 0, 0, 0.5f, {40, 90, 0, 0}, 0, 0, -1}}, 1),
                    S_OK);
            }
            else
            {
                struct PlainVertex
                {
                    float x, y, z, weight, nx, ny, nz;
                };
                state.fvf = D3DFVF_XYZB1 | D3DFVF_NORMAL;
                ASSERT_EQ(Draw(D3DPT_POINTLIST, std::vector<PlainVertex>{{0, 0, 0, 0.5f, 0, 0, -1}}, 1),
                          S_OK);
            }
            EXPECT_TRUE(Near(context.Pixel(kSize / 2, kSize / 2), 0.9 * c.dot, 0.8 * c.dot, 0.3 * c.dot));
        }
    }
}
