// The windmill of the default world as a text .x file: a tapered tower with a pyramid roof, and a
// hub with four sails on a frame of its own that a looping animation turns. Every part is a box
// of eight corners; one texture holds the wall, roof, sail cloth and wood side by side.

#include "defaultworld/DefaultWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace
{
struct Vector
{
    float x, y, z;
};

Vector operator-(Vector a, Vector b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector Cross(Vector a, Vector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(Vector a, Vector b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Where each part's texels lie in the windmill texture: (u0, v0, u1, v1).
struct Region
{
    float u0, v0, u1, v1;
};
constexpr Region kWall = {0.0f, 0.0f, 0.5f, 0.5f};
constexpr Region kRoof = {0.5f, 0.0f, 1.0f, 0.5f};
constexpr Region kCloth = {0.0f, 0.5f, 0.5f, 1.0f};
constexpr Region kWood = {0.5f, 0.5f, 1.0f, 1.0f};

struct Vertex
{
    Vector position, normal;
    float u, v;
};

struct MeshData
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    // A four-sided block from its corners, numbered by bits (1: +x, 2: +y, 4: +z). Each side gets
    // its own four vertices and flat normal, and its triangles clockwise seen from outside, where
    // the front faces of the device are.
    void AddBlock(const Vector (&corner)[8], Region region)
    {
        static constexpr int kSides[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
        Vector centre{0, 0, 0};
        for (const Vector& c : corner)
            centre = {centre.x + c.x / 8, centre.y + c.y / 8, centre.z + c.z / 8};
        for (const auto& side : kSides)
        {
            Vector quad[4] = {corner[side[0]], corner[side[1]], corner[side[2]], corner[side[3]]};
            Vector normal = Cross(quad[1] - quad[0], quad[2] - quad[0]);
            const Vector middle = {(quad[0].x + quad[2].x) / 2, (quad[0].y + quad[2].y) / 2,
                                   (quad[0].z + quad[2].z) / 2};
            if (Dot(normal, middle - centre) < 0)
            {
                std::swap(quad[1], quad[3]);
                normal = Cross(quad[1] - quad[0], quad[2] - quad[0]);
            }
            const float length = std::sqrt(Dot(normal, normal));
            normal = {normal.x / length, normal.y / length, normal.z / length};
            const auto first = static_cast<uint32_t>(vertices.size());
            const float u[4] = {region.u0, region.u1, region.u1, region.u0};
            const float v[4] = {region.v0, region.v0, region.v1, region.v1};
            for (int i = 0; i < 4; ++i)
                vertices.push_back({quad[i], normal, u[i], v[i]});
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }

    // A box with square ends across y, `bottom` and `top` half as wide as its ends.
    void AddTaper(float y0, float y1, float bottom, float top, float z, Region region)
    {
        Vector corner[8];
        for (int i = 0; i < 8; ++i)
        {
            const float half = (i & 2) ? top : bottom;
            corner[i] = {(i & 1) ? half : -half, (i & 2) ? y1 : y0, z + ((i & 4) ? half : -half)};
        }
        AddBlock(corner, region);
    }

    // A box between `low` and `high` (x, y in the sail plane, z across it), turned by `quarter`
    // quarter turns about z.
    void AddTurnedBox(Vector low, Vector high, int quarter, Region region)
    {
        Vector corner[8];
        for (int i = 0; i < 8; ++i)
        {
            Vector c = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
            for (int q = 0; q < quarter; ++q)
                c = {-c.y, c.x, c.z};
            corner[i] = c;
        }
        AddBlock(corner, region);
    }
};

MeshData TowerMesh()
{
    MeshData mesh;
    mesh.AddTaper(-0.6f, 9.0f, 1.8f, 1.2f, 0.0f, kWall);
    mesh.AddTaper(9.0f, 11.2f, 1.45f, 0.02f, 0.0f, kRoof);
    // The shaft from the roof out to the hub.
    mesh.AddTurnedBox({-0.15f, 8.15f, -1.5f}, {0.15f, 8.45f, 0.0f}, 0, kWood);
    return mesh;
}

// In the hub frame's space: the sails turn in the plane z = 0, their front towards −z.
MeshData SailsMesh()
{
    MeshData mesh;
    mesh.AddTurnedBox({-0.35f, -0.35f, -0.3f}, {0.35f, 0.35f, 0.3f}, 0, kWood);
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        mesh.AddTurnedBox({-0.12f, 0.3f, -0.08f}, {0.12f, 6.0f, 0.08f}, quarter, kWood);
        mesh.AddTurnedBox({0.12f, 1.2f, -0.03f}, {1.3f, 5.8f, 0.03f}, quarter, kCloth);
    }
    return mesh;
}

class XText
{
public:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char buffer[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
        text.append(depth, ' ');
        text += buffer;
        text += '\n';
    }
    void Blank() { text += '\n'; }
    void Open(const char* header)
    {
        Line("%s {", header);
        ++depth;
    }
    void Close()
    {
        --depth;
        Line("}");
    }
    // Nine significant digits read back as the same float.
    static std::string Number(float value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", value);
        return buffer;
    }
    std::string text = "xof 0303txt 0032\n";

private:
    int depth = 0;
};

// Each element ends with `;` inside a list and the last one with `;;`, as the format writes arrays.
const char* Separator(size_t i, size_t count)
{
    return i + 1 == count ? ";" : ",";
}

void WriteMatrix(XText& x, const float (&m)[16], const char* end)
{
    std::string row;
    for (int i = 0; i < 16; ++i)
        row += XText::Number(m[i]) + (i < 15 ? "," : "");
    x.Line("%s;%s", row.c_str(), end);
}

void WriteMesh(XText& x, const char* name, const MeshData& mesh)
{
    const size_t vertexCount = mesh.vertices.size(), faceCount = mesh.indices.size() / 3;
    const auto faces = [&]
    {
        x.Line("%zu;", faceCount);
        for (size_t f = 0; f < faceCount; ++f)
            x.Line("3;%u,%u,%u;%s", mesh.indices[3 * f], mesh.indices[3 * f + 1], mesh.indices[3 * f + 2],
                   Separator(f, faceCount));
    };
    x.Open((std::string("Mesh ") + name).c_str());
    x.Line("%zu;", vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const Vector& p = mesh.vertices[i].position;
        x.Line("%s;%s;%s;%s", XText::Number(p.x).c_str(), XText::Number(p.y).c_str(),
               XText::Number(p.z).c_str(), Separator(i, vertexCount));
    }
    faces();
    x.Open("MeshNormals");
    x.Line("%zu;", vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const Vector& n = mesh.vertices[i].normal;
        x.Line("%s;%s;%s;%s", XText::Number(n.x).c_str(), XText::Number(n.y).c_str(),
               XText::Number(n.z).c_str(), Separator(i, vertexCount));
    }
    faces();
    x.Close();
    x.Open("MeshTextureCoords");
    x.Line("%zu;", vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
        x.Line("%s;%s;%s", XText::Number(mesh.vertices[i].u).c_str(),
               XText::Number(mesh.vertices[i].v).c_str(), Separator(i, vertexCount));
    x.Close();
    x.Open("MeshMaterialList");
    x.Line("1;");
    x.Line("%zu;", faceCount);
    for (size_t f = 0; f < faceCount; ++f)
        x.Line("0%s", f + 1 == faceCount ? ";" : ",");
    x.Line("{%s}", kWindmillMaterialName);
    x.Close();
    x.Close();
}

// A turn of the hub by `eighth` eighths about z, then its place in front of the roof. The sines
// and cosines of the eighths are written out, so the file does not depend on the maths library.
void HubMatrix(int eighth, float (&m)[16])
{
    constexpr float kHalfRoot2 = 0.707106781f;
    constexpr float kCosine[8] = {1, kHalfRoot2, 0, -kHalfRoot2, -1, -kHalfRoot2, 0, kHalfRoot2};
    const float c = kCosine[eighth % 8], s = kCosine[(eighth + 6) % 8];
    const float matrix[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, kWindmillHubHeight, -1.7f, 1};
    std::copy(std::begin(matrix), std::end(matrix), m);
}
} // namespace

std::string BuildWindmillModel()
{
    XText x;
    x.Blank();
    x.Open("AnimTicksPerSecond");
    x.Line("%u;", kWindmillTicksPerSecond);
    x.Close();
    x.Blank();
    x.Open((std::string("Material ") + kWindmillMaterialName).c_str());
    x.Line("1.0;1.0;1.0;1.0;;");
    x.Line("0.0;");
    x.Line("0.0;0.0;0.0;;");
    x.Line("0.0;0.0;0.0;;");
    x.Open("TextureFilename");
    x.Line("\"%s\";", kWindmillTextureName);
    x.Close();
    x.Close();
    x.Blank();

    float matrix[16];
    x.Open((std::string("Frame ") + kWindmillRootFrame).c_str());
    x.Open("FrameTransformMatrix");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    WriteMatrix(x, identity, ";");
    x.Close();
    WriteMesh(x, "Tower", TowerMesh());
    x.Open((std::string("Frame ") + kWindmillHubFrame).c_str());
    x.Open("FrameTransformMatrix");
    HubMatrix(0, matrix);
    WriteMatrix(x, matrix, ";");
    x.Close();
    WriteMesh(x, "Sails", SailsMesh());
    x.Close();
    x.Close();
    x.Blank();

    // Matrix keys every eighth of a turn; the last repeats the first a full turn later, so the
    // looping set turns on without a jump.
    x.Open((std::string("AnimationSet ") + kWindmillAnimationSet).c_str());
    x.Open("Animation");
    x.Line("{%s}", kWindmillHubFrame);
    x.Open("AnimationKey");
    x.Line("4;");
    x.Line("9;");
    for (int eighth = 0; eighth <= 8; ++eighth)
    {
        HubMatrix(eighth, matrix);
        const unsigned time = eighth * kWindmillTurnTicks / 8;
        std::string row;
        for (int i = 0; i < 16; ++i)
            row += XText::Number(matrix[i]) + (i < 15 ? "," : "");
        x.Line("%u;16;%s;;%s", time, row.c_str(), eighth == 8 ? ";" : ",");
    }
    x.Close();
    x.Close();
    x.Close();
    return x.text;
}
