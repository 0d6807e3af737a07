// Vertex formats as declarations and back: every element where the format's layout puts it, and
// declarations no format describes refused.

#include "platform/d3d9/FvfLayout.h"
#include "platform/d3dx/mesh/D3DXMesh.h"

#include <gtest/gtest.h>

namespace
{
// Each format goes to a declaration, is compared with the offsets DescribeFvf computes for it, and
// is converted back. The comparison matters because a round trip alone would miss an error made
// alike in both directions.
TEST(DeclaratorTest, FormatsBecomeDeclarationsAndComeBackTheSame)
{
    const DWORD formats[] = {
        D3DFVF_XYZ,
        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR,
        D3DFVF_XYZW | D3DFVF_PSIZE,
        D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL,
        D3DFVF_XYZB3 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1,
        D3DFVF_XYZB4 | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1),
        D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE,
        D3DFVF_XYZ | D3DFVF_TEX8,
    };
    for (DWORD fvf : formats)
    {
        SCOPED_TRACE(testing::Message() << "FVF 0x" << std::hex << fvf);
        D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
        ASSERT_EQ(D3DXDeclaratorFromFVF(fvf, declaration), S_OK);
        const FvfLayout layout = DescribeFvf(fvf);
        UINT count = 0;
        UINT end = 0;
        // The declaration carries no length; stream 0xFF marks its end. After the loop, count is
        // the index of that end element.
        while (declaration[count].Stream != 0xFF)
        {
            const D3DVERTEXELEMENT9& e = declaration[count++];
            EXPECT_EQ(e.Stream, 0);
            EXPECT_GE(e.Offset, end) << "elements come in vertex order";
            // Keeps where this element starts, not where it stops, so the check above is about
            // order alone and would let a gap pass.
            end = e.Offset;
            if (e.Usage == D3DDECLUSAGE_BLENDINDICES)
            {
                // The packed indices take the place of the last beta. With XYZB1 the position
                // fills bytes 0..11, the indices start at 12 and the normal at 16.
                EXPECT_EQ(e.Offset, layout.packedBeta);
                EXPECT_EQ(e.Type, layout.packedAsColor ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4);
            }
            if (e.Usage == D3DDECLUSAGE_NORMAL)
            {
                EXPECT_EQ(e.Offset, layout.normal);
            }
            if (e.Usage == D3DDECLUSAGE_TEXCOORD)
            {
                // Sets may differ in size: after XYZB4 (12 + 16 = 28 bytes) a three-float set 0
                // starts at 28 and set 1 at 40.
                EXPECT_EQ(e.Offset, layout.texOffset[e.UsageIndex]);
            }
        }
        EXPECT_EQ(declaration[count].Type, D3DDECLTYPE_UNUSED);
        DWORD back = 0;
        ASSERT_EQ(D3DXFVFFromDeclarator(declaration, &back), S_OK);
        EXPECT_EQ(back, fvf);
    }
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
    EXPECT_EQ(D3DXDeclaratorFromFVF(D3DFVF_XYZB5, declaration), D3DERR_INVALIDCALL) << "five float weights";
    // A format without a position is refused.
    EXPECT_EQ(D3DXDeclaratorFromFVF(D3DFVF_NORMAL, declaration), D3DERR_INVALIDCALL);
}

TEST(DeclaratorTest, DeclarationsNoFormatDescribesAreRefused)
{
    // D3DDECL_END expands to a brace list, so it needs a named constant to be used as an array
    // element below.
    const D3DVERTEXELEMENT9 end = D3DDECL_END;
    const D3DVERTEXELEMENT9 position = {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
    const D3DVERTEXELEMENT9 normal = {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0};
    // Rows have a fixed width of four, so short declarations are padded with further end elements.
    const D3DVERTEXELEMENT9 cases[][4] = {
        {normal, position, end, end},                                                   // out of order
        {position, {0, 16, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}, end, end},   // a gap
        {position, {1, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}, end, end},   // a second stream
        {position, {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1}, end, end}, // set 1 first
        {position, {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0}, end, end},  // no FVF bit
    };
    for (const auto& declaration : cases)
    {
        // An arbitrary start value shows that a refused call leaves the output alone.
        DWORD fvf = 0x1234;
        EXPECT_EQ(D3DXFVFFromDeclarator(declaration, &fvf), D3DERR_INVALIDCALL);
        EXPECT_EQ(fvf, 0x1234u);
    }
    // The same position and normal in the right order are accepted, so the first refusal above is
    // due to the order alone.
    const D3DVERTEXELEMENT9 good[] = {position, normal, end};
    DWORD fvf = 0;
    EXPECT_EQ(D3DXFVFFromDeclarator(good, &fvf), S_OK);
    EXPECT_EQ(fvf, D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_EQ(D3DXFVFFromDeclarator(nullptr, &fvf), D3DERR_INVALIDCALL);
}
} // namespace
