// Per-vertex lighting read back from a lit grid, against the lighting equation evaluated here in
// double precision and interpolated across each triangle as Gouraud shading does.

#include "RenderFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
struct Vec
{
    double x, y, z;
};
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(double s, Vec a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector comes back unchanged instead of dividing by zero. That happens to the half vector
// when the light lies exactly opposite the eye; N·H is then 0.
Vec Normalize(Vec a)
{
    const double length = std::sqrt(Dot(a, a));
    return length > 0 ? (1.0 / length) * a : a;
}

// The two parts stay apart because each is interpolated on its own and they are added per pixel
// afterwards.
struct Lit
{
    Vec diffuse;  // clamped
    Vec specular; // clamped
};

Vec Rgb(const D3DCOLORVALUE& c)
{
    return {c.r, c.g, c.b};
}
Vec Mul(Vec a, Vec b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
Vec Saturate(Vec a)
{
    return {std::clamp(a.x, 0.0, 1.0), std::clamp(a.y, 0.0, 1.0), std::clamp(a.z, 0.0, 1.0)};
}

// colour = Me + Ga·Ma + Σ atten·spot·(La·Ma + Ld·Md·max(0, N·L) + Ls·Ms·max(0, N·H)^P), camera space,
// H = normalize(E + L). A local viewer sits at the origin, E = normalize(-v); otherwise it is
// infinitely far along the view axis of the left-handed camera space, E = (0, 0, -1).
Lit LightVertex(const D3DMATERIAL9& m, const std::vector<D3DLIGHT9>& lights, Vec ambient, Vec v, Vec n,
                bool localViewer = true)
{
    Vec ambientSum{0, 0, 0}, diffuseSum{0, 0, 0}, specularSum{0, 0, 0};
    const Vec toEye = localViewer ? Normalize(Vec{0, 0, 0} - v) : Vec{0, 0, -1};
    for (const D3DLIGHT9& light : lights)
    {
        Vec l;
        double factor = 1;
        // Done for every type: a point light's zero direction passes through Normalize unharmed
        // and is not used.
        const Vec direction = Normalize({light.Direction.x, light.Direction.y, light.Direction.z});
        if (light.Type == D3DLIGHT_DIRECTIONAL)
        {
            // L points from the vertex towards the light, against the direction the light travels.
            l = Vec{0, 0, 0} - direction;
        }
        else
        {
            const Vec offset = Vec{light.Position.x, light.Position.y, light.Position.z} - v;
            const double d = std::sqrt(Dot(offset, offset));
            // Out of range drops the light's ambient share too, not just diffuse and specular.
            if (d > light.Range)
                continue;
            l = Normalize(offset);
            // With the point light of LightingCases, a distance of 1 gives 1 / (0.4 + 0.5 + 0.3),
            // about 0.83. A directional light keeps the factor 1.
            factor = 1.0 / (light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d);
            if (light.Type == D3DLIGHT_SPOT)
            {
                // Cosine of the angle between the spot's axis and the ray from the light to the
                // vertex; a larger value is nearer the axis.
                const double rho = Dot(Vec{0, 0, 0} - direction, l);
                // Theta and Phi are full cone angles, hence the halves: 0.5 and 1.6 radians give
                // cosines of about 0.969 and 0.697.
                const double cosTheta = std::cos(light.Theta / 2), cosPhi = std::cos(light.Phi / 2);
                if (rho <= cosPhi)
                    continue;
                // Between the cones the light fades from 1 to 0. With those cosines and falloff
                // 1.5, rho 0.8 gives (0.103 / 0.272)^1.5, about 0.23. The check above keeps the
                // base of the power positive.
                if (rho <= cosTheta)
                    factor *= std::pow((rho - cosPhi) / (cosTheta - cosPhi), light.Falloff);
            }
        }
        ambientSum = ambientSum + factor * Rgb(light.Ambient);
        diffuseSum = diffuseSum + factor * std::max(0.0, Dot(n, l)) * Rgb(light.Diffuse);
        const Vec h = Normalize(toEye + l);
        // The highlight depends on N·H alone and is not cut off where N·L is negative, so it must
        // not be folded into the diffuse test.
        specularSum =
            specularSum + factor * std::pow(std::max(0.0, Dot(n, h)), m.Power) * Rgb(light.Specular);
    }
    // Clamping waits until all lights are summed; clamping each light separately would give a
    // different result for bright sums.
    const Vec color = Rgb(m.Emissive) + Mul(ambient, Rgb(m.Ambient)) + Mul(ambientSum, Rgb(m.Ambient)) +
                      Mul(diffuseSum, Rgb(m.Diffuse));
    return {Saturate(color), Saturate(Mul(specularSum, Rgb(m.Specular)))};
}

// The member order and the six packed floats must match D3DFVF_XYZ | D3DFVF_NORMAL, which
// SetLighting selects.
struct GridVertex
{
    float x, y, z;
    float nx, ny, nz;
};

constexpr int kCells = 8;
constexpr int kCellPixels = RenderFixture::kSize / kCells;

// Attenuation0 of 1 keeps the divisor from being zero and leaves the light undimmed until a test
// sets other terms. Position, direction and cone angles start at zero, so each type must fill in
// what it uses.
D3DLIGHT9 MakeLight(D3DLIGHTTYPE type)
{
    D3DLIGHT9 light = {};
    light.Type = type;
    light.Diffuse = {0.9f, 0.7f, 0.5f, 1};
    light.Specular = {0.6f, 0.6f, 0.6f, 1};
    light.Ambient = {0.1f, 0.2f, 0.05f, 1};
    light.Range = 100;
    light.Attenuation0 = 1;
    return light;
}

struct LightingCase
{
    const char* name;
    D3DLIGHT9 light;
    bool specular;
};

// The order matters: LightsFollowTheViewIntoCameraSpace picks entries 1, 3 and 5 as the
// directional, point and spot light.
std::vector<LightingCase> LightingCases()
{
    D3DLIGHT9 directional = MakeLight(D3DLIGHT_DIRECTIONAL);
    directional.Direction = {0.3f, -0.4f, 0.866f};
    D3DLIGHT9 point = MakeLight(D3DLIGHT_POINT);
    point.Position = {0.2f, -0.3f, 0.1f};
    // The grid lies at z 0.5, so this range cuts across it: a vertex near (-1, 1) is about 1.8
    // away and gets nothing, while those near the light are lit.
    point.Range = 1.2f;
    point.Attenuation0 = 0.4f;
    point.Attenuation1 = 0.5f;
    point.Attenuation2 = 0.3f;
    D3DLIGHT9 spot = MakeLight(D3DLIGHT_SPOT);
    // One unit in front of the grid, the inner cone reaches about 0.26 from the axis and the outer
    // one about 1.03, so full light, the fade and darkness all occur on the grid.
    spot.Position = {-0.1f, 0.1f, -0.5f};
    spot.Direction = {0.1f, 0, 1};
    spot.Theta = 0.5f;
    spot.Phi = 1.6f;
    spot.Falloff = 1.5f;
    spot.Attenuation1 = 0.2f;
    return {{"directional", directional, false},
            {"directional specular", directional, true},
            {"point", point, false},
            {"point specular", point, true},
            {"spot", spot, false},
            {"spot specular", spot, true}};
}

// Tests build vertices, call SetLighting, draw, and then compare. The expected colours come from
// the same vertices and state.material that the renderer is given, so neither may change between
// the draw and the comparison.
class LightingTest : public RenderFixture
{
protected:
    // A grid over the whole target at depth 0.5 with normals tilted per vertex, so lighting varies
    // across it.
    void BuildGrid()
    {
        // Eight cells need nine vertices along each side. Unlike BuildPoints this appends without
        // clearing, so call it once per test.
        for (int row = 0; row <= kCells; ++row)
        {
            for (int column = 0; column <= kCells; ++column)
            {
                // Pixel centres sit at whole screen positions, so cell borders at half positions
                // make each cell cover whole pixels.
                const float sx = column * kCellPixels - 0.5f, sy = row * kCellPixels - 0.5f;
                const Vec n = Normalize({0.1 * (column - 4), -0.08 * (row - 4), -1.0});
                vertices.push_back({ClipX(sx), ClipY(sy), 0.5f, float(n.x), float(n.y), float(n.z)});
            }
        }
        for (int row = 0; row < kCells; ++row)
        {
            for (int column = 0; column < kCells; ++column)
            {
                // Rows hold nine vertices: row 1, column 2 gives tl 11, tr 12, bl 20 and br 21.
                const WORD tl = WORD(row * (kCells + 1) + column), tr = WORD(tl + 1);
                const WORD bl = WORD(tl + kCells + 1), br = WORD(bl + 1);
                // Both triangles share the diagonal from tr to bl. Expected splits the cell the
                // same way, so the two must change together.
                indices.insert(indices.end(), {tl, tr, bl, bl, tr, br});
            }
        }
    }

    // Treats the stored position and normal as already in camera space, and normalises the normal
    // to match the NORMALIZENORMALS setting of SetLighting.
    Lit LitAt(int index, const std::vector<D3DLIGHT9>& lights, Vec ambient, bool localViewer = true) const
    {
        const GridVertex& v = vertices[index];
        return LightVertex(state.material, lights, ambient, {v.x, v.y, v.z}, Normalize({v.nx, v.ny, v.nz}),
                           localViewer);
    }

    // One point per cell at a pixel centre, normals tilted per point: no interpolation between the
    // equation and the pixel.
    void BuildPoints()
    {
        // Cleared because PointPrimitivesShowEachVertexColourExactly rebuilds the points for every
        // case.
        vertices.clear();
        for (int row = 0; row < kCells; ++row)
            for (int column = 0; column < kCells; ++column)
            {
                const Vec n = Normalize({0.1 * (column - 4), -0.08 * (row - 4), -1.0});
                vertices.push_back({ClipX(float(column * kCellPixels + 3)),
                                    ClipY(float(row * kCellPixels + 2)), 0.5f, float(n.x), float(n.y),
                                    float(n.z)});
            }
    }

    // The pixel point `i` of BuildPoints lands on.
    Rgba PointPixel(int i) const
    {
        // Undoes the row-by-row order of BuildPoints: point 10 is column 2 of row 1. The offsets 3
        // and 2 must stay equal to those used there.
        return context.Pixel((i % kCells) * kCellPixels + 3, (i / kCells) * kCellPixels + 2);
    }

    // The Gouraud-interpolated colour at pixel (px, py), with specular added after interpolation.
    Vec Expected(int px, int py, const std::vector<D3DLIGHT9>& lights, Vec ambient, bool specular) const
    {
        // The half accounts for the grid starting at screen position -0.5. If cells were 8 pixels
        // wide, pixel 10 would give 10.5 / 8 = 1.3125: column 1, with u 0.3125.
        const double fx = (px + 0.5) / kCellPixels, fy = (py + 0.5) / kCellPixels;
        const int column = int(fx), row = int(fy);
        const double u = fx - column, v = fy - row;
        const int tl = row * (kCells + 1) + column, tr = tl + 1, bl = tl + kCells + 1, br = bl + 1;
        int corners[3];
        double weights[3];
        // u + v = 1 is the shared diagonal. There both branches give the same colour, as the
        // weight of the corner off the diagonal is 0.
        if (u + v <= 1)
        {
            corners[0] = tl, corners[1] = tr, corners[2] = bl;
            weights[0] = 1 - u - v, weights[1] = u, weights[2] = v;
        }
        else
        {
            corners[0] = br, corners[1] = tr, corners[2] = bl;
            // The weights sum to 1: u 0.75 and v 0.5 give 0.25 for br, 0.5 for tr and 0.25 for bl.
            weights[0] = u + v - 1, weights[1] = 1 - v, weights[2] = 1 - u;
        }
        Vec diffuse{0, 0, 0}, highlight{0, 0, 0};
        for (int i = 0; i < 3; ++i)
        {
            // Uses the default local viewer, so this prediction holds for draws with
            // D3DRS_LOCALVIEWER on.
            const Lit lit = LitAt(corners[i], lights, ambient);
            diffuse = diffuse + weights[i] * lit.diffuse;
            highlight = highlight + weights[i] * lit.specular;
        }
        // A blend of clamped corners stays within 0 to 1, but adding the highlight can pass 1 and
        // needs a second clamp.
        return specular ? Saturate(diffuse + highlight) : diffuse;
    }

    // Fills light slots from 0 and does not switch off higher or earlier ones, so a test that
    // calls it repeatedly disables its light itself.
    void SetLighting(const std::vector<D3DLIGHT9>& lights, bool specular, D3DCOLOR ambient)
    {
        state.renderStates[D3DRS_LIGHTING] = TRUE;
        state.renderStates[D3DRS_SPECULARENABLE] = specular;
        state.renderStates[D3DRS_NORMALIZENORMALS] = TRUE;
        state.renderStates[D3DRS_AMBIENT] = ambient;
        // In order: diffuse, ambient, specular, emissive and power. The emissive part shows even
        // where no light reaches.
        state.material = {
            {0.8f, 0.9f, 0.7f, 1}, {0.5f, 0.4f, 0.9f, 1}, {0.9f, 0.8f, 0.6f, 1}, {0.05f, 0.02f, 0, 0}, 12};
        for (size_t i = 0; i < lights.size(); ++i)
        {
            state.lights[i] = lights[i];
            state.lightEnabled[i] = true;
        }
        state.fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
        Changed();
    }

    // Mismatches do not stop the loop, so a failure lists every wrong sample and shows where on
    // the grid it lies.
    void ExpectGrid(const std::vector<D3DLIGHT9>& lights, Vec ambient, bool specular)
    {
        for (int py = 3; py < kSize; py += 7)
            for (int px = 2; px < kSize; px += 9)
            {
                const Vec e = Expected(px, py, lights, ambient, specular);
                EXPECT_TRUE(Near(context.Pixel(px, py), e.x, e.y, e.z)) << "pixel " << px << ", " << py;
            }
    }

    std::vector<GridVertex> vertices;
    std::vector<WORD> indices;
};
} // namespace

TEST_F(LightingTest, EachLightTypeFollowsTheLightingEquation)
{
    BuildGrid();
    for (const LightingCase& c : LightingCases())
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000);
        // The ambient colour must agree with the fractions handed to ExpectGrid below: 0x20, 0x30
        // and 0x40 over 255.
        SetLighting({c.light}, c.specular, 0x00203040);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, vertices, UINT(indices.size() / 3), indices), S_OK);
        ExpectGrid({c.light}, {0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0}, c.specular);
        state.lightEnabled[0] = false;
    }
}

