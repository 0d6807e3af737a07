// xdump: prints what a .x file holds, one item a line, each line starting with the kind of item.
// Usage: xdump [--pose SECONDS] FILE. Exits 1 with a one-line reason on a bad file (what is wrong
// and, for the file's syntax, the line or byte where), 2 on a usage error.

#include "CommandLine.h"
#include "platform/d3dx/xfile/XLoaderObjects.h"
#include "platform/d3dx/xfile/XMeshAssembly.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace
{
// A name from the file in quotes: printable ASCII as it is, anything else (bytes a forged name
// could use to drive the terminal) as \xNN.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        // Plain char may be signed, and a byte such as 0xE9 would then reach %02X as a negative
        // int and come out as FFFFFFE9. Going through unsigned char keeps every byte in 0 to 255
        // and its escape at two digits.
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, so a bare quote in the output can only end
        // the name: a"b prints as "a\x22b".
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\')
        {
            out += c;
            continue;
        }
        // Room for the backslash, the x, two digits and the terminator.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out + "\"";
}

std::string Code(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(result));
    return text;
}

// Writes the sixteen values row by row, each with a leading space and no line end, so callers can
// append them to a line they have begun and must end it themselves. Index 6, for example, is
// m[1][2].
void PrintMatrix(const D3DXMATRIX& m)
{
    // A negative zero prints as 0, so the text does not depend on how a value came about.
    for (int i = 0; i < 16; ++i)
        std::printf(" %.6g", double(m.m[i / 4][i % 4]) + 0.0);
}

const char* FormName(XFileForm form)
{
    switch (form)
    {
    case XFileForm::Text:
        return "text";
    case XFileForm::Binary:
        return "binary";
    case XFileForm::CompressedText:
        return "compressed-text";
    case XFileForm::CompressedBinary:
        return "compressed-binary";
    }
    // Reached only by a value outside the four enumerators, so the caller always gets a string it
    // can print.
    return "?";
}

void PrintMesh(const XMeshData& mesh, const std::string& frame)
{
    const XAssembledMesh assembled = AssembleXMesh(mesh);
    // Vertices and faces carry two counts each: first what the file's mesh holds, then what
    // AssembleXMesh made of it. The strings from Quoted are temporaries that last until the end of
    // the whole call, so their c_str() pointers hold while printf reads them.
    std::printf("mesh frame %s name %s vertices %zu %zu faces %zu %zu materials %zu fvf 0x%X bones %zu\n",
                Quoted(frame).c_str(), Quoted(mesh.name).c_str(), mesh.positions.size(),
                assembled.sourceVertex.size(), mesh.polygonSizes.size(), assembled.attributes.size(),
                mesh.materials.size(), unsigned(XMeshFvf(mesh)), mesh.bones.size());
    for (std::size_t i = 0; i < mesh.materials.size(); ++i)
    {
        const D3DMATERIAL9& m = mesh.materials[i].material;
        std::printf(
            "material mesh %s index %zu diffuse %.6g %.6g %.6g %.6g power %.6g specular %.6g %.6g %.6g "
            "emissive %.6g %.6g %.6g texture %s\n",
            Quoted(mesh.name).c_str(), i, double(m.Diffuse.r), double(m.Diffuse.g), double(m.Diffuse.b),
            double(m.Diffuse.a), double(m.Power), double(m.Specular.r), double(m.Specular.g),
            double(m.Specular.b), double(m.Emissive.r), double(m.Emissive.g), double(m.Emissive.b),
            Quoted(mesh.materials[i].textureFileName).c_str());
    }
    for (const XSkinWeightsData& bone : mesh.bones)
    {
        std::printf("bone mesh %s name %s influences %zu offset", Quoted(mesh.name).c_str(),
                    Quoted(bone.boneName).c_str(), bone.vertices.size());
        PrintMatrix(bone.offset);
        std::printf("\n");
    }
}

