/*
 * Builds the shared sample .x files by sending objects and values through an XFileWriter, so that
 * one sequence of calls gives the same content in whichever form is asked for. Each Begin needs
 * its End, and Matrix and Body write into the object their caller has left open. Counts and
 * indices are plain numbers written ahead of the data they describe, so they must be changed
 * together with it, as must the tests that expect these exact values.
 */
#include "XFileSamples.h"

namespace
{
const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<float> Translation(float x, float y, float z, float scale = 1)
{
    return {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1};
}

void Matrix(XFileWriter& w, const std::vector<float>& m)
{
    w.Begin("FrameTransformMatrix").Floats(m).End();
}

void Body(XFileWriter& w)
{
    w.Begin("Mesh", "Body");
    w.Dwords({6}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0.5f, 2, 0, 0, 1, 0, 0, 0, 1});
    w.Dwords({3, 5, 0, 1, 2, 3, 4, 3, 0, 4, 5, 4, 1, 5, 4, 2});
    w.Begin("MeshNormals").Dwords({3}).Floats({0, 0, -1, 0, 1, 0, 1, 0, 0});
    // These faces follow the mesh's faces corner by corner, with normal indices in place of
    // positions. Position 4 gets normal 0 in the pentagon, 1 in the triangle and 2 in the quad, so
    // it needs three vertices; position 0 needs two, which makes 9 in all.
    w.Dwords({3, 5, 0, 0, 0, 0, 0, 3, 1, 1, 1, 4, 0, 1, 2, 0}).End();
    w.Begin("MeshTextureCoords")
        .Dwords({6})
        .Floats({0, 0, 0.1f, 0.2f, 0.2f, 0.4f, 0.3f, 0.6f, 0.4f, 0.8f, 0.5f, 1});
    w.End();
    // Material ids follow the order of writing: 0 is the reference to Shared, 1 the inline green
    // one.
    w.Begin("MeshMaterialList").Dwords({2, 3, 1, 0, 1}).Reference("Shared");
    w.Begin("Material").Floats({0, 1, 0, 1}).Floats({5}).Floats({0, 0, 0}).Floats({0, 0, 0}).End();
    w.End();
    w.Begin("XSkinMeshHeader").Dwords({2, 3, 2}).End();
    w.Begin("SkinWeights")
        .String("Root")
        .Dwords({3, 0, 1, 2})
        .Floats({1, 0.5f, 0})
        .Floats(Translation(-1, -2, -3));
    w.End();
    w.Begin("SkinWeights").String("Arm").Dwords({2, 1, 5}).Floats({0.5f, 1}).Floats(Translation(-1, -7, -3));
    w.End();
    w.End();
}
} // namespace

std::string SampleXFile(XWriteForm form)
{
    XFileWriter w(form);
    w.Begin("Material", "Shared")
        .Floats({1, 0, 0, 1})
        .Floats({10})
        .Floats({0.5f, 0.5f, 0.5f})
        .Floats({0, 0, 0});
    w.Begin("TextureFilename").String("bark.png").End();
    w.End();

    w.Begin("Frame", "Root");
    Matrix(w, Translation(1, 2, 3));
    w.Begin("Frame", "Arm");
    Matrix(w, Translation(0, 5, 0));
    Body(w);
    w.End();
    w.End();

    w.Begin("Mesh", "Loose").Dwords({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Dwords({1, 3, 0, 1, 2}).End();

    w.Begin("AnimationSet", "Walk");
    w.Begin("Animation").Reference("Arm");
    // Each key is written as its time, the count of its values and the values: 4 for a rotation, 3
    // for a position, 16 for a matrix.
    w.Begin("AnimationKey").Dwords({0, 2});
    w.Dwords({0, 4}).Floats({1, 0, 0, 0}).Dwords({100, 4}).Floats({0.7071068f, 0, 0.7071068f, 0}).End();
    w.Begin("AnimationKey").Dwords({2, 2});
    w.Dwords({0, 3}).Floats({0, 5, 0}).Dwords({100, 3}).Floats({0, 6, 0}).End();
    w.Begin("AnimationOptions").Dwords({1, 0}).End();
    w.End();
    w.Begin("Animation").Reference("Root");
    w.Begin("AnimationKey").Dwords({4, 2});
    w.Dwords({0, 16}).Floats(Translation(1, 2, 3)).Dwords({50, 16}).Floats(Translation(1, 2, 4, 2)).End();
    w.End();
    w.End();
    return w.Finish();
}

std::string SmallXFile(XWriteForm form)
{
    XFileWriter w(form);
    w.Begin("Frame", "Only");
    Matrix(w, kIdentity);
    w.Begin("Mesh", "Tri").Dwords({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Dwords({1, 3, 0, 1, 2});
    w.Begin("MeshNormals").Dwords({1}).Floats({0, 0, -1}).Dwords({1, 3, 0, 0, 0}).End();
    w.End();
    w.End();
    return w.Finish();
}