TEST_F(LightingTest, EnabledLightsAddUpToTheDeviceLimit)
{
    BuildGrid();
    std::vector<D3DLIGHT9> lights;
    for (DWORD i = 0; i < FixedFunctionRenderer::kMaxActiveLights; ++i)
    {
        D3DLIGHT9 light = MakeLight(i % 2 ? D3DLIGHT_POINT : D3DLIGHT_DIRECTIONAL);
        // Dim colours leave room for the sum, since a saturated channel would hide a missing
        // light: eight reds of 0.08 make 0.64 before the material. Green grows with the index, so
        // the lights are not interchangeable.
        light.Diffuse = {0.08f, 0.05f + 0.01f * float(i), 0.1f, 1};
        light.Ambient = {0.01f, 0.0f, 0.02f, 1};
        light.Direction = {0.1f * float(i) - 0.3f, 0.2f, 1};
        light.Position = {0.1f * float(i) - 0.4f, 0.3f, -0.2f};
        lights.push_back(light);
    }
    SetLighting(lights, true, 0);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, vertices, UINT(indices.size() / 3), indices), S_OK);
    ExpectGrid(lights, {0, 0, 0}, true);
}

TEST_F(LightingTest, UnnormalisedNormalsScaleTheDiffuseTerm)
{
    // Normals of length 0.5 with NORMALIZENORMALS off halve N·L.
    D3DLIGHT9 light = MakeLight(D3DLIGHT_DIRECTIONAL);
    light.Direction = {0, 0, 1};
    // Without light ambient, and with no global ambient either, the pixel holds just the emissive
    // and diffuse terms.
    light.Ambient = {0, 0, 0, 1};
    SetLighting({light}, false, 0);
    // Must follow SetLighting, which turns normalisation on.
    state.renderStates[D3DRS_NORMALIZENORMALS] = FALSE;
    const float l = ClipX(-0.5f), r = ClipX(kSize - 0.5f), t = ClipY(-0.5f), b = ClipY(kSize - 0.5f);
    const std::vector<GridVertex> quad = {{l, t, 0.5f, 0, 0, -0.5f},
                                          {r, t, 0.5f, 0, 0, -0.5f},
                                          {l, b, 0.5f, 0, 0, -0.5f},
                                          {r, b, 0.5f, 0, 0, -0.5f}};
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad, 2), S_OK);
    // Red is 0.05 + 0.5 · 0.9 · 0.8 = 0.41; with unit normals below it rises to 0.77.
    EXPECT_TRUE(Near(context.Pixel(30, 30), 0.05 + 0.5 * 0.9 * 0.8, 0.02 + 0.5 * 0.7 * 0.9, 0.5 * 0.5 * 0.7));
    state.renderStates[D3DRS_NORMALIZENORMALS] = TRUE;
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, quad, 2), S_OK);
    EXPECT_TRUE(Near(context.Pixel(30, 30), 0.05 + 0.9 * 0.8, 0.02 + 0.7 * 0.9, 0.5 * 0.7));
}

