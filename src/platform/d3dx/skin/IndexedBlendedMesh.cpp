// ConvertToIndexedBlendedMesh: faces grouped into runs whose bones fit one matrix palette, each vertex
// blended by its strongest influences through byte indices into that palette.

#include "platform/d3dx/mesh/MeshGeometry.h"
#include "platform/d3dx/skin/BlendedMesh.h"

#include <algorithm>
#include <cstring>

namespace
{
// Byte indices address at most this many palette entries.
constexpr DWORD kLargestPalette = 256;

// Writes n - 1 weights and the packed indices: byte k is the palette slot of the vertex's influence
// k, or of its first influence where it has fewer (their weights are zero).
class PaletteBetas final : public BetaWriter
{
public:
    // The influences and the combinations are held by reference, so both must outlive the writer.
    // slotOf has one entry per bone of the skin, which lets a bone number index it directly.
    PaletteBetas(const StrongInfluences& influences, const std::vector<Combination>& groups, DWORD boneCount,
                 DWORD weights)
        : strong(influences), combinations(groups), slotOf(boneCount, 0), weightCount(weights)
    {
    }

    void Write(DWORD combination, DWORD vertex, BYTE* betas) override
    {
        // Vertices arrive combination by combination; only that combination's bones are asked for.
        if (combination != loaded)
        {
            // Slots left over from earlier combinations are not cleared, as they are not read.
            // Bones {7, 2, 9} set slotOf[7] = 0, slotOf[2] = 1 and slotOf[9] = 2.
            const std::vector<DWORD>& bones = combinations[combination].bones;
            for (std::size_t slot = 0; slot < bones.size(); ++slot)
                slotOf[bones[slot]] = BYTE(slot);
            loaded = combination;
        }
        const BoneWeight* entries = strong.Of(vertex);
        const DWORD count = strong.counts[vertex];
        // Zeroed first, so a vertex with fewer influences than weightCount pads with zero weights.
        float weights[StrongInfluences::kMost] = {};
        for (DWORD k = 0; k < weightCount && k < count; ++k)
            weights[k] = entries[k].weight;
        std::memcpy(betas, weights, weightCount * sizeof(float));
        BYTE packed[4];
        // With bones 7 and 9 in slots 0 and 2, a vertex influenced by just those two packs 0, 2,
        // 0, 0.
        for (DWORD k = 0; k < 4; ++k)
            packed[k] = slotOf[entries[k < count ? k : 0].bone];
        // The four index bytes come straight after the weights, where D3DFVF_LASTBETA_UBYTE4 makes
        // the device look for them; with no weights they start at betas itself.
        std::memcpy(betas + weightCount * sizeof(float), packed, 4);
    }

private:
    const StrongInfluences& strong;
    const std::vector<Combination>& combinations;
    std::vector<BYTE> slotOf;
    // Matches no combination, so the first Write fills slotOf even for combination 0.
    DWORD loaded = 0xFFFFFFFF;
    DWORD weightCount;
};
} // namespace

HRESULT SkinInfo::ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                              const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                              ID3DXBuffer** vertexRemap, DWORD* maxVertexInfl,
                                              DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                              ID3DXMesh** blendedMesh)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    if (boneCombinationTable)
        *boneCombinationTable = nullptr;
    if (blendedMesh)
        *blendedMesh = nullptr;
    if (paletteSize == 0)
        return D3DERR_INVALIDCALL;
    // A slot must survive the cast to BYTE in PaletteBetas, so a request for 300 entries is
    // treated as one for 256.
    const DWORD palette = std::min(paletteSize, kLargestPalette);
    return WithoutThrowing(
        [&]
        {
            BlendSource source;
            HRESULT result = ReadBlendSource(mesh, *this, source);
            if (FAILED(result))
                return result;
            const StrongInfluences strong = KeepStrongest(GatherVertexBones(), source.vertexCount);

            BlendPlan plan;
            plan.slots = palette;
            plan.faceOrder = FacesByAttribute(source.attributes);
            CombinationGrouper grouper(plan, BoneCount());
            // Starting at 1 keeps most - 1 from wrapping below zero when the mesh has no faces,
            // and leaves room for the packed indices.
            DWORD most = 1;
            // Three corners with kMost influences each is the worst case, so the search below
            // needs no bounds check.
            DWORD faceBones[3 * StrongInfluences::kMost];
            for (DWORD f = 0; f < source.faceCount; ++f)
            {
                // f counts faces in attribute order, while the indices and attributes are still in
                // source order and need the old number.
                const DWORD old = plan.faceOrder[f];
                DWORD distinct = 0;
                for (DWORD corner = 0; corner < 3; ++corner)
                {
                    const DWORD vertex = source.indices[std::size_t{old} * 3 + corner];
                    const BoneWeight* entries = strong.Of(vertex);
                    most = std::max<DWORD>(most, strong.counts[vertex]);
                    // Each bone is collected once per face: corners on bones {1, 2}, {2, 3} and
                    // {1} leave 1, 2, 3 and distinct = 3.
                    for (DWORD i = 0; i < strong.counts[vertex]; ++i)
                        if (std::find(faceBones, faceBones + distinct, entries[i].bone) ==
                            faceBones + distinct)
                            faceBones[distinct++] = entries[i].bone;
                }
                // A face is drawn whole from one palette, so no grouping could help one that needs
                // more bones than that.
                if (distinct > palette)
                    return D3DXERR_TOOMANYINFLUENCES;
                grouper.Add(f, source.attributes[old], faceBones, distinct);
            }

            const DWORD betas = most; // most - 1 weights and the packed indices
            // The source's own position type and last-beta flags are cleared before the new ones
            // go in. The XYZBn codes step by 2, so most = 3 gives D3DFVF_XYZB3: two float weights,
            // then the indices.
            const DWORD fvf =
                (source.fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) |
                (D3DFVF_XYZB1 + (betas - 1) * 2) | D3DFVF_LASTBETA_UBYTE4;
            PaletteBetas writer(strong, plan.combinations, BoneCount(), most - 1);
            result = WriteBlendedMesh(source, plan, options, fvf, writer, adjacencyIn,
                                      {adjacencyOut, faceRemap, vertexRemap, numBoneCombinations,
                                       boneCombinationTable, blendedMesh});
            // Written on success alone; a failed conversion leaves the caller's value untouched.
            if (SUCCEEDED(result) && maxVertexInfl)
                *maxVertexInfl = most;
            return result;
        });
}
