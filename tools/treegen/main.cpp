// treegen: grows one tree and prints what it is made of.
//
//   treegen [--seed N] [--params FILE] [--nodes] [--obj FILE] [--frames] [--sway X Y Z ANGLE]
//           [--pose T]
//
// The seed defaults to 1; 0 takes the millisecond clock, and the summary shows the seed used.
// The parameter file holds `name = value` lines with the TreeGrowthParams names, plus baseSize
// and growDirection; vectors are three numbers, `#` starts a comment. The summary gives the
// node, branch, tip, vertex and triangle counts, a checksum of the skeleton and one of the staged
// vertex and index bytes; --nodes adds one line per node in id order; --obj writes the branch
// geometry in tree space. --frames, --sway and --pose build the tree as a hierarchy model: --frames
// lists each frame (name, parent, local matrix, bone count of its mesh), --sway adds the sway
// animation for that wind and angle (degrees), --pose lists the frames' combined matrices at T
// seconds of it.

#include "Hierarchy.h"
#include "mesh/MeshBuilder.h"
#include "tree/TreeModel.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct TreeSettings
{
    TreeGrowthParams params;
    D3DXVECTOR3 baseSize{1, 1, 3};
    D3DXVECTOR3 growDirection{0, 1, 0};
    DWORD seed = 1;
};

enum class FieldKind
{
    Word,
    Float,
    Vector
};

struct Field
{
    const char* name;
    FieldKind kind;
    std::size_t offset; // into TreeGrowthParams
};

#define PARAM(name, kind)                                                                                    \
    {                                                                                                        \
#name, FieldKind::kind, offsetof(TreeGrowthParams, name)                                             \
    }
const Field kFields[] = {
    PARAM(maxDepth, Word),           PARAM(trunkCount, Word),      PARAM(minSplitDepth, Word),
    PARAM(maxSplitDepth, Word),      PARAM(splitMinRadius, Float), PARAM(splitMaxRadius, Float),
    PARAM(split2Chance, Float),      PARAM(split3Chance, Float),   PARAM(split4Chance, Float),
    PARAM(splitEndChance, Float),    PARAM(turnChance, Float),     PARAM(turnMinAngle, Float),
    PARAM(turnMaxAngle, Float),      PARAM(turnRollRange, Float),  PARAM(lengthFalloff, Float),
    PARAM(splitMinAngle, Float),     PARAM(splitMaxAngle, Float),  PARAM(splitRollRange, Float),
    PARAM(parentDirWeight, Float),   PARAM(tropismWeight, Float),  PARAM(ringVertices, Word),
    PARAM(segmentsPerFrame, Word),   PARAM(uScale, Float),         PARAM(vScale, Float),
    PARAM(tropismDirection, Vector),
};
#undef PARAM

// Parses the numbers of one value into `out`; false unless exactly `count` numbers are there.
bool ParseFloats(const char* text, float* out, int count)
{
    char* end = nullptr;
    for (int i = 0; i < count; ++i, text = end)
    {
        out[i] = std::strtof(text, &end);
        if (end == text)
            return false;
    }
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

bool SetField(TreeSettings& settings, const std::string& name, const char* value)
{
    if (name == "baseSize")
        return ParseFloats(value, &settings.baseSize.x, 3);
    if (name == "growDirection")
        return ParseFloats(value, &settings.growDirection.x, 3);
    for (const Field& field : kFields)
    {
        if (name != field.name)
            continue;
        auto* target = reinterpret_cast<unsigned char*>(&settings.params) + field.offset;
        if (field.kind == FieldKind::Float)
            return ParseFloats(value, reinterpret_cast<float*>(target), 1);
        if (field.kind == FieldKind::Vector)
            return ParseFloats(value, reinterpret_cast<float*>(target), 3);
        char* end = nullptr;
        const unsigned long number = std::strtoul(value, &end, 10);
        if (end == value || *end != '\0' || number > 0xFFFF || std::strchr(value, '-'))
            return false;
        const WORD word = static_cast<WORD>(number);
        std::memcpy(target, &word, sizeof word);
        return true;
    }
    return false;
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool ReadParamsFile(const char* path, TreeSettings& settings)
{
    FILE* file = std::fopen(path, "r");
    if (!file)
    {
        std::fprintf(stderr, "treegen: cannot open %s\n", path);
        return false;
    }
    char buffer[512];
    bool ok = true;
    for (int lineNumber = 1; ok && std::fgets(buffer, sizeof buffer, file); ++lineNumber)
    {
        std::string line(buffer);
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const std::size_t equals = line.find('=');
        ok = equals != std::string::npos &&
             SetField(settings, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)).c_str());
        if (!ok)
            std::fprintf(stderr, "treegen: %s:%d: cannot use \"%s\"\n", path, lineNumber, line.c_str());
    }
    std::fclose(file);
    return ok;
}

