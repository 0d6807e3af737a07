// Procedural textures for the default world: value noise from an integer hash, so every run
// makes the same pixels.

#include "defaultworld/DefaultWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kTextureSize = 256;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

float Lattice(int x, int y, int period, uint32_t seed)
{
    const auto wrap = [period](int v) { return static_cast<uint32_t>(((v % period) + period) % period); };
    return static_cast<float>(Hash(wrap(x), wrap(y), seed) & 0xFFFF) / 65535.0f;
}

float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Noise in [0, 1] that tiles every `period` lattice cells; `scale` texels per cell.
float ValueNoise(float x, float y, int period, uint32_t seed)
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = Smooth(x - x0), fy = Smooth(y - y0);
    const float top = Lattice(x0, y0, period, seed) * (1 - fx) + Lattice(x0 + 1, y0, period, seed) * fx;
    const float bottom =
        Lattice(x0, y0 + 1, period, seed) * (1 - fx) + Lattice(x0 + 1, y0 + 1, period, seed) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Octaves of tiling noise over a square texture of kTextureSize texels.
float Fractal(float u, float v, int baseCells, int octaves, uint32_t seed)
{
    float sum = 0, weight = 0, amplitude = 1;
    int cells = baseCells;
    for (int octave = 0; octave < octaves; ++octave)
    {
        sum += amplitude * ValueNoise(u * cells, v * cells, cells, seed + octave);
        weight += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum / weight;
}

uint8_t ToByte(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

template <typename Shade> DefaultWorldImage MakeImage(const char* fileName, Shade shade)
{
    DefaultWorldImage image;
    image.fileName = fileName;
    image.width = image.height = kTextureSize;
    image.rgba.resize(size_t{kTextureSize} * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; ++y)
    {
        for (int x = 0; x < kTextureSize; ++x)
        {
            float rgb[3];
            shade((x + 0.5f) / kTextureSize, (y + 0.5f) / kTextureSize, rgb);
            uint8_t* texel = &image.rgba[(size_t{static_cast<size_t>(y)} * kTextureSize + x) * 4];
            texel[0] = ToByte(rgb[0]);
            texel[1] = ToByte(rgb[1]);
            texel[2] = ToByte(rgb[2]);
            texel[3] = 255;
        }
    }
    return image;
}

void Mix(const float a[3], const float b[3], float t, float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

void Grass(float u, float v, float rgb[3])
{
    const float patches = Fractal(u, v, 4, 3, 11);
    const float blades = Fractal(u, v, 32, 3, 23);
    const float dry[3] = {0.55f, 0.58f, 0.28f};
    const float lush[3] = {0.22f, 0.45f, 0.15f};
    Mix(dry, lush, std::clamp(patches * 1.6f - 0.3f, 0.0f, 1.0f), rgb);
    for (int i = 0; i < 3; ++i)
        rgb[i] *= 0.75f + 0.5f * blades;
}

void Bark(float u, float v, float rgb[3])
{
    // Ridges run along v (the branch), stretched noise across u.
    const float ridges = ValueNoise(u * 24, v * 3, 24, 31);
    const float grain = Fractal(u, v, 16, 3, 37);
    const float dark[3] = {0.18f, 0.12f, 0.08f};
    const float light[3] = {0.48f, 0.38f, 0.28f};
    Mix(dark, light, std::clamp(ridges * 0.7f + grain * 0.5f - 0.1f, 0.0f, 1.0f), rgb);
}

// The sky seen along a direction: blue deepening from the hazy horizon to the zenith, with a
// layer of fair-weather clouds high above. Every face is shaded from the direction its texels
// stand for, so the six faces meet without seams.
void SkyAlong(float x, float y, float z, float rgb[3])
{
    const float elevation = y / std::sqrt(x * x + y * y + z * z);
    const float zenith[3] = {0.16f, 0.38f, 0.78f};
    const float horizon[3] = {0.78f, 0.87f, 0.95f};
    const float haze[3] = {0.55f, 0.62f, 0.58f};
    if (elevation <= 0.0f)
    {
        Mix(horizon, haze, std::min(1.0f, -elevation * 8.0f), rgb);
        return;
    }
    Mix(zenith, horizon, std::pow(1.0f - elevation, 3.0f), rgb);
    // Where the direction meets a cloud layer at height 1, in layer units; octaves of noise that
    // repeats only every 4096 cells, thinned to separate clouds and faded out toward the horizon.
    const float u = x / y * 2.0f + 100.0f, v = z / y * 2.0f + 100.0f;
    float noise = 0, weight = 0, amplitude = 1, frequency = 1;
    for (int octave = 0; octave < 5; ++octave)
    {
        noise += amplitude * ValueNoise(u * frequency, v * frequency, 4096, 51 + octave);
        weight += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    const float cover = std::clamp((noise / weight - 0.5f) * 4.0f, 0.0f, 1.0f);
    const float fade = std::clamp((elevation - 0.03f) * 5.0f, 0.0f, 1.0f);
    const float cloud[3] = {0.97f, 0.97f, 0.98f};
    Mix(rgb, cloud, cover * fade * 0.85f, rgb);
}

// The corners of each sky box face in the scene's layout (a cube of half size 1 here), in the
// order of kSkyTextureNames:
// the corner at (u, v) = (0, 0), the one at (1, 0) and the one at (0, 1).
constexpr float kSkyFaceCorners[6][3][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}},    {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}}, {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}},   {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}},
};