TEST_F(LightingTest, UnlitVerticesUseTheirDiffuseColourOrWhite)
{
    struct ColorVertex
    {
        float x, y, z;
        D3DCOLOR diffuse;
    };
    // The right edge at 31.5 ends this quad after pixel 31, where the second quad begins, so the
    // two do not overlap.
    const float l = ClipX(-0.5f), r = ClipX(31.5f), t = ClipY(-0.5f), b = ClipY(kSize - 0.5f);
    state.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    const D3DCOLOR c = 0xFF336699;
    ASSERT_EQ(
        Draw(D3DPT_TRIANGLESTRIP,
             std::vector<ColorVertex>{{l, t, 0.5f, c}, {r, t, 0.5f, c}, {l, b, 0.5f, c}, {r, b, 0.5f, c}}, 2),
        S_OK);
    EXPECT_TRUE(Near(context.Pixel(10, 10), 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1));

    struct PlainVertex
    {
        float x, y, z;
    };
    // The format changes together with the vertex struct, since the colour no longer follows the
    // position.
    state.fvf = D3DFVF_XYZ;
    const float l2 = ClipX(31.5f), r2 = ClipX(kSize - 0.5f);
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP,
                   std::vector<PlainVertex>{{l2, t, 0.5f}, {r2, t, 0.5f}, {l2, b, 0.5f}, {r2, b, 0.5f}}, 2),
              S_OK);
    EXPECT_TRUE(Near(context.Pixel(50, 10), 1, 1, 1, 0));
}