// FNV-1a, continued from `hash`.
std::uint64_t Mix(std::uint64_t hash, const void* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3ull;
    return hash;
}
constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// Over every node's numbers in id order.
std::uint64_t Checksum(const std::vector<const SkeletonNode*>& nodes)
{
    std::uint64_t hash = kHashStart;
    auto mix = [&hash](const void* data, std::size_t size) { hash = Mix(hash, data, size); };
    for (const SkeletonNode* node : nodes)
    {
        if (!node)
            continue;
        const int parentId = node->parent ? node->parent->id : -1;
        mix(&node->id, sizeof node->id);
        mix(&node->type, sizeof node->type);
        mix(&parentId, sizeof parentId);
        mix(&node->parentDepth, sizeof node->parentDepth);
        mix(&node->segmentIndex, sizeof node->segmentIndex);
        mix(&node->position, sizeof node->position);
        mix(&node->direction, sizeof node->direction);
        mix(&node->side, sizeof node->side);
        mix(&node->radiusX, sizeof node->radiusX);
        mix(&node->radiusY, sizeof node->radiusY);
        mix(&node->length, sizeof node->length);
    }
    return hash;
}

void PrintNode(const SkeletonNode* n)
{
    std::printf("%d %d %d %u %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", n->id,
                n->type, n->parent ? n->parent->id : -1, n->parentDepth, n->segmentIndex, n->position.x,
                n->position.y, n->position.z, n->direction.x, n->direction.y, n->direction.z, n->side.x,
                n->side.y, n->side.z, n->radiusX, n->radiusY, n->length);
}

// Writes one staged branch in tree space: positions through the branch basis, normals through
// its inverse transpose, faces numbered after the `vertexBase` vertices written before. The
// coordinates are the tree's own, unmirrored; read by a right-handed modeller the tree appears
// mirrored, which also turns the staged clockwise front faces into the counter-clockwise ones OBJ
// expects, so the faces keep their order. V is flipped because OBJ counts it from the image's
// bottom and the tree from its top.
void WriteObjBranch(FILE* obj, const SkeletonNode* branchStart, MeshBuilder& builder, UINT vertexBase)
{
    D3DXMATRIX basis, inverse, normalMatrix;
    GetNodeBasis(&basis, branchStart);
    D3DXMatrixInverse(&inverse, nullptr, &basis);
    D3DXMatrixTranspose(&normalMatrix, &inverse);
    const auto* vertices = reinterpret_cast<const TreeVertex*>(builder.GetVertexArray());
    const auto* indices = reinterpret_cast<const std::uint16_t*>(builder.GetIndexArray());
    std::fprintf(obj, "g branch_%d\n", branchStart->id);
    for (UINT i = 0; i < builder.GetVertexCount(); ++i)
    {
        D3DXVECTOR3 position, normal;
        D3DXVec3TransformCoord(&position, &vertices[i].position, &basis);
        D3DXVec3TransformNormal(&normal, &vertices[i].normal, &normalMatrix);
        D3DXVec3Normalize(&normal, &normal);
        std::fprintf(obj, "v %.9g %.9g %.9g\nvn %.9g %.9g %.9g\nvt %.9g %.9g\n", position.x, position.y,
                     position.z, normal.x, normal.y, normal.z, vertices[i].u, 1.0f - vertices[i].v);
    }
    for (UINT f = 0; f < builder.GetFaceCount(); ++f)
    {
        std::fprintf(obj, "f");
        for (int corner = 0; corner < 3; ++corner)
        {
            const UINT index = vertexBase + indices[3 * f + corner] + 1;
            std::fprintf(obj, " %u/%u/%u", index, index, index);
        }
        std::fprintf(obj, "\n");
    }
}

// A decimal or 0x-prefixed number of 32 bits; 0 asks for the clock.
bool ParseSeed(const char* text, DWORD* seed)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull || std::strchr(text, '-'))
        return false;
    *seed = static_cast<DWORD>(value);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: treegen [--seed N] [--params FILE] [--nodes] [--obj FILE] [--frames]\n"
                         "               [--sway X Y Z ANGLE] [--pose T]\n");
    return 2;
}

// A finite number and nothing else.
bool ParseNumber(const char* text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value);
}
} // namespace