DefaultWorldImage SkyFace(int face)
{
    const auto& c = kSkyFaceCorners[face];
    return MakeImage(kSkyTextureNames[face],
                     [&c](float u, float v, float rgb[3])
                     {
                         float d[3];
                         for (int i = 0; i < 3; ++i)
                             d[i] = c[0][i] + u * (c[1][i] - c[0][i]) + v * (c[2][i] - c[0][i]);
                         // The scene centres its 20-unit box 1.3 units above the eye; seen from
                         // the eye, the horizon then lies at eye level.
                         SkyAlong(d[0] * 10.0f, d[1] * 10.0f + 1.3f, d[2] * 10.0f, rgb);
                     });
}

// Four parts side by side, as the windmill's texture coordinates expect them: whitewashed wall
// (top left), roof shingles (top right), sail cloth on its lattice (bottom left), wood (bottom right).
void Windmill(float u, float v, float rgb[3])
{
    const float su = std::fmod(u * 2.0f, 1.0f), sv = std::fmod(v * 2.0f, 1.0f);
    const float grain = Fractal(u, v, 16, 3, 41);
    if (v < 0.5f && u < 0.5f)
    {
        const float wall[3] = {0.86f, 0.84f, 0.78f};
        for (int i = 0; i < 3; ++i)
            rgb[i] = wall[i] * (0.85f + 0.2f * grain);
    }
    else if (v < 0.5f)
    {
        const float shingle[3] = {0.52f, 0.2f, 0.14f};
        const float edge = std::fmod(sv * 8.0f, 1.0f) < 0.15f ? 0.6f : 1.0f;
        for (int i = 0; i < 3; ++i)
            rgb[i] = shingle[i] * edge * (0.8f + 0.3f * grain);
    }
    else if (u < 0.5f)
    {
        const float cloth[3] = {0.93f, 0.9f, 0.8f};
        const float lattice[3] = {0.35f, 0.25f, 0.16f};
        const bool bar = std::fmod(su * 4.0f, 1.0f) < 0.12f || std::fmod(sv * 6.0f, 1.0f) < 0.1f;
        Mix(cloth, lattice, bar ? 1.0f : 0.0f, rgb);
    }
    else
    {
        const float wood[3] = {0.4f, 0.27f, 0.15f};
        const float streaks = ValueNoise(su * 4, sv * 32, 4, 43);
        for (int i = 0; i < 3; ++i)
            rgb[i] = wood[i] * (0.7f + 0.5f * streaks);
    }
}