TEST_F(LightingTest, PointPrimitivesShowEachVertexColourExactly)
{
    for (const LightingCase& c : LightingCases())
    {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000);
        BuildPoints();
        SetLighting({c.light}, c.specular, 0x00203040);
        ASSERT_EQ(Draw(D3DPT_POINTLIST, vertices, UINT(vertices.size())), S_OK);
        for (int i = 0; i < int(vertices.size()); ++i)
        {
            const Lit lit = LitAt(i, {c.light}, {0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0});
            // Each point carries a single vertex colour, so an error here lies in the lighting and
            // not in interpolation.
            const Vec e = c.specular ? Saturate(lit.diffuse + lit.specular) : lit.diffuse;
            EXPECT_TRUE(Near(PointPixel(i), e.x, e.y, e.z)) << "vertex " << i;
        }
        state.lightEnabled[0] = false;
    }
}

TEST_F(LightingTest, LightsFollowTheViewIntoCameraSpace)
{
    // A view that turns about the origin, undone by the projection: every vertex lands where it
    // did, and since lights, normals and the eye all turn together the colours must not change
    // either. Lights left in the previous camera space would show.
    for (int row = 0; row < kCells; ++row)
        for (int column = 0; column < kCells; ++column)
        {
            const Vec n = Normalize({0.1 * (column - 4), -0.08 * (row - 4), -1.0});
            vertices.push_back({ClipX(float(column * kCellPixels + 3)), ClipY(float(row * kCellPixels + 2)),
                                0.5f, float(n.x), float(n.y), float(n.z)});
        }
    // All three types at once, as directions and positions are carried into camera space
    // differently.
    std::vector<D3DLIGHT9> lights = {LightingCases()[1].light, LightingCases()[3].light,
                                     LightingCases()[5].light};
    SetLighting(lights, true, 0x00102030);
    // This draw uses the lights under the first view, so the second draw must convert them again.
    ASSERT_EQ(Draw(D3DPT_POINTLIST, vertices, UINT(vertices.size())), S_OK);
    D3DXMATRIX view;
    D3DXMatrixRotationYawPitchRoll(&view, 0.7f, -0.4f, 0.3f);
    D3DXMATRIX projection;
    // The transpose of a pure rotation is its inverse, so view times projection is the identity.
    D3DXMatrixTranspose(&projection, &view);
    state.view = view;
    state.projection = projection;
    ++state.transformSerial;
    // Wipes the first draw, so the pixels checked below can come from the second draw alone.
    ClearTarget(0xFF000000);
    ASSERT_EQ(Draw(D3DPT_POINTLIST, vertices, UINT(vertices.size())), S_OK);
    for (int i = 0; i < int(vertices.size()); ++i)
    {
        // Computed from the unturned vertices and lights: a rotation about the eye keeps lengths
        // and dot products, which are all the equation uses.
        const Lit lit = LitAt(i, lights, {0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0});
        const Vec e = Saturate(lit.diffuse + lit.specular);
        EXPECT_TRUE(Near(context.Pixel((i % kCells) * kCellPixels + 3, (i / kCells) * kCellPixels + 2), e.x,
                         e.y, e.z))
            << "vertex " << i;
    }
}

