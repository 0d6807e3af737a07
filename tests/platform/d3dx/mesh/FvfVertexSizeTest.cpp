/*
 * Checks the vertex size computed for a vertex format against sizes worked out by hand, then the
 * basic behaviour of a D3DX buffer. The size test runs once for each format and size pair in the
 * list that instantiates it, so a new format needs only a new pair. Formats that are refused are
 * listed with a size of 0.
 */
#include "platform/d3dx/mesh/D3DXMesh.h"

#include <gtest/gtest.h>

namespace
{
struct SizeCase
{
    DWORD fvf;
    UINT size;
};

class FvfVertexSize : public testing::TestWithParam<SizeCase>
{
};

TEST_P(FvfVertexSize, MatchesTheComponentsTheFormatNames)
{
    // std::hex affects only the format printed on failure, not the comparison.
    EXPECT_EQ(D3DXGetFVFVertexSize(GetParam().fvf), GetParam().size) << std::hex << GetParam().fvf;
}

// Sizes are sums of components: position 12, normal 12, each beta, colour or point size 4, and 8
// for a texture set of default size. So XYZB3 with normal and one set is 12 + 12 + 12 + 8 = 44,
// and sets of three and one floats after XYZ give 12 + 12 + 4 = 28.
INSTANTIATE_TEST_SUITE_P(
    Formats, FvfVertexSize,
    testing::Values(SizeCase{D3DFVF_XYZ, 12}, SizeCase{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
                    SizeCase{D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20}, SizeCase{D3DFVF_XYZW, 16},
                    SizeCase{D3DFVF_XYZB1 | D3DFVF_NORMAL, 28}, SizeCase{D3DFVF_XYZB2, 20},
                    SizeCase{D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_TEX1, 44},
                    SizeCase{D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 48},
                    SizeCase{D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4, 32}, SizeCase{D3DFVF_XYZB5, 32},
                    // Indexed blending: the packed indices are the last beta.
                    SizeCase{D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4, 16},
                    SizeCase{D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 40},
                    SizeCase{D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 36},
                    SizeCase{D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 36},
                    SizeCase{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 48},
                    SizeCase{D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 20},
                    SizeCase{D3DFVF_XYZ | D3DFVF_PSIZE, 16}, SizeCase{D3DFVF_XYZ | D3DFVF_TEX8, 76},
                    SizeCase{D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1),
                             28},
                    SizeCase{D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 28},
                    // Formats no vertex can have.
                    SizeCase{0, 0}, SizeCase{D3DFVF_NORMAL, 0}, SizeCase{D3DFVF_XYZ | 0x900, 0},
                    SizeCase{D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4, 0}, SizeCase{0x400C, 0}));

TEST(D3DXBuffer, HoldsZeroedBytesOfTheAskedSize)
{
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(12, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 12u);
    const BYTE* bytes = static_cast<const BYTE*>(buffer->GetBufferPointer());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0);
    void* same = nullptr;
    // Adds a second reference to the buffer, so the first Release below keeps it alive and the
    // second must return 0.
    ASSERT_EQ(buffer->QueryInterface(IID_ID3DXBuffer, &same), S_OK);
    EXPECT_EQ(same, buffer);
    buffer->Release();
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
}
} // namespace
