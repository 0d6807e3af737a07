// Writes the .x fuzz target's seed corpus: the hand-written test files in every form, and text
// files with the spellings real exporters use.
// Usage: x_seed_corpus <folder>  (the committed corpus is tests/fuzz/corpus/fuzz_x_file).

#include "platform/d3dx/xfile/XFileSamples.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Takes the target folder as its one argument and passes each generated byte string to a single
// lambda that writes it out. Exit codes tell wrong usage (2) from a file that could not be written
// (1).
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: x_seed_corpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto write = [&](const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps Windows from turning \n into \r\n, which would alter the sample bytes.
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out << bytes;
        // A failed open also ends up here, such as when the folder does not exist, since ofstream
        // creates no directories.
        if (!out)
        {
            std::fprintf(stderr, "x_seed_corpus: cannot write %s/%s\n", folder.c_str(), name.c_str());
            std::exit(1);
        }
    };
    for (const XWriteForm form : kAllXWriteForms)
    {
        write(std::string("sample_") + XWriteFormName(form) + ".x", SampleXFile(form));
        write(std::string("small_") + XWriteFormName(form) + ".x", SmallXFile(form));
    }
    // The material list gives one index for the mesh's two faces, -1.#IND00 is how older Microsoft
    // runtimes print a NaN, and the four backslashes reach the file as two.
    write("quirks.x",
          "xof 0302txt 0064 // rest of the line\n"
          "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n"
          "Material M { 1;1;1;1;; 2; 0;0;0;; 0;0;0;; TextureFileName { \"a\\\\b.png\"; } }\n"
          "Frame F-1 { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
          "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;-1.#IND00;, 0;1;1e0;; 2; 3;0,1,2;, 3;0,2,3;;\n"
          "  MeshMaterialList { 1; 1; 0;; { M } }\n"
          "  MeshVertexColors { 1; 2;1;0;0;1;;; } } }\n"
          "AnimTicksPerSecond { 30; }\n"
          "AnimationSet S { Animation { { F-1 } AnimationKey { 3; 1; 0;16;1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;; "
          "} } }\n");
    return 0;
}