TEST_F(LightingTest, SpecularTakesTheViewerLocalOrAlongTheViewAxis)
{
    // Both settings of D3DRS_LOCALVIEWER against the equation, for each light type. The grid spans
    // the whole target at depth 0.5, so the vertex-to-eye directions differ from the view axis by up
    // to 70 degrees and the highlights of the two settings differ visibly.
    BuildPoints();
    const Vec ambient{0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0};
    for (const LightingCase& c : LightingCases())
    {
        if (!c.specular)
            continue;
        double largestDifference = 0;
        for (BOOL localViewer : {TRUE, FALSE})
        {
            SCOPED_TRACE(std::string(c.name) +
                         (localViewer ? ", local viewer" : ", viewer along the view axis"));
            ClearTarget(0xFF000000);
            SetLighting({c.light}, true, 0x00203040);
            state.renderStates[D3DRS_LOCALVIEWER] = localViewer;
            ASSERT_EQ(Draw(D3DPT_POINTLIST, vertices, UINT(vertices.size())), S_OK);
            for (int i = 0; i < int(vertices.size()); ++i)
            {
                const Lit lit = LitAt(i, {c.light}, ambient, localViewer);
                const Vec e = Saturate(lit.diffuse + lit.specular);
                EXPECT_TRUE(Near(PointPixel(i), e.x, e.y, e.z)) << "vertex " << i;
                // The opposite setting's highlight for the same point. Red suffices for the
                // comparison because the material's specular is strongest there.
                const Vec other = LitAt(i, {c.light}, ambient, !localViewer).specular;
                largestDifference = std::max(largestDifference, std::fabs(other.x - lit.specular.x));
            }
            state.lightEnabled[0] = false;
        }
        // Guards the test itself: if both settings predicted nearly the same colours, a renderer
        // that ignored D3DRS_LOCALVIEWER would pass.
        EXPECT_GT(largestDifference, 0.1) << c.name << ": the two settings must be told apart";
    }
}
