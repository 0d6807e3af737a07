// kscexport: writes a world file, or a .x file, as one binary glTF 2.0 file that carries
// everything it shows: meshes, materials and their images, trees with their skin and sway, the
// placed models with their frames, skin and animation, the lights and the sky box.
//
//   kscexport [--no-sky-box] [--allow-missing] WORLD OUT.glb
//
// Textures and mesh files the world names but that do not load are left out, each named on
// standard error; the run then exits 1 (with the file written) unless --allow-missing. A world
// that does not load, or a file that cannot be written, is an error that names it (exit 1, and
// nothing left behind); a usage error or an output folder that does not exist exits 2.

#include "CommandLine.h"
#include "export/WorldExport.h"

#include <cstdio>
#include <new>
#include <string>

namespace
{
int Run(int argc, char** argv)
{
    WorldExportOptions options;
    bool noSkyBox = false, allowMissing = false;
    CommandLine commandLine("kscexport", "WORLD OUT.glb",
                            "Writes a world file or a .x file as one self-contained binary glTF 2.0 file.");
    commandLine.Flag("--no-sky-box", "leave the sky box out", &noSkyBox);
    commandLine.Flag("--allow-missing",
                     "exit 0 when textures or mesh files the world names are missing (they are still named)",
                     &allowMissing);
    commandLine.Operands(2, 2);
    commandLine.Epilogue(
        "Exit status: 0 written whole; 1 the world does not load, the file cannot be written,\n"
        "or (without --allow-missing) it was written without something the world names;\n"
        "2 a usage error or an output folder that does not exist.\n");
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    options.skyBox = !noSkyBox;
    const std::string world = commandLine.OperandValues()[0], out = commandLine.OperandValues()[1];
    if (const std::string problem = FileProblem(world); !problem.empty())
    {
        commandLine.Error(world + ": " + problem);
        return 1;
    }
    if (const std::string problem = OutputFileProblem(out); !problem.empty())
    {
        commandLine.Error(out + ": " + problem);
        return 2;
    }
    WorldExportMissing missing;
    std::string error;
    const bool written = ExportWorldFile(world, out, options, &missing, &error);
    for (const std::string& what : missing)
        commandLine.Error("left out: " + what);
    if (!written)
    {
        commandLine.Error(error);
        return 1;
    }
    return missing.empty() || allowMissing ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    int status = 1;
    try
    {
        status = Run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "kscexport: out of memory\n");
    }
    return FinishStandardOutput("kscexport", status);
}
