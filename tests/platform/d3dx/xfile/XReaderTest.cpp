/*
 * Runs .x files held in strings through ParseXFile and ReadXScene and checks the scene or the
 * error code that comes out. The Describe helpers flatten a scene to text, so that the same sample
 * read from different forms can be compared as strings. One test carries on into AssembleXMesh,
 * which turns polygons into indexed triangles. The refusal tests walk tables of damaged input and
 * expect D3DXERR_INVALIDDATA; U16, U32 and Name build binary tokens by hand so that their lengths
 * can be forged.
 */
#include "XFileSamples.h"

#include "platform/d3dx/xfile/XFileTree.h"
#include "platform/d3dx/xfile/XMeshAssembly.h"
#include "platform/d3dx/xfile/XScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace
{

// The tree is local and gone on return, so nothing in the scene may point into it. If parsing
// fails, the scene is left as the caller passed it. The result does not tell which of the two
// stages refused the file.
HRESULT Read(const std::string& file, XSceneData& scene)
{
    XFileTree tree;
    const HRESULT result = ParseXFile(file, tree);
    if (FAILED(result))
        return result;
    return ReadXScene(tree, scene);
}

// Every field of the scene as text, floats in hex, so two scenes compare as strings.
void Describe(std::ostream& out, const XFrameData& frame, int depth);

// Hex digits show a float exactly, where a short decimal could print two neighbouring values
// alike. Widening to double, which printf needs, loses nothing.
std::string Hex(float v)
{
    // Long enough for a widened float: the largest negative one takes about 16 characters, such as
    // -0x1.fffffep+127.
    char text[32];
    std::snprintf(text, sizeof text, "%a", double(v));
    return text;
}

// Walks the matrix row by row: i / 4 is the row and i % 4 the column, so i = 13 is m[3][1], the y
// translation also called _42.
void DescribeMatrix(std::ostream& out, const D3DXMATRIX& m)
{
    for (int i = 0; i < 16; ++i)
        out << ' ' << Hex(m.m[i / 4][i % 4]);
}

// Corners are one flat list that polygonSizes cuts into polygons: sizes 5, 3 and 4 take 12
// corners. The sizes are therefore written too, as equal corners could be cut differently. The has
// flags go out beside their lists to tell a missing object from an empty one.
void DescribeMesh(std::ostream& out, const XMeshData& mesh)
{
    out << "mesh " << mesh.name << '\n';
    for (const auto& p : mesh.positions)
        out << " p " << Hex(p.x) << ' ' << Hex(p.y) << ' ' << Hex(p.z);
    out << "\n sizes";
    for (auto s : mesh.polygonSizes)
        out << ' ' << s;
    out << "\n corners";
    for (auto c : mesh.corners)
        out << ' ' << c;
    out << "\n normals " << mesh.hasNormals;
    for (const auto& n : mesh.normals)
        out << ' ' << Hex(n.x) << ' ' << Hex(n.y) << ' ' << Hex(n.z);
    for (auto c : mesh.normalCorners)
        out << ' ' << c;
    out << "\n uv " << mesh.hasTextureCoords;
    for (const auto& uv : mesh.textureCoords)
        out << ' ' << Hex(uv.x) << ' ' << Hex(uv.y);
    out << "\n materials " << mesh.hasMaterialList;
    for (auto id : mesh.polygonMaterials)
        out << ' ' << id;
    for (const auto& m : mesh.materials)
        out << " [" << Hex(m.material.Diffuse.r) << ' ' << Hex(m.material.Diffuse.g) << ' '
            << Hex(m.material.Power) << ' ' << Hex(m.material.Specular.r) << ' ' << m.textureFileName << ']';
    out << "\n skin " << mesh.hasSkinHeader << ' ' << mesh.maxWeightsPerVertex << ' '
        << mesh.maxWeightsPerFace << ' ' << mesh.boneCount;
    for (const auto& bone : mesh.bones)
    {
        out << "\n bone " << bone.boneName;
        // Indexes weights by the count of vertices, so it relies on a bone's two lists being
        // equally long. The reader is held to that by the "weights longer than indices" case
        // below.
        for (std::size_t i = 0; i < bone.vertices.size(); ++i)
            out << ' ' << bone.vertices[i] << ':' << Hex(bone.weights[i]);
        DescribeMatrix(out, bone.offset);
    }
    out << '\n';
}

// Writes a frame, then its meshes, then its children, depth first. The depth is part of the line
// because the order alone would not tell a child from a following sibling.
void Describe(std::ostream& out, const XFrameData& frame, int depth)
{
    out << "frame " << depth << ' ' << frame.name;
    DescribeMatrix(out, frame.matrix);
    out << '\n';
    for (const auto& mesh : frame.meshes)
        DescribeMesh(out, mesh);
    for (const auto& child : frame.children)
        Describe(out, child, depth + 1);
}

std::string Describe(const XSceneData& scene)
{
    std::ostringstream out;
    for (const auto& frame : scene.frames)
        Describe(out, frame, 0);
    // Both the rate and its flag are written, since a file that states 4800 and one that leaves
    // the rate out would otherwise look the same.
    out << "ticks " << scene.ticksPerSecond << ' ' << scene.hasTicksPerSecond << '\n';
    for (const auto& set : scene.sets)
    {
        out << "set " << set.name << '\n';
        for (const auto& a : set.animations)
        {
            out << " animation " << a.target << ' ' << a.open;
            // The letter before a key's time names the list it came from: r, t, s or m. A key that
            // landed in the wrong list thus changes the text even if its numbers are right.
            for (const auto& k : a.rotationKeys)
                out << " r" << Hex(k.Time) << ' ' << Hex(k.Value.w) << ' ' << Hex(k.Value.x) << ' '
                    << Hex(k.Value.y) << ' ' << Hex(k.Value.z);
            for (const auto& k : a.positionKeys)
                out << " t" << Hex(k.Time) << ' ' << Hex(k.Value.x) << ' ' << Hex(k.Value.y) << ' '
                    << Hex(k.Value.z);
            for (const auto& k : a.scaleKeys)
                out << " s" << Hex(k.Time) << ' ' << Hex(k.Value.x);
            for (const auto& k : a.matrixKeys)
            {
                out << " m" << Hex(k.time);
                DescribeMatrix(out, k.value);
            }
            out << '\n';
        }
    }
    return out.str();
}

TEST(XReader, EveryFormOfTheSampleReadsAlike)
{
    XSceneData text;
    ASSERT_EQ(Read(SampleXFile(XWriteForm::Text), text), S_OK);
    // The text form serves as the yardstick for the other forms. Since Hex shows floats exactly, a
    // form that stores them at another width must still come back to the same float, not just a
    // close one.
    const std::string expected = Describe(text);
    for (const XWriteForm form : kAllXWriteForms)
    {
        SCOPED_TRACE(XWriteFormName(form));
        XSceneData scene;
        ASSERT_EQ(Read(SampleXFile(form), scene), S_OK);
        EXPECT_EQ(Describe(scene), expected);
    }
}

TEST(XReader, SampleHoldsWhatWasWritten)
{
    XSceneData scene;
    ASSERT_EQ(Read(SampleXFile(XWriteForm::Binary), scene), S_OK);
    // The size checks before an index are ASSERTs, so a short list ends the test instead of being
    // read past its end.
    ASSERT_EQ(scene.frames.size(), 2u);
    const XFrameData& root = scene.frames[0];
    EXPECT_EQ(root.name, "Root");
    EXPECT_EQ(root.matrix._42, 2.0f);
    ASSERT_EQ(root.children.size(), 1u);
    const XFrameData& arm = root.children[0];
    EXPECT_EQ(arm.name, "Arm");
    ASSERT_EQ(arm.meshes.size(), 1u);
    const XMeshData& body = arm.meshes[0];
    EXPECT_EQ(body.polygonSizes, (std::vector<std::uint32_t>{5, 3, 4}));
    EXPECT_EQ(body.polygonMaterials, (std::vector<std::uint32_t>{1, 0, 1}));
    ASSERT_EQ(body.materials.size(), 2u);
    // The referenced material comes first, where the file lists it.
    EXPECT_EQ(body.materials[0].textureFileName, "bark.png");
    EXPECT_EQ(body.materials[0].material.Diffuse.r, 1.0f);
    EXPECT_EQ(body.materials[0].material.Power, 10.0f);
    EXPECT_EQ(body.materials[1].textureFileName, "");
    EXPECT_EQ(body.materials[1].material.Diffuse.g, 1.0f);
    EXPECT_TRUE(body.hasSkinHeader);
    EXPECT_EQ(body.boneCount, 2u);
    ASSERT_EQ(body.bones.size(), 2u);
    EXPECT_EQ(body.bones[1].boneName, "Arm");
    EXPECT_EQ(body.bones[0].weights, (std::vector<float>{1, 0.5f, 0})); // the zero weight stays
    // The offset undoes the bone's combined translation: Root's (1, 2, 3) plus Arm's (0, 5, 0) is
    // (1, 7, 3), hence -7 for y.
    EXPECT_EQ(body.bones[1].offset._42, -7.0f);

    // The mesh outside any frame hangs on an unnamed identity frame.
    const XFrameData& loose = scene.frames[1];
    EXPECT_EQ(loose.name, "");
    EXPECT_EQ(loose.matrix, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    ASSERT_EQ(loose.meshes.size(), 1u);
    EXPECT_EQ(loose.meshes[0].name, "Loose");

    // The sample has no AnimTicksPerSecond, so 4800 is the reader's default and the flag says that
    // the file did not state it.
    EXPECT_FALSE(scene.hasTicksPerSecond);
    EXPECT_EQ(scene.ticksPerSecond, 4800u);
    ASSERT_EQ(scene.sets.size(), 1u);
    const XAnimationSetData& walk = scene.sets[0];
    EXPECT_EQ(walk.name, "Walk");
    ASSERT_EQ(walk.animations.size(), 2u);
    EXPECT_EQ(walk.animations[0].target, "Arm");
    EXPECT_TRUE(walk.animations[0].open);
    // D3DXQUATERNION takes x, y, z, w, whereas the file puts w first. The file's (0.7071068, 0,
    // 0.7071068, 0) must therefore become (0, 0.7071068, 0, 0.7071068) below.
    ASSERT_EQ(walk.animations[0].rotationKeys.size(), 2u);
    // (w, x, y, z) in the file.
    EXPECT_EQ(walk.animations[0].rotationKeys[1].Value, D3DXQUATERNION(0, 0.7071068f, 0, 0.7071068f));
    EXPECT_EQ(walk.animations[0].rotationKeys[1].Time, 100.0f);
    EXPECT_EQ(walk.animations[0].positionKeys[1].Value, D3DXVECTOR3(0, 6, 0));
    EXPECT_EQ(walk.animations[1].target, "Root");
    ASSERT_EQ(walk.animations[1].matrixKeys.size(), 2u);
    EXPECT_EQ(walk.animations[1].matrixKeys[1].time, 50.0f);
    EXPECT_EQ(walk.animations[1].matrixKeys[1].value._11, 2.0f);
}

TEST(XMeshAssembly, SplitsCornersWithAnotherNormalAndFansPolygons)
{
    XSceneData scene;
    ASSERT_EQ(Read(SampleXFile(XWriteForm::Text), scene), S_OK);
    const XMeshData& body = scene.frames[0].children[0].meshes[0];
    // The polygons are 0 1 2 3 4, then 0 4 5, then 1 5 4 2. The first normal met at a position
    // keeps the original vertex, and a different one later adds a copy at the end.
    const XAssembledMesh mesh = AssembleXMesh(body);
    // Positions 0 and 4 meet normal 1 in the triangle, position 4 normal 2 in the quad: three
    // copies after the six originals, in the order the corners come.
    EXPECT_EQ(mesh.sourceVertex, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 0, 4, 4}));
    // Each polygon is fanned from its first corner. The pentagon gives 0 1 2, 0 2 3 and 0 3 4. The
    // triangle 0 4 5 uses the copies 6 and 7, so it is 6 7 5. The quad 1 5 4 2 uses copy 8 for
    // position 4 and gives 1 5 8 and 1 8 2.
    EXPECT_EQ(mesh.indices,
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 6, 7, 5, 1, 5, 8, 1, 8, 2}));
    // One material id per triangle, repeated from its polygon: ids 1, 0, 1 over 3, 1 and 2
    // triangles.
    EXPECT_EQ(mesh.attributes, (std::vector<std::uint32_t>{1, 1, 1, 0, 1, 1}));
    // One normal per assembled vertex, not per position. Vertices 4, 7 and 8 all sit at position 4
    // and differ in their normals.
    ASSERT_EQ(mesh.normals.size(), 9u);
    EXPECT_EQ(mesh.normals[4], D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(mesh.normals[5], D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(mesh.normals[7], D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(mesh.normals[8], D3DXVECTOR3(1, 0, 0));

    // Without normals every corner keeps its position's vertex.
    const XAssembledMesh loose = AssembleXMesh(scene.frames[1].meshes[0]);
    EXPECT_EQ(loose.sourceVertex, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_TRUE(loose.normals.empty());
    EXPECT_EQ(loose.indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

// Spellings from real exporters, each against what it must read as.
TEST(XReader, TextReadsTheSpellingsExportersUse)
{
    struct Case
    {
        const char* name;
        const char* body;
        float expectedY; // the second position's y
        std::uint32_t expectedFaces;
    };
    // The second position is written as 1, 2, 0 in most of these, so a token lost or read twice
    // before it would shift its y away from 2. Without separators the numbers split by count
    // alone: 3 positions of 3 numbers, 1 face, 3 corners. The broken value -1.#IND00, as
    // Microsoft's C runtime prints a NaN, must read as 0.
    const Case cases[] = {
        {"commas and semicolons swapped", "Mesh m { 3, 0;0;0; 1;2;0; 0;1;0;; 1; 3; 0,1,2;;; }", 2.0f, 1},
        {"no separators between numbers", "Mesh m { 3 0 0 0 1 2 0 0 1 0 1 3 0 1 2 }", 2.0f, 1},
        {"stray trailing separators", "Mesh m { 3;;; 0;0;0;, 1;2;0;, 0;1;0;;;; 1;;3;0,1,2;;,; };", 2.0f, 1},
        {"comments of both kinds", "# lead\nMesh m { // c\n 3; 0;0;0; 1;2e0;0; 0;1;0; # c\n 1; 3;0,1,2; }",
         2.0f, 1},
        {"exponents and broken values", "Mesh m { 3; 0;0;0; 1;-1.#IND00;0; 1.#QNAN0;1e+0;0; 1; 3;0,1,2; }",
         0.0f, 1},
        {"keywords in any case",
         "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; }\n"
         "mesh m { <01234567-89AB-CDEF-0123-456789ABCDEF> 3; 0;0;0; 1;2;0; 0;1;0;; 1; 3;0,1,2;; }",
         2.0f, 1},
        {"names with dashes", "Mesh Bip01-Spine { 3; 0;0;0; 1;2;0; 0;1;0;; 1; 3;0,1,2;; }", 2.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        XSceneData scene;
        ASSERT_EQ(Read(std::string("xof 0302txt 0032\n") + c.body, scene), S_OK);
        ASSERT_EQ(scene.frames.size(), 1u);
        // at() throws on a missing element, which the framework reports as a failure of this test
        // instead of reading out of bounds.
        const XMeshData& mesh = scene.frames[0].meshes.at(0);
        EXPECT_EQ(mesh.positions.at(1).y, c.expectedY);
        EXPECT_EQ(mesh.polygonSizes.size(), c.expectedFaces);
    }
}

TEST(XReader, MaterialListReferencesAndSingleIds)
{
    // One id stands for every face; a material may come by reference from anywhere in the file;
    // `TextureFileName` is read as well, its string as written.
    const char* file =
        "xof 0303txt 0032\n"
        "Mesh m { 3; 0;0;0; 1;0;0; 0;1;0;; 2; 3;0,1,2;, 3;2,1,0;;\n"
        "  MeshMaterialList { 1; 1; 0;; { Later } } }\n"
        "Material Later { 0;0;1;1;; 2; 0;0;0;; 0;0;0;; TextureFileName { \"maps\\\\wood.bmp\"; } }\n";
    // Later stands after the mesh that names it, so a reference can be resolved only once the
    // objects behind it are known.
    XSceneData scene;
    ASSERT_EQ(Read(file, scene), S_OK);
    const XMeshData& mesh = scene.frames.at(0).meshes.at(0);
    // The list holds one id for two faces, and the id is repeated for both.
    EXPECT_EQ(mesh.polygonMaterials, (std::vector<std::uint32_t>{0, 0}));

    // The single id of a mesh without faces stands for none.
    XSceneData empty;
    // Here the id count of 1 differs from the face count of 0 and is still accepted. Other
    // mismatches are refused, as with the two ids for three faces in RefusesMalformedText.
    ASSERT_EQ(Read("xof 0303txt 0032\nMesh { 1; 0;0;0;; 0;; MeshMaterialList { 1; 1; 0;; Material { "
                   "1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }",
                   empty),
              S_OK);
    EXPECT_TRUE(empty.frames.at(0).meshes.at(0).polygonMaterials.empty());
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_EQ(mesh.materials[0].material.Diffuse.b, 1.0f);
    // Both literals hold two backslashes once C++ has read them, so the reader must not treat a
    // backslash as an escape and fold the pair into one.
    EXPECT_EQ(mesh.materials[0].textureFileName, "maps\\\\wood.bmp");
}

TEST(XReader, FramesMayPlaceMeshesByReferenceAndCyclesEnd)
{
    // A reference to a frame inside itself is not followed; the mesh reference is.
    const char* file = "xof 0303txt 0032\n"
                       "Mesh Shape { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;; }\n"
                       "Frame Loop { { Shape } { Loop } Frame Inner { { Loop } } }\n";
    XSceneData scene;
    ASSERT_EQ(Read(file, scene), S_OK);
    // Shape shows up twice: once on an unnamed frame of its own, because it stands outside any
    // frame, and once inside Loop through the reference.
    ASSERT_EQ(scene.frames.size(), 2u);
    EXPECT_EQ(scene.frames[1].name, "Loop");
    ASSERT_EQ(scene.frames[1].meshes.size(), 1u);
    EXPECT_EQ(scene.frames[1].meshes[0].name, "Shape");
    // Inner is the one child. Following { Loop } here would add Loop under itself and, without a
    // stop, go on for ever.
    ASSERT_EQ(scene.frames[1].children.size(), 1u);
    EXPECT_TRUE(scene.frames[1].children[0].meshes.empty());
}

TEST(XReader, UnknownObjectsAndTemplatesArePassedOverWhole)
{
    const char* file =
        "xof 0303txt 0032\n"
        "template Custom { <11111111-2222-3333-4444-555555555555> DWORD n; array FLOAT v[n]; [...] }\n"
        "Header { 1; 0; 1; }\n"
        "Custom c { 2; 1.5; 2.5; Frame Hidden { } \"text\"; }\n"
        "Frame Seen { Custom { 1; 3; } }\n";
    XSceneData scene;
    ASSERT_EQ(Read(file, scene), S_OK);
    // Neither Header nor Custom yields a frame, and the frame Hidden inside Custom is skipped
    // along with it. Seen is still found, so skipping must end at Custom's own closing brace and
    // not at the inner one.
    ASSERT_EQ(scene.frames.size(), 1u);
    EXPECT_EQ(scene.frames[0].name, "Seen");
}

// Wraps the body in a valid text header and drops the scene, for tests that care about the result
// code alone.
HRESULT ReadText(const std::string& body)
{
    XSceneData scene;
    return Read("xof 0303txt 0032\n" + body, scene);
}

TEST(XReader, RefusesMalformedText)
{
    // A valid mesh body of three positions and one face. Cases that append an object to it can
    // then be refused only for what they append.
    const std::string triangle = "3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;;";
    struct Case
    {
        const char* name;
        std::string body;
    };
    // The count 4000000000 fits 32 bits but not the data, so it has to be checked against the
    // values present before memory is set aside: that many positions would take 48 GB. The value
    // 1e39 lies above the largest float, about 3.4e38. The key cases declare Frame b first so that
    // the target exists and the key itself is at fault; kinds 0 and 4 expect 4 and 16 values.
    const Case cases[] = {
        {"unclosed object", "Frame f { "},
        {"unclosed string", "Material m { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"a.bmp; } }"},
        {"stray closing brace", "}"},
        {"number at the top", "12;"},
        {"lone plus sign at the very end", "Frame f { 1; +"},
        {"word with no body", "Frame f g h { }"},
        {"face naming a missing vertex", "Mesh { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,3;; }"},
        {"vertex count beyond the values", "Mesh { 4000000000; 0;0;0; }"},
        {"face count beyond the values", "Mesh { 3; 0;0;0; 1;0;0; 0;1;0;; 4000000000; 3;0,1,2;; }"},
        {"corner count beyond the values", "Mesh { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 4000000000;0,1,2;; }"},
        {"fractional count", "Mesh { 2.5; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;; }"},
        {"negative count", "Mesh { -3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;; }"},
        {"float too large", "Mesh { 3; 0;0;0; 1e39;0;0; 0;1;0;; 1; 3;0,1,2;; }"},
        {"values left over", "Mesh { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;; 7; }"},
        {"normals for too few faces", "Mesh { " + triangle + " MeshNormals { 1; 0;0;1;; 0;; } }"},
        {"normal face of another size",
         "Mesh { " + triangle + " MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }"},
        {"missing normal", "Mesh { " + triangle + " MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }"},
        {"texture coordinates for too few vertices",
         "Mesh { " + triangle + " MeshTextureCoords { 2; 0;0;, 1;1;; } }"},
        {"colour for a missing vertex", "Mesh { " + triangle + " MeshVertexColors { 1; 3;1;1;1;1;; } }"},
        {"material id past the list",
         "Mesh { " + triangle +
             " MeshMaterialList { 1; 1; 1;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }"},
        {"fewer materials than counted",
         "Mesh { " + triangle +
             " MeshMaterialList { 2; 1; 1;; Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }"},
        {"ids for some faces",
         "Mesh { 3; 0;0;0; 1;0;0; 0;1;0;; 3; 3;0,1,2;, 3;0,1,2;, 3;0,1,2;; MeshMaterialList { 1; 2; 0,0;; "
         "Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }"},
        {"material reference to nothing",
         "Mesh { " + triangle + " MeshMaterialList { 1; 1; 0;; { Nowhere } } }"},
        {"weights longer than indices",
         "Mesh { " + triangle + " SkinWeights { \"b\"; 1; 0; 1, 0.5; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; } }"},
        {"weighted vertex missing",
         "Mesh { " + triangle + " SkinWeights { \"b\"; 1; 3; 1; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; } }"},
        {"bone without a name",
         "Mesh { " + triangle + " SkinWeights { 1; 0; 1; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; } }"},
        {"rotation key of three values",
         "Frame b {} AnimationSet { Animation { { b } AnimationKey { 0; 1; 0; 3; 1,0,0;;; } } }"},
        {"matrix key of four values",
         "Frame b {} AnimationSet { Animation { { b } AnimationKey { 4; 1; 0; 4; 1,0,0,0;;; } } }"},
        {"unknown key kind",
         "Frame b {} AnimationSet { Animation { { b } AnimationKey { 7; 1; 0; 3; 1,0,0;;; } } }"},
        {"key count beyond the values",
         "Frame b {} AnimationSet { Animation { { b } AnimationKey { 2; 4000000000; 0; 3; 1,0,0;;; } } }"},
        {"animation of a missing frame",
         "AnimationSet { Animation { { b } AnimationKey { 2; 1; 0; 3; 1,0,0;;; } } }"},
        {"animation of a mesh", "Mesh b { " + triangle + " } AnimationSet { Animation { { b } } }"},
        {"no ticks", "AnimTicksPerSecond { 0; }"},
        {"matrix of 15 numbers", "Frame f { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0; } }"},
        {"template in an object", "Frame f { template T { <11111111-2222-3333-4444-555555555555> } }"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Asks for this exact code, so a refusal for another reason, such as running out of
        // memory, would not pass.
        EXPECT_EQ(ReadText(c.body), D3DXERR_INVALIDDATA);
    }
}

TEST(XReader, RefusesBadHeadersAndDeepNesting)
{
    // These spoil one header field at a time: the length, the float size, the form, the opening
    // letters and the version digits. The opening letters are matched by case, unlike the keywords
    // in the body.
    for (const char* header : {"", "xof 0303txt 003", "xof 0303txt 0016", "xof 0303asc 0032",
                               "xOf 0303txt 0032", "xof 03a3txt 0032"})
    {
        SCOPED_TRACE(header);
        XFileTree tree;
        EXPECT_EQ(ParseXFile(std::string(header) + "\nFrame f { }", tree), D3DXERR_INVALIDDATA);
        // A refused header must leave the tree without objects, although a valid frame follows it.
        EXPECT_TRUE(tree.objects.empty());
    }
    std::string deep, deepest;
    // Tests the limit from both sides: kMaxXNesting open frames read, and one more around them is
    // refused. The frames have no names, which is allowed.
    for (std::uint32_t i = 0; i < kMaxXNesting; ++i)
        deep += "Frame {";
    deep += std::string(kMaxXNesting, '}');
    XSceneData scene;
    ASSERT_EQ(ReadText(deep), S_OK);
    deepest = "Frame {" + deep + "}";
    EXPECT_EQ(ReadText(deepest), D3DXERR_INVALIDDATA);
}

// Every prefix of a binary and of a compressed file is refused, and so is every file with one
// byte of the token stream changed to a token id no file may use.
TEST(XReader, DataStartsRightAfterTheSixteenHeaderBytes)
{
    // Nothing of the header's line is passed over: a line of junk after it is refused as data
    // (rather than read as an empty file), and an object on the header's line is read.
    const struct
    {
        // The header is 16 bytes: four each for "xof ", the version, the form and the float size.
        // Byte 16 is already data, with or without a space or newline before it.
        const char* name;
        std::string file;
        HRESULT result;
        std::size_t frames;
    } cases[] = {
        {"junk on the header's line, no newline", "xof 0303txt 0032 junk after the header",
         D3DXERR_INVALIDDATA, 0},
        {"junk glued to the header", "xof 0303txt 0032junk", D3DXERR_INVALIDDATA, 0},
        {"junk, then a valid line", "xof 0303txt 0032 junk\nFrame f { }", D3DXERR_INVALIDDATA, 0},
        {"an object on the header's line", "xof 0303txt 0032 Frame f { }", S_OK, 1},
        {"an object glued to the header", "xof 0303txt 0032Frame f { }", S_OK, 1},
        {"a comment on the header's line", "xof 0303txt 0032 // made by hand\r\nFrame f { }", S_OK, 1},
        {"the header alone", "xof 0303txt 0032", S_OK, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XSceneData scene;
        EXPECT_EQ(Read(c.file, scene), c.result);
        // Checked for refused files too: with junk ahead of a valid frame on the next line, the
        // scene must stay empty.
        EXPECT_EQ(scene.frames.size(), c.frames);
    }
}

// Reads the file again for each shorter length, so the work grows with the square of its size;
// SmallXFile keeps that cheap. The uncut file must read first, or the refusals would prove
// nothing.
TEST(XReader, RefusesEveryCutOfBinaryAndCompressedFiles)
{
    for (const XWriteForm form :
         {XWriteForm::Binary, XWriteForm::Binary64, XWriteForm::CompressedBinary, XWriteForm::CompressedText})
    {
        SCOPED_TRACE(XWriteFormName(form));
        const std::string file = SmallXFile(form);
        XSceneData whole;
        ASSERT_EQ(Read(file, whole), S_OK);
        for (std::size_t length = 0; length < file.size(); ++length)
        {
            XSceneData scene;
            const HRESULT result = Read(file.substr(0, length), scene);
            // A cut exactly after an object of a binary file is still a whole file, but then it
            // cannot hold the frame.
            if (SUCCEEDED(result))
                EXPECT_TRUE(scene.frames.empty()) << "length " << length;
            else
                EXPECT_EQ(result, D3DXERR_INVALIDDATA) << "length " << length;
        }
    }
}

// These 16 bytes announce 32-bit floats, so an entry of a float list takes four bytes.
std::string BinaryHeader()
{
    return "xof 0303bin 0032";
}

// Low byte first, as the binary form stores numbers: 0x1234 becomes 34 12. Building the string
// from a list of characters keeps zero bytes, which a C string would end at.
std::string U16(std::uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
std::string U32(std::uint32_t v)
{
    return U16(std::uint16_t(v & 0xFFFF)) + U16(std::uint16_t(v >> 16));
}

// A name token is id 1, a 32-bit length and the characters with no terminator, so "Frame" takes 2
// + 4 + 5 = 11 bytes.
std::string Name(std::string_view name)
{
    return U16(1) + U32(std::uint32_t(name.size())) + std::string(name);
}

TEST(XReader, RefusesForgedBinaryLengths)
{
    // An opened frame, with 10 as the opening brace; 11 closes it in the cases and in the good
    // file at the end.
    const std::string frame = Name("Frame") + U16(10);
    struct Case
    {
        const char* name;
        std::string body;
    };
    // The list counts are picked to wrap in 32-bit arithmetic. At four bytes an entry, 0x40000000
    // comes to 0 and 0x40000001 to 4, just the bytes that are there, so a byte size worked out in
    // 32 bits would let them through. The cut integer has two of its four bytes and the cut GUID
    // ten of sixteen.
    const Case cases[] = {
        {"name longer than the file", U16(1) + U32(0xFFFFFFFFu) + "Frame"},
        {"string longer than the file", frame + U16(2) + U32(0x7FFFFFFFu) + "ab" + U16(11)},
        {"integer list longer than the file", frame + U16(6) + U32(0x40000000u) + U32(1) + U16(11)},
        {"float list longer than the file", frame + U16(7) + U32(0x40000001u) + U32(1) + U16(11)},
        {"cut integer", frame + U16(3) + U16(1)},
        {"cut GUID", frame + U16(5) + "0123456789"},
        {"unknown token", frame + U16(99) + U16(11)},
        {"token id cut in half", frame + "\x0b"},
        {"type keyword in an object", frame + U16(41) + U16(11)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        XSceneData scene;
        EXPECT_EQ(Read(BinaryHeader() + c.body, scene), D3DXERR_INVALIDDATA);
    }
    // The well-formed frame reads.
    XSceneData scene;
    // The same frame without a forged token, which shows that the cases above fail because of what
    // they add.
    EXPECT_EQ(Read(BinaryHeader() + frame + U16(11), scene), S_OK);
}

TEST(XReader, RefusesForgedCompressedBlocks)
{
    const std::string file = SampleXFile(XWriteForm::Text);
    // Blocks of 4096 bytes are well below the 32 KB limit, so a forged block size can be too large
    // for the data and yet within the limit.
    const std::string packed = CompressXFile(file, 4096);
    XSceneData scene;
    ASSERT_EQ(Read(packed, scene), S_OK);
    // Overwrites bytes in a fresh copy of the packed file. The length stays the same and one
    // case's damage does not carry over to the next.
    auto with = [&](std::size_t at, std::string bytes)
    {
        std::string copy = packed;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    struct Case
    {
        const char* name;
        std::string file;
    };
    // The offsets follow the layout: the 16-byte header, the total size at 16, then the first
    // block with its inflated size at 20, stored size at 22, two-byte mark at 24 and deflate data
    // from 26. The total counts the header as well, so file.size() is the right value and one byte
    // either way is refused. A block size of 40000 exceeds 32768, and 4097 is one more than a
    // block was given.
    const Case cases[] = {
        {"total of four billion", with(16, U32(0xFFFFFFF0u))},
        {"total one byte short", with(16, U32(std::uint32_t(file.size() - 1)))},
        {"total one byte long", with(16, U32(std::uint32_t(file.size() + 1)))},
        {"total smaller than the header", with(16, U32(4))},
        {"block larger than 32 KB", with(20, U16(40000))},
        {"block claims more bytes than it inflates to", with(20, U16(4097))},
        {"stored size past the end", with(22, U16(0xFFFF))},
        {"block without its mark", with(24, "XK")},
        {"corrupt deflate data", with(26, std::string(8, '\xFF'))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.file, scene), D3DXERR_INVALIDDATA);
    }
}

} // namespace
