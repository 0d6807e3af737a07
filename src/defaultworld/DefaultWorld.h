#pragma once
// The world the viewer opens at start: a meadow of gentle hills, a sun, a sky box and a grove of
// swaying trees. It is authored in code so that every byte of Data/Trees.ksc can be reviewed and
// regenerated with the worldgen tool.

#include "defaultworld/TreePresets.h"
#include "tree/TreeFoliage.h"
#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// An RGBA image the world refers to by file name.
struct DefaultWorldImage
{
    std::string fileName;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A tree entity as the world stores it.
struct DefaultWorldTree
{
    const char* preset; // the TreePresets name its parameters come from
    float position[3];
    int32_t seed;
    uint32_t flags;
    TreeGrowthParams params;
    D3DXVECTOR3 windDirection;
    float swayAngle;
    D3DXVECTOR3 baseSize;
    D3DXVECTOR3 growDirection;
    // Its leaves, written as a foliage entity right after it; none for a bare tree.
    bool leafy = false;
    TreeFoliageParams foliage;
};

inline constexpr const char* kDefaultWorldFileName = "Trees.ksc";
inline constexpr const char* kGroundTextureName = "Grass.png";
inline constexpr const char* kBarkTextureName = "Bark.png";
// The leaf atlas of the trees with foliage (see kLeafAtlasColumns).
inline constexpr const char* kLeafTextureName = "Leaves.png";
// Sky box faces in the order the sky box entity lists them: +z, −z, −x, +x, +y, −y.
inline constexpr const char* kSkyTextureNames[6] = {"SkyNorth.png", "SkySouth.png", "SkyWest.png",
                                                    "SkyEast.png",  "SkyTop.png",   "SkyBottom.png"};

// The animated model the world places twice: a windmill whose sails turn once every
// kWindmillTurnTicks ticks, written as a text .x file with its own texture.
inline constexpr const char* kWindmillFileName = "Windmill.x";
inline constexpr const char* kWindmillTextureName = "Windmill.png";
inline constexpr const char* kWindmillMaterialName = "WindmillPaint";
inline constexpr const char* kWindmillRootFrame = "Windmill";
inline constexpr const char* kWindmillHubFrame = "Hub"; // the frame the animation turns
inline constexpr const char* kWindmillAnimationSet = "Turn";
inline constexpr unsigned kWindmillTicksPerSecond = 30;
inline constexpr unsigned kWindmillTurnTicks = 240;
inline constexpr float kWindmillHubHeight = 8.3f;

// Height of the ground at (x, z); built from arithmetic and square roots only, so that the file's
// bytes do not depend on the maths library.
float DefaultGroundHeight(float x, float z);

std::vector<DefaultWorldTree> DefaultWorldTrees();

// The class-specific bytes of a tree entity (KscTreeRecord), with two empty name lists and the
// parameters' unread bytes zero.
std::vector<uint8_t> EncodeTreeEntityData(const DefaultWorldTree& tree, const char* barkTextureName);

// The text of Windmill.x.
std::string BuildWindmillModel();

// The ground with its material and texture, the sun and the sky box: what every world this tool
// writes stands on.
void WriteMeadow(KscWriter& writer);

// One tree entity per tree, named "Tree<number>_<preset>", in the order given.
void WriteTreeEntities(KscWriter& writer, const std::vector<DefaultWorldTree>& trees);

// The bytes of Trees.ksc.
std::vector<uint8_t> BuildDefaultWorld();

// The bytes of a small new world to shape a tree in: the default world's ground, sun and sky box
// and one tree of the "grove" preset in front of the start pose. It names the same images as the
// default world (BuildDefaultWorldImages), relative to the folder it is saved in.
std::vector<uint8_t> BuildNewTreeWorld();

// Every image the world names, procedurally made.
std::vector<DefaultWorldImage> BuildDefaultWorldImages();

// A file the tool writes: its name in the output folder and its bytes.
struct WorldOutputFile
{
    std::string fileName;
    std::vector<uint8_t> bytes; // empty when a picture could not be encoded
};

// Trees.ksc, Windmill.x and every picture they name, as PNG.
std::vector<WorldOutputFile> DefaultWorldFiles();

// `image` as a PNG file; empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(const DefaultWorldImage& image);
