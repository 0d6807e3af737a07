/*
 * Declares the plain data that passes between callers and the Direct3D 9 interfaces: formats,
 * state keys and their values, vertex layouts, and description and capability records. The
 * enumerations have a fixed underlying type, which sets their size inside records and lets them
 * hold values without a name. State setters take a key from one enumeration and a DWORD whose
 * meaning depends on that key. Flag constants are combined with |, and the few functions only pack
 * small numbers into such words.
 */
#pragma once
// The Direct3D 9 records, enumerations and constants the system uses, with their Direct3D
// values so that states and formats read back from files or tests mean the same thing.

#include "platform/core/D3DXMath.h"
#include "platform/core/Unknown.h"

// Direct3DCreate9 answers null when it is given any other number.
inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;
inline constexpr DWORD D3DENUM_WHQL_LEVEL = 2;

using D3DCOLOR = DWORD;
// Each channel is cut to its low 8 bits, so a value out of range wraps instead of spilling into
// its neighbour: 0x1FF counts as 0xFF. D3DCOLOR_ARGB(255, 255, 128, 0) gives 0xFFFF8000.
constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// Alpha is set to fully opaque, so pure blue is 0xFF0000FF.
constexpr D3DCOLOR D3DCOLOR_XRGB(DWORD r, DWORD g, DWORD b)
{
    return D3DCOLOR_ARGB(0xFF, r, g, b);
}

// Alpha comes last here, whereas a packed D3DCOLOR has it in the top byte, so converting between
// the two needs a reordering as well as scaling by 255.
struct D3DCOLORVALUE
{
    float r, g, b, a;
};

// Holds two corners, not a corner and a size: the width is x2 - x1, and column x2 and row y2 lie
// outside.
struct D3DRECT
{
    LONG x1, y1, x2, y2;
};

// ---- Formats ------------------------------------------------------------------------------
enum D3DFORMAT : DWORD
{
    // Uncompressed names list channels from the highest bit down. On a little-endian machine a
    // D3DFMT_A8R8G8B8 pixel therefore lies in memory as blue, green, red, alpha.
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    // An X marks bits that occupy space but carry no alpha; the layout is otherwise that of the
    // matching A format.
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    // Red is in the lowest byte, so a little-endian machine stores the bytes as red, green, blue,
    // alpha.
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_L8 = 50,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    // Depth takes 24 bits and stencil 8 of one 32-bit value. D3DFMT_D24X8 has the same depth
    // precision but no stencil.
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    // Two bytes per index, so values reach 65535; D3DFMT_INDEX32 takes four bytes per index.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // The value is the four characters with the first in the lowest byte: 'D', 'X', 'T', '1' give
    // 0x31545844. DXT1 uses 8 bytes for a block of 4×4 pixels and the other DXT formats use 16.
    D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
    // DXT2 and DXT4 are laid out like DXT3 and DXT5, but their colours are already multiplied by
    // alpha.
    D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
    // Two neighbouring pixels share four bytes, ordered Y, U, Y, V here and U, Y, V, Y in
    // D3DFMT_UYVY.
    D3DFMT_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2'),
    D3DFMT_UYVY = MAKEFOURCC('U', 'Y', 'V', 'Y'),
};

enum D3DDEVTYPE : DWORD
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