// Goes depth first: a frame's own line, then its meshes, then its children one level deeper, so a
// parent is printed before anything that names it. Top frames come in with depth 0 and an empty
// parent name.
void PrintFrame(const XFrameData& frame, int depth, const std::string& parent)
{
    std::printf("frame %d %s parent %s matrix", depth, Quoted(frame.name).c_str(), Quoted(parent).c_str());
    PrintMatrix(frame.matrix);
    std::printf("\n");
    for (const XMeshData& mesh : frame.meshes)
        PrintMesh(mesh, frame.name);
    for (const XFrameData& child : frame.children)
        PrintFrame(child, depth + 1, frame.name);
}

// Frames of the tool's own for the controller to write into, linked as the loader links them.
struct PoseFrames
{
    // Deques, because appending at the end leaves existing elements where they are. The frames
    // point at one another and at the names, and a vector that grew would move them and break
    // those pointers.
    std::deque<D3DXFRAME> frames;
    std::deque<std::string> names;

    // Copies a frame and everything below it and returns a pointer that stays owned by this
    // struct.
    D3DXFRAME* Add(const XFrameData& data)
    {
        names.push_back(data.name);
        D3DXFRAME& frame = frames.emplace_back();
        frame = D3DXFRAME{};
        // Must be taken before the loop below, since the recursive calls append names of their own
        // and back() would then be another frame's.
        frame.Name = names.back().data();
        frame.TransformationMatrix = data.matrix;
        // next is the address of the link to fill: first the parent's child pointer, then the
        // sibling pointer of the child just added. For children B and C, the frame points to B, B
        // to C, and C's sibling stays null and ends the list.
        D3DXFRAME** next = &frame.pFrameFirstChild;
        for (const XFrameData& child : data.children)
        {
            *next = Add(child);
            next = &(*next)->pFrameSibling;
        }
        return &frame;
    }

    D3DXFRAME* Root(const XSceneData& scene)
    {
        if (scene.frames.size() == 1)
            return Add(scene.frames[0]);
        // The controller takes a single root, so several top frames are hung under an extra one
        // with no name. PrintPose prints that frame as well, so the pose lines then number one
        // more than the frame lines.
        D3DXFRAME* root = Add(XFrameData{});
        D3DXFRAME** next = &root->pFrameFirstChild;
        for (const XFrameData& frame : scene.frames)
        {
            *next = Add(frame);
            next = &(*next)->pFrameSibling;
        }
        return root;
    }
};

void PrintPose(const D3DXFRAME* frame, const D3DXMATRIX& parent)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        // D3DX matrices act on row vectors, so the frame's own transform goes on the left and its
        // parent's on the right. Siblings all use the same parent; only the recursion passes
        // combined down.
        const D3DXMATRIX combined = D3DXMATRIX(frame->TransformationMatrix) * parent;
        std::printf("pose %s matrix", Quoted(frame->Name).c_str());
        PrintMatrix(combined);
        std::printf("\n");
        PrintPose(frame->pFrameFirstChild, combined);
    }
}

void PrintAnimations(const XSceneData& scene, ID3DXAnimationController* controller)
{
    for (UINT s = 0; s < scene.sets.size(); ++s)
    {
        const XAnimationSetData& set = scene.sets[s];
        ID3DXAnimationSet* played = nullptr;
        // GetAnimationSet hands out a reference, so the period is read before the release below.
        // With no controller, or when the call fails, the period prints as 0.
        const double period =
            controller && SUCCEEDED(controller->GetAnimationSet(s, &played)) ? played->GetPeriod() : 0;
        SafeRelease(played);
        std::printf("set %s ticks %u period %.6g animations %zu\n", Quoted(set.name).c_str(),
                    scene.ticksPerSecond, period, set.animations.size());
        for (const XAnimationData& a : set.animations)
        {
            // Starting from inverted infinities lets the first key set both ends, and keys need
            // not be sorted: times 5, 0, 10 give first 0 and last 10. Times are printed as stored,
            // not divided by the ticks per second.
            float first = INFINITY, last = -INFINITY;
            auto span = [&](float time)
            {
                first = std::fmin(first, time);
                last = std::fmax(last, time);
            };
            for (const auto& k : a.rotationKeys)
                span(k.Time);
            for (const auto& k : a.scaleKeys)
                span(k.Time);
            for (const auto& k : a.positionKeys)
                span(k.Time);
            for (const auto& k : a.matrixKeys)
                span(k.time);
            // Still inverted means there was no usable key time, so both print as 0 rather than as
            // inf and -inf.
            if (first > last)
                first = last = 0;
            std::printf("animation set %s frame %s rotation %zu scale %zu position %zu matrix %zu first %.6g "
                        "last %.6g\n",
                        Quoted(set.name).c_str(), Quoted(a.target).c_str(), a.rotationKeys.size(),
                        a.scaleKeys.size(), a.positionKeys.size(), a.matrixKeys.size(), double(first),
                        double(last));
        }
    }
}