// How far across its cell a leaf blade reaches at `t` (0 at the stalk's end, 1 at the tip), as a
// share of the half width, for each of the atlas's four shapes: a broad oval, a narrow lance, a
// round leaf wider toward its base, and one with three pairs of lobes.
float BladeHalfWidth(int shape, float t)
{
    const float bulge = 4.0f * t * (1.0f - t);
    switch (shape)
    {
    case 0:
        return 0.62f * bulge * (1.1f - 0.2f * t);
    case 1:
        return 0.30f * bulge;
    case 2:
        return 0.86f * std::sqrt(bulge) * (1.0f - 0.35f * t);
    default:
    {
        // A triangle wave of three teeth along the blade.
        const float phase = t * 3.0f - std::floor(t * 3.0f);
        const float tooth = phase < 0.5f ? phase * 2.0f : 2.0f - phase * 2.0f;
        return 0.70f * bulge * (0.62f + 0.38f * tooth);
    }
    }
}

// The leaf atlas: kLeafAtlasColumns × kLeafAtlasRows cells, each one leaf with its stalk at the
// middle of the bottom edge and its tip at the middle of the top edge, opaque on the blade and
// fully transparent around it. The colour is a light, slightly varied green that the tree's tint
// multiplies, with a paler midrib and side veins.
DefaultWorldImage LeafAtlas()
{
    DefaultWorldImage image;
    image.fileName = kLeafTextureName;
    image.width = image.height = kTextureSize;
    image.rgba.assign(size_t{kTextureSize} * kTextureSize * 4, 0);
    const int cellWidth = kTextureSize / kLeafAtlasColumns, cellHeight = kTextureSize / kLeafAtlasRows;
    for (int y = 0; y < kTextureSize; ++y)
    {
        for (int x = 0; x < kTextureSize; ++x)
        {
            const int shape = (y / cellHeight) * kLeafAtlasColumns + x / cellWidth;
            // Across the cell from -1 to 1, along it from 0 at the bottom edge to 1 at the top.
            const float across = ((x % cellWidth) + 0.5f) / cellWidth * 2.0f - 1.0f;
            const float along = 1.0f - ((y % cellHeight) + 0.5f) / cellHeight;
            constexpr float kStalk = 0.12f, kTip = 0.97f;
            const bool stalk = along < kStalk + 0.02f && std::fabs(across) < 0.035f;
            const float t = (along - kStalk) / (kTip - kStalk);
            const bool blade = t > 0.0f && t < 1.0f && std::fabs(across) < BladeHalfWidth(shape, t);
            if (!stalk && !blade)
                continue;
            const float mottle =
                Fractal((x + 0.5f) / kTextureSize, (y + 0.5f) / kTextureSize, 16, 2, 61 + shape);
            const float edge = blade ? std::fabs(across) / std::max(BladeHalfWidth(shape, t), 1e-3f) : 0.0f;
            // Side veins run out and up from the midrib.
            const float veinPhase = (t - std::fabs(across) * 0.6f) * 7.0f;
            const float vein = std::fabs(veinPhase - std::floor(veinPhase) - 0.5f) < 0.06f ? 1.0f : 0.0f;
            const float midrib = std::fabs(across) < 0.03f || stalk ? 1.0f : 0.0f;
            const float shade = 0.82f + 0.18f * mottle - 0.18f * edge * edge;
            const float pale = std::max(midrib * 0.9f, vein * 0.35f * (1.0f - edge));
            uint8_t* texel = &image.rgba[(size_t{static_cast<size_t>(y)} * kTextureSize + x) * 4];
            texel[0] = ToByte((0.80f + 0.20f * pale) * shade);
            texel[1] = ToByte((0.95f + 0.05f * pale) * shade);
            texel[2] = ToByte((0.62f + 0.30f * pale) * shade);
            texel[3] = 255;
        }
    }
    return image;
}
} // namespace

std::vector<DefaultWorldImage> BuildDefaultWorldImages()
{
    std::vector<DefaultWorldImage> images;
    images.push_back(MakeImage(kGroundTextureName, Grass));
    images.push_back(MakeImage(kBarkTextureName, Bark));
    for (int face = 0; face < 6; ++face)
        images.push_back(SkyFace(face));
    images.push_back(MakeImage(kWindmillTextureName, Windmill));
    images.push_back(LeafAtlas());
    return images;
}