enum D3DMULTISAMPLE_TYPE : DWORD
{
    // From 2 upward the value equals the number of samples, so a count can be cast to this type. 1
    // is not a count: it selects the non-maskable kind, whose variant is picked by the separate
    // quality value.
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_3_SAMPLES = 3,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_5_SAMPLES = 5,
    D3DMULTISAMPLE_6_SAMPLES = 6,
    D3DMULTISAMPLE_7_SAMPLES = 7,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_9_SAMPLES = 9,
    D3DMULTISAMPLE_10_SAMPLES = 10,
    D3DMULTISAMPLE_11_SAMPLES = 11,
    D3DMULTISAMPLE_12_SAMPLES = 12,
    D3DMULTISAMPLE_13_SAMPLES = 13,
    D3DMULTISAMPLE_14_SAMPLES = 14,
    D3DMULTISAMPLE_15_SAMPLES = 15,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

enum D3DSWAPEFFECT : DWORD
{
    // After Present the back buffer's old contents cannot be relied on; D3DSWAPEFFECT_COPY keeps
    // them.
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DPOOL : DWORD
{
    // Direct3D itself wants default-pool resources released before a device reset, while the Reset
    // contract of IDirect3DDevice9 here keeps every resource.
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : DWORD
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x00000008;
inline constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x00000010;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
// Asks for the lower mip levels to be derived from level 0; D3DCAPS2_CANAUTOGENMIPMAP is the
// matching capability bit.
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

// BufferMemory::Lock treats a lock without this bit as a write: D3DLOCK_DISCARD |
// D3DLOCK_NOSYSLOCK, 0x2800, still marks its range dirty.
inline constexpr DWORD D3DLOCK_READONLY = 0x00000010;
// The caller gives up the old contents, so it must rewrite whatever it draws from.
// D3DLOCK_NOOVERWRITE instead promises not to touch data that earlier draws still use.
inline constexpr DWORD D3DLOCK_DISCARD = 0x00002000;
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x00001000;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x00000800;

// ---- Drawing ------------------------------------------------------------------------------
enum D3DPRIMITIVETYPE : DWORD
{
    // Draw calls count primitives, not vertices. For n primitives a point list needs n vertices, a
    // line list 2n, a line strip n + 1, a triangle list 3n, and a triangle strip or fan n + 2;
    // four triangles take 12 vertices as a list and 6 as a strip.
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // The texture matrix of stage n is 16 + n, so stage 3 is 19; only the two ends have names.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
    D3DTS_WORLD1 = 257,
    D3DTS_WORLD2 = 258,
    D3DTS_WORLD3 = 259,
};
// World matrix `index` of the vertex-blending palette (0..255); matrix 0 is D3DTS_WORLD.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(UINT index)
{
    // Index 3 gives 259, the same as D3DTS_WORLD3, and index 255 gives 511. The index is not
    // checked, so the caller must keep it in range.
    return D3DTRANSFORMSTATETYPE(256 + index);
}

enum D3DRENDERSTATETYPE : DWORD
{
    // Takes a D3DZBUFFERTYPE value. With the depth test off, depth is not written either, whatever
    // D3DRS_ZWRITEENABLE says.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // Compared with alpha on a scale of 0 to 255, not 0 to 1.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // Float states travel as the bit pattern of the float, not as a converted integer: 1.0f is
    // passed as 0x3F800000. The same holds for D3DRS_FOGEND, D3DRS_FOGDENSITY and D3DRS_POINTSIZE.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    // The constant colour that texture stages read through D3DTA_TFACTOR.
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    // Vertex fog is worked out per vertex and interpolated, table fog (D3DRS_FOGTABLEMODE) per
    // pixel.
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    // Takes a D3DVERTEXBLENDFLAGS value. Vertices pick their own matrices only when
    // D3DRS_INDEXEDVERTEXBLENDENABLE is on as well.
    D3DRS_VERTEXBLEND = 151,
    // One bit per clip plane, so 0x5 enables planes 0 and 2.
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // A mask with red 1, green 2, blue 4 and alpha 8: 7 leaves the target's alpha as it was, and 0
    // writes no colour at all.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
};

enum D3DFILLMODE : DWORD
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
};

enum D3DSHADEMODE : DWORD
{
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
    D3DSHADE_PHONG = 3,
};

enum D3DCULL : DWORD
{
    // The value names the winding that is thrown away, not the one that is drawn: D3DCULL_CCW
    // drops triangles whose vertices run counterclockwise on screen.
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DCMPFUNC : DWORD
{
    // The new value stands on the left of the comparison: D3DCMP_LESS passes a depth of 0.4
    // against a stored 0.5. Numbering starts at 1, so 0 is not a valid function.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DZBUFFERTYPE : DWORD
{
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
};

enum D3DBLEND : DWORD
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    // Together with D3DBLEND_INVSRCALPHA as the destination factor this is ordinary transparency:
    // a source alpha of 0.25 gives a quarter source and three quarters destination.
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
};

enum D3DMATERIALCOLORSOURCE : DWORD
{
    D3DMCS_MATERIAL = 0,
    // COLOR1 is the vertex's diffuse colour and COLOR2 its specular colour; they are consulted
    // only while D3DRS_COLORVERTEX is on.
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

enum D3DVERTEXBLENDFLAGS : DWORD
{
    D3DVBF_DISABLE = 0,
    // n stored weights blend n + 1 matrices, the last weight being what is missing to 1: with
    // D3DVBF_2WEIGHTS, stored weights 0.5 and 0.3 leave 0.2 for the third matrix.
    D3DVBF_1WEIGHTS = 1,
    D3DVBF_2WEIGHTS = 2,
    D3DVBF_3WEIGHTS = 3,
    D3DVBF_TWEENING = 255,
    // One matrix at full weight with no weight stored, which is useful with indexed blending. The
    // value is 256 because 0 already means that blending is off.
    D3DVBF_0WEIGHTS = 256,
};

enum D3DSAMPLERSTATETYPE : DWORD
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    // A float passed as its bit pattern, like the float render states.
    D3DSAMP_MIPMAPLODBIAS = 8,
    // The index of the most detailed level that may be used: 0 allows the whole chain, and 2 keeps
    // levels 0 and 1 out.
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};

enum D3DTEXTUREFILTERTYPE : DWORD
{
    // As a mip filter this turns mipmapping off, so only one level is sampled.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum D3DTEXTUREADDRESS : DWORD
{
    // For a coordinate of 1.25, wrapping samples at 0.25, mirroring at 0.75 and clamping at the
    // edge, 1.0; border addressing yields D3DSAMP_BORDERCOLOR instead.
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The low 16 bits pick the vertex's coordinate set, and the high bits can ask for generated
    // coordinates instead.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_CONSTANT = 32,
};

enum D3DTEXTUREOP : DWORD
{
    // As a colour operation it ends the cascade: this stage and the ones after it are not
    // evaluated.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // The product is doubled and then limited to 1: 0.5 times 0.75 gives 0.75, and 0.75 times 0.75
    // gives 1.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_ADD = 7,
};

inline constexpr DWORD D3DTA_DIFFUSE = 0;
// The result of the stage before; in stage 0 there is none, so it reads the diffuse colour.
inline constexpr DWORD D3DTA_CURRENT = 1;
inline constexpr DWORD D3DTA_TEXTURE = 2;
inline constexpr DWORD D3DTA_TFACTOR = 3;
inline constexpr DWORD D3DTA_SPECULAR = 4;

// Independent bits that choose what Clear touches: target and depth together are 0x3, and whatever
// is left out keeps its contents.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// ---- Flexible vertex formats ---------------------------------------------------------------
inline constexpr DWORD D3DFVF_XYZ = 0x002;
// The vertex is already in screen space, with a reciprocal w as fourth float, so it bypasses
// transformation and lighting.
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
// The position kinds are codes within D3DFVF_POSITION_MASK, not separate flags: 0x006 contains the
// bits of both D3DFVF_XYZ and D3DFVF_XYZRHW. Mask first and compare for equality. XYZBn puts n
// four-byte values after the position, so D3DFVF_XYZB3 takes 12 + 12 = 24 bytes.
inline constexpr DWORD D3DFVF_XYZB1 = 0x006;
inline constexpr DWORD D3DFVF_XYZB2 = 0x008;
inline constexpr DWORD D3DFVF_XYZB3 = 0x00A;
inline constexpr DWORD D3DFVF_XYZB4 = 0x00C;
inline constexpr DWORD D3DFVF_XYZB5 = 0x00E;
inline constexpr DWORD D3DFVF_XYZW = 0x4002;
// Includes bit 0x4000, without which D3DFVF_XYZW would look the same as D3DFVF_XYZ.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
// Elements follow one another in a fixed order without gaps. Position, normal, diffuse colour and
// one set of two coordinates (0x152) make 12 + 12 + 4 + 8 = 36 bytes per vertex.
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
// This field holds a number, not flags: 0x300 shifted right by 8 means three sets. Testing a
// single bit such as D3DFVF_TEX1 would also match D3DFVF_TEX3.
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX3 = 0x300;
inline constexpr DWORD D3DFVF_TEX4 = 0x400;
inline constexpr DWORD D3DFVF_TEX5 = 0x500;
inline constexpr DWORD D3DFVF_TEX6 = 0x600;
inline constexpr DWORD D3DFVF_TEX7 = 0x700;
inline constexpr DWORD D3DFVF_TEX8 = 0x800;
// The last of the XYZBn values then holds four matrix indices of one byte each instead of a float
// weight.
inline constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
inline constexpr DWORD D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Texture coordinate set sizes, two bits per set from bit 16: 2 floats is the default (0).
inline constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
inline constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
inline constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
inline constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
// Set 1 shifts by 18 and gives 0xC0000. Sets 0 to 7 fill bits 16 to 31; set 8 would shift by the
// full 32 bits, which is undefined.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD set)
{
    return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16);
}
// The set does not matter, since code 0 contributes nothing wherever it is shifted.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD /*set*/)
{
    return D3DFVF_TEXTUREFORMAT2;
}
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD set)
{
    return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16);
}
// Set 0 gives 0x20000 and set 7 gives 0x80000000, which fits because DWORD is unsigned.
constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD set)
{
    return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16);
}