int main(int argc, char** argv)
{
    TreeSettings settings;
    bool printNodes = false;
    HierarchyRequest hierarchy;
    const char* objPath = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--seed") && hasValue)
        {
            if (!ParseSeed(argv[++i], &settings.seed))
                return Usage();
        }
        else if (!std::strcmp(argv[i], "--params") && hasValue)
        {
            if (!ReadParamsFile(argv[++i], settings))
                return 1;
        }
        else if (!std::strcmp(argv[i], "--obj") && hasValue)
            objPath = argv[++i];
        else if (!std::strcmp(argv[i], "--nodes"))
            printNodes = true;
        else if (!std::strcmp(argv[i], "--frames"))
            hierarchy.printFrames = true;
        else if (!std::strcmp(argv[i], "--sway") && i + 4 < argc)
        {
            double values[4];
            for (double& value : values)
                if (!ParseNumber(argv[++i], &value))
                    return Usage();
            hierarchy.sway =
                SwayRequest{D3DXVECTOR3(static_cast<float>(values[0]), static_cast<float>(values[1]),
                                        static_cast<float>(values[2])),
                            static_cast<float>(values[3])};
        }
        else if (!std::strcmp(argv[i], "--pose") && hasValue)
        {
            double time = 0;
            if (!ParseNumber(argv[++i], &time))
                return Usage();
            hierarchy.poseTime = time;
        }
        else
            return Usage();
    }

    if (!settings.params.IsUsable())
    {
        std::fprintf(stderr,
                     "treegen: unusable parameters: maxDepth must be 1..%u, ringVertices at least 2, "
                     "segmentsPerFrame at least 1, and a branch of maxDepth + 1 rings and a tip must "
                     "fit 16-bit indices\n",
                     unsigned{TreeGrowthParams::kMaxUsableDepth});
        return 1;
    }
    TreeModel tree;
    tree.SetGrowthParams(settings.params);
    HRESULT result = tree.GrowSkeleton(&settings.baseSize, &settings.growDirection, settings.seed);
    if (FAILED(result))
    {
        std::fprintf(stderr, "treegen: growth failed (0x%08X)\n", static_cast<unsigned>(result));
        return 1;
    }

    std::vector<const SkeletonNode*> nodes;
    std::vector<SkeletonNode*> branchStarts;
    std::size_t nodeCount = 0;
    int tips = 0;
    VisitSkeleton(tree.rootNode,
                  [&](SkeletonNode* node)
                  {
                      ++nodeCount;
                      if (node->id >= static_cast<int>(nodes.size()))
                          nodes.resize(node->id + 1);
                      nodes[node->id] = node;
                      if (node->type == BranchStart)
                          branchStarts.push_back(node);
                      tips += node->type == Tip;
                  });

    FILE* obj = objPath ? std::fopen(objPath, "w") : nullptr;
    if (objPath && !obj)
    {
        std::fprintf(stderr, "treegen: cannot write %s\n", objPath);
        return 1;
    }
    UINT vertexCount = 0, faceCount = 0;
    std::uint64_t geometryHash = kHashStart;
    for (SkeletonNode* branchStart : branchStarts)
    {
        MeshBuilder builder;
        builder.SetVertexFormat(kTreeVertexFormat, 2);
        result = tree.AddBranchGeometry(branchStart, &builder);
        if (FAILED(result))
        {
            std::fprintf(stderr, "treegen: geometry of branch %d failed (0x%08X)\n", branchStart->id,
                         static_cast<unsigned>(result));
            if (obj)
            {
                std::fclose(obj);
                std::remove(objPath);
            }
            return 1;
        }
        if (obj)
            WriteObjBranch(obj, branchStart, builder, vertexCount);
        geometryHash =
            Mix(geometryHash, builder.GetVertexArray(), builder.GetVertexCount() * sizeof(TreeVertex));
        geometryHash =
            Mix(geometryHash, builder.GetIndexArray(), builder.GetFaceCount() * 3 * sizeof(std::uint16_t));
        vertexCount += builder.GetVertexCount();
        faceCount += builder.GetFaceCount();
    }
    if (obj && (std::ferror(obj) | std::fclose(obj)) != 0)
    {
        std::fprintf(stderr, "treegen: cannot write %s\n", objPath);
        return 1;
    }

    std::printf("seed %u\nnodes %zu\nbranches %zu\ntips %d\nvertices %u\ntriangles %u\n", tree.seed,
                nodeCount, branchStarts.size(), tips, vertexCount, faceCount);
    std::printf("checksum %016" PRIx64 "\ngeometry %016" PRIx64 "\n", Checksum(nodes), geometryHash);
    if (printNodes)
        for (const SkeletonNode* node : nodes)
            if (node)
                PrintNode(node);
    if (hierarchy.printFrames || hierarchy.sway || hierarchy.poseTime)
        return RunHierarchy(tree, settings.baseSize, settings.growDirection, tree.seed, hierarchy, stdout);
    return 0;
}
