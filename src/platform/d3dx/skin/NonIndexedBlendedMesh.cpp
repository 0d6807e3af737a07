// ConvertToBlendedMesh: faces grouped into runs that need at most as many bones as the most demanding
// face, each run drawn with its bones in the first world matrices and a weight per matrix.

#include "platform/d3dx/mesh/MeshGeometry.h"
#include "platform/d3dx/skin/BlendedMesh.h"

#include <algorithm>
#include <cstring>

namespace
{
// Without indices the device blends at most four matrices (three weights and the rest).
constexpr DWORD kMostMatrices = 4;

// The bones one face is drawn with: those of its corners, the strongest four when there are more,
// judged by their weights summed over the corners (ties by bone number).
struct FaceBones
{
    DWORD count = 0;
    DWORD bones[kMostMatrices];
};

FaceBones BonesOfFace(const StrongInfluences& strong, const DWORD* corners)
{
    BoneWeight all[3 * StrongInfluences::kMost];
    DWORD distinct = 0;
    for (DWORD corner = 0; corner < 3; ++corner)
    {
        const BoneWeight* entries = strong.Of(corners[corner]);
        for (DWORD i = 0; i < strong.counts[corners[corner]]; ++i)
        {
            BoneWeight* found = std::find_if(all, all + distinct,
                                             [&](const BoneWeight& b) { return b.bone == entries[i].bone; });
            if (found == all + distinct)
                all[distinct++] = entries[i];
            else
                found->weight += entries[i].weight;
        }
    }
    if (distinct > kMostMatrices)
        std::partial_sort(all, all + kMostMatrices, all + distinct,
                          [](const BoneWeight& a, const BoneWeight& b)
                          { return a.weight != b.weight ? a.weight > b.weight : a.bone < b.bone; });
    FaceBones face;
    face.count = std::min(distinct, kMostMatrices);
    for (DWORD i = 0; i < face.count; ++i)
        face.bones[i] = all[i].bone;
    return face;
}

// Writes the weight of each of the combination's bones but the last, from the vertex's influences
// on those bones renormalised; a vertex none of whose bones the combination has follows its first.
class MatrixBetas final : public BetaWriter
{
public:
    MatrixBetas(const StrongInfluences& influences, const std::vector<Combination>& groups, DWORD weights)
        : strong(influences), combinations(groups), weightCount(weights)
    {
    }

    void Write(DWORD combination, DWORD vertex, BYTE* betas) override
    {
        const std::vector<DWORD>& bones = combinations[combination].bones;
        const BoneWeight* entries = strong.Of(vertex);
        float weights[kMostMatrices] = {};
        float sum = 0.0f;
        for (std::size_t slot = 0; slot < bones.size(); ++slot)
            for (DWORD i = 0; i < strong.counts[vertex]; ++i)
                if (entries[i].bone == bones[slot])
                {
                    weights[slot] = entries[i].weight;
                    sum += entries[i].weight;
                }
        if (sum > 0.0f)
            for (float& weight : weights)
                weight /= sum;
        else
            weights[0] = 1.0f;
        std::memcpy(betas, weights, weightCount * sizeof(float));
    }

private:
    const StrongInfluences& strong;
    const std::vector<Combination>& combinations;
    DWORD weightCount;
};
} // namespace

HRESULT SkinInfo::ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                       DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                       DWORD* maxFaceInfl, DWORD* numBoneCombinations,
                                       ID3DXBuffer** boneCombinationTable, ID3DXMesh** blendedMesh)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    if (boneCombinationTable)
        *boneCombinationTable = nullptr;
    if (blendedMesh)
        *blendedMesh = nullptr;
    return WithoutThrowing(
        [&]
        {
            BlendSource source;
            HRESULT result = ReadBlendSource(mesh, *this, source);
            if (FAILED(result))
                return result;
            const StrongInfluences strong = KeepStrongest(GatherVertexBones(), source.vertexCount);

            BlendPlan plan;
            plan.faceOrder = FacesByAttribute(source.attributes);
            std::vector<FaceBones> faces(source.faceCount);
            DWORD most = 1;
            for (DWORD f = 0; f < source.faceCount; ++f)
            {
                faces[f] = BonesOfFace(strong, &source.indices[std::size_t{plan.faceOrder[f]} * 3]);
                most = std::max(most, faces[f].count);
            }
            plan.slots = most;

            CombinationGrouper grouper(plan, BoneCount());
            for (DWORD f = 0; f < source.faceCount; ++f)
                grouper.Add(f, source.attributes[plan.faceOrder[f]], faces[f].bones, faces[f].count);

            const DWORD position = most == 1 ? D3DFVF_XYZ : D3DFVF_XYZB1 + (most - 2) * 2;
            const DWORD fvf =
                (source.fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) |
                position;
            MatrixBetas writer(strong, plan.combinations, most - 1);
            result = WriteBlendedMesh(source, plan, options, fvf, writer, adjacencyIn,
                                      {adjacencyOut, faceRemap, vertexRemap, numBoneCombinations,
                                       boneCombinationTable, blendedMesh});
            if (SUCCEEDED(result) && maxFaceInfl)
                *maxFaceInfl = most;
            return result;
        });
}