// ---- Vertex declarations --------------------------------------------------------------------
enum D3DDECLTYPE : BYTE
{
    // Components a type does not supply are filled in on reading: y and z become 0 and w becomes
    // 1.
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    // The N types are scaled to the unit range, so a byte of 255 reads as 1.0; the plain integer
    // types keep their number, 255.0.
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};

enum D3DDECLMETHOD : BYTE
{
    D3DDECLMETHOD_DEFAULT = 0,
};

enum D3DDECLUSAGE : BYTE
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    // A position that is already transformed, the counterpart of D3DFVF_XYZRHW.
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

// One element of a vertex declaration; a declaration ends with D3DDECL_END.
struct D3DVERTEXELEMENT9
{
    // The fields add up to 8 bytes without padding. The last four are plain bytes that hold the
    // values of the enumerations above.
    WORD Stream;
    // Counted in bytes from the start of the vertex within its own stream.
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    // Separates elements of the same usage: texture coordinates 0 and 1 are two sets, and colours
    // 0 and 1 are diffuse and specular.
    BYTE UsageIndex;
};

inline constexpr UINT MAXD3DDECLLENGTH = 64;
// One more than the longest declaration, because the end marker takes a slot of its own.
inline constexpr UINT MAX_FVF_DECL_SIZE = MAXD3DDECLLENGTH + 1;
// Stream 0xFF marks the end, so a reader must stop there and not treat the marker as an element.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// ---- Lights, materials, viewport ------------------------------------------------------------
enum D3DLIGHTTYPE : DWORD
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    // Only Direction and the colours matter for this type; position, range and attenuation apply
    // to point and spot lights.
    D3DLIGHT_DIRECTIONAL = 3,
};