int Run(int argc, char** argv)
{
    bool pose = false;
    double poseTime = 0;
    CommandLine commandLine("xdump", "FILE",
                            "Prints the file's form, frames, meshes, materials, bones, animation sets and\n"
                            "animations of a .x file, one per line.");
    commandLine.Option("--pose", "SECONDS", "add every frame's combined matrix at that time of the animation",
                       [&](const std::string& value)
                       {
                           char* end = nullptr;
                           // strtod sets errno on a range error but does not clear it on success,
                           // so an old value would reject a good number.
                           errno = 0;
                           poseTime = std::strtod(value.c_str(), &end);
                           // Refuses trailing text such as 1.5s, a value with no number in it, and
                           // one out of range. The words inf and nan do parse, so isfinite has to
                           // turn them away.
                           if (*end != '\0' || end == value.c_str() || errno != 0 || !std::isfinite(poseTime))
                               return std::string("is not a time in seconds");
                           pose = true;
                           return std::string();
                       });
    commandLine.Operands(1, 1);
    if (!commandLine.Parse(argc, argv))
        return commandLine.ExitCode();
    const char* path = commandLine.OperandValues()[0].c_str();

    // Looked at before opening, so a FIFO or device is refused instead of waited on.
    if (const std::string problem = FileProblem(path); !problem.empty())
    {
        commandLine.Error(std::string(path) + ": " + problem);
        return 1;
    }

    XFileTree tree;
    XSceneData scene;
    std::string problem;
    // The scene is built only from a tree that was read, and both steps share result and problem,
    // so one check below reports whichever failed. Nothing is printed to standard output before
    // both succeed.
    HRESULT result = ReadXFile(path, tree, &problem);
    if (SUCCEEDED(result))
        result = ReadXScene(tree, scene, &problem);
    if (FAILED(result))
    {
        commandLine.Error(std::string(path) + ": " + problem);
        return 1;
    }

    std::printf("file form %s floats %d\n", FormName(tree.form), tree.doubles ? 64 : 32);
    for (const XFrameData& frame : scene.frames)
        PrintFrame(frame, 0, "");

    // Holds the frames the controller writes into, so it must outlive the controller, which is
    // released before this function returns.
    PoseFrames frames;
    // A file without frames gets no root and so no controller; its sets are still listed, with
    // period 0.
    D3DXFRAME* root = scene.frames.empty() ? nullptr : frames.Root(scene);
    ID3DXAnimationController* controller = nullptr;
    if (root && FAILED(result = CreateXAnimationController(scene, root, &controller)))
    {
        commandLine.Error(std::string(path) + ": its animation cannot be played: " +
                          (result == E_OUTOFMEMORY
                               ? std::string("out of memory")
                               : "the animation controller refuses it (" + Code(result) + ")"));
        return 1;
    }
    PrintAnimations(scene, controller);
    if (pose && root)
    {
        // Advancing writes the animated matrices into the frames, so it has to come before
        // PrintPose reads them. Without a controller they keep the matrices copied from the file.
        if (controller)
            controller->AdvanceTime(poseTime, nullptr);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        PrintPose(root, identity);
    }
    SafeRelease(controller);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return FinishStandardOutput("xdump", Run(argc, argv));
}