struct D3DLIGHT9
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // Brightness is divided by A0 + A1·d + A2·d² at distance d: with 1, 0 and 0.01, a light 10
    // units away arrives at half strength. All three at zero would divide by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Full cone angles in radians: the spot is at full strength inside Theta and dark outside Phi,
    // and Falloff shapes the fade between them.
    float Theta;
    float Phi;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    // The exponent of the specular highlight; larger values make it smaller and sharper.
    float Power;
};

struct D3DVIEWPORT9
{
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

// ---- Presentation and display modes ----------------------------------------------------------
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
inline constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x00000002;
// The intervals are bits, not counts, so that a capability word can list several: three refreshes
// are 0x4 and four are 0x8.
inline constexpr UINT D3DPRESENT_INTERVAL_THREE = 0x00000004;
inline constexpr UINT D3DPRESENT_INTERVAL_FOUR = 0x00000008;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001;
inline constexpr DWORD D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x00000002;

struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    // Read only when EnableAutoDepthStencil is nonzero.
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x00000002;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x00000010;
// Exactly one of the software, hardware and mixed bits must be chosen; the other creation flags
// only modify the choice.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

struct D3DDISPLAYMODE
{
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// ---- Resources ---------------------------------------------------------------------------------
struct D3DLOCKED_RECT
{
    // Bytes from one row to the next, which may exceed the width times the pixel size, so step by
    // Pitch: row y starts at pBits + y * Pitch. In compressed formats it spans a row of blocks; 64
    // pixels of DXT1 need at least 16 * 8 = 128 bytes.
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // In bytes: 600 bytes hold 300 indices in D3DFMT_INDEX16 but 150 in D3DFMT_INDEX32.
    UINT Size;
};

// ---- Capabilities --------------------------------------------------------------------------------
struct D3DVSHADERCAPS2_0
{
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0
{
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};

// The fields, nested records included, are built from 32-bit values, so there is no padding;
// moving or resizing one shifts those after it.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    // The highest usable index rather than a count: 255 allows 256 matrices.
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Major and minor version sit in the low two bytes beneath a marker, 0xFFFE for vertex and
    // 0xFFFF for pixel shaders: vertex shader 2.0 is 0xFFFE0200.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

inline constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
inline constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;

inline constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x00000010;
inline constexpr DWORD D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040;
inline constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
inline constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
inline constexpr DWORD D3DDEVCAPS_CANRENDERAFTERFLIP = 0x00000800;
inline constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x00080000;
inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
inline constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;

inline constexpr DWORD D3DPMISCCAPS_MASKZ = 0x00000002;
// The bit for cull mode m is 1 << (m + 3): D3DCULL_CW, 2, maps to 0x20.
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;
inline constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x00000080;

inline constexpr DWORD D3DPRASTERCAPS_DITHER = 0x00000001;
inline constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
inline constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
inline constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x00000100;
inline constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
inline constexpr DWORD D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x00008000;
inline constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x00020000;
inline constexpr DWORD D3DPRASTERCAPS_WFOG = 0x00100000;
inline constexpr DWORD D3DPRASTERCAPS_ZFOG = 0x00200000;
inline constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x01000000;

// The bit for comparison f is 1 << (f - 1): D3DCMP_LESSEQUAL, 4, maps to 0x8.
inline constexpr DWORD D3DPCMPCAPS_NEVER = 0x00000001;
inline constexpr DWORD D3DPCMPCAPS_LESS = 0x00000002;
inline constexpr DWORD D3DPCMPCAPS_EQUAL = 0x00000004;
inline constexpr DWORD D3DPCMPCAPS_LESSEQUAL = 0x00000008;
inline constexpr DWORD D3DPCMPCAPS_GREATER = 0x00000010;
inline constexpr DWORD D3DPCMPCAPS_NOTEQUAL = 0x00000020;
inline constexpr DWORD D3DPCMPCAPS_GREATEREQUAL = 0x00000040;
inline constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x00000080;

inline constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
inline constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
inline constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;
inline constexpr DWORD D3DPSHADECAPS_FOGGOURAUD = 0x00080000;

inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// A restriction rather than an ability: when it is set, texture sizes must be powers of two.
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000;

// Minification starts at bit 8, mip filtering at bit 16 and magnification at bit 24. Filter f adds
// f - 1, so linear, 2, is bit 9, 17 or 25.
inline constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
inline constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
inline constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x04000000;

// Address mode m has bit m - 1, so D3DTADDRESS_BORDER, 4, is 0x8.
inline constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x00000001;
inline constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x00000002;
inline constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x00000004;
inline constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x00000008;

inline constexpr DWORD D3DLINECAPS_TEXTURE = 0x00000001;
inline constexpr DWORD D3DLINECAPS_ZTEST = 0x00000002;
inline constexpr DWORD D3DLINECAPS_BLEND = 0x00000004;

inline constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x00000001;
inline constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x00000002;
inline constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x00000008;
inline constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x00000010;
inline constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x00000020;

// Operation n has bit n - 1: D3DTOP_MODULATE, 4, is 0x8.
inline constexpr DWORD D3DTEXOPCAPS_DISABLE = 0x00000001;
inline constexpr DWORD D3DTEXOPCAPS_SELECTARG1 = 0x00000002;
inline constexpr DWORD D3DTEXOPCAPS_SELECTARG2 = 0x00000004;
inline constexpr DWORD D3DTEXOPCAPS_MODULATE = 0x00000008;

// The low half of FVFCaps is a number, the count of coordinate sets, so mask it out and compare
// rather than testing bits.
inline constexpr DWORD D3DFVFCAPS_TEXCOORDCOUNTMASK = 0x0000FFFF;
