#include "Hierarchy.h"

#include "export/ExportDevice.h"
#include "export/TreeExport.h"
#include "model/ModelFrame.h"

#include <utility>
#include <vector>

namespace
{
// Every frame with its parent, each before its children and its children before its next sibling,
// walked with a stack so that a long trunk list does not deepen the call stack.
template <class Visit> void VisitFrames(ModelFrame* root, Visit visit)
{
    std::vector<std::pair<ModelFrame*, const ModelFrame*>> stack;
    if (root)
        stack.emplace_back(root, nullptr);
    while (!stack.empty())
    {
        const auto [frame, parent] = stack.back();
        stack.pop_back();
        visit(frame, parent);
        if (frame->pFrameSibling)
            stack.emplace_back(static_cast<ModelFrame*>(frame->pFrameSibling), parent);
        if (frame->pFrameFirstChild)
            stack.emplace_back(static_cast<ModelFrame*>(frame->pFrameFirstChild), frame);
    }
}

// One line per frame: name, parent name ("-" for a root), the 16 numbers of `matrix` row by row,
// and the bone count of its mesh container ("-" without one).
void PrintFrames(TreeModel& tree, bool combined, FILE* out)
{
    VisitFrames(tree.GetRootFrame(),
                [&](const ModelFrame* frame, const ModelFrame* parent)
                {
                    const D3DXMATRIX& m = combined ? frame->combinedMatrix : frame->TransformationMatrix;
                    std::fprintf(out, "%s %s", frame->Name, parent ? parent->Name : "-");
                    for (UINT row = 0; row < 4; ++row)
                        for (UINT column = 0; column < 4; ++column)
                            std::fprintf(out, " %.9g", m(row, column));
                    const D3DXMESHCONTAINER* container = frame->pMeshContainer;
                    if (container && container->pSkinInfo)
                        std::fprintf(out, " %u\n", container->pSkinInfo->GetNumBones());
                    else
                        std::fprintf(out, " -\n");
                });
}
} // namespace

int RunHierarchy(TreeModel& tree, const D3DXVECTOR3& baseSize, const D3DXVECTOR3& growDirection, DWORD seed,
                 const HierarchyRequest& request, FILE* out)
{
    ExportDevice device;
    HRESULT result = device.Create();
    if (FAILED(result))
    {
        std::fprintf(stderr, "treegen: no device to build on (0x%08X)\n", static_cast<unsigned>(result));
        return 1;
    }
    if ((result = tree.Build(D3DXMESH_MANAGED, device.Get(), &baseSize, &growDirection, seed)) == S_FALSE)
    {
        std::fprintf(stderr, "treegen: out of memory: growth left out nodes it could not allocate\n");
        return 1;
    }
    if (FAILED(result))
    {
        const std::string reason = DescribeTreeRefusal(result);
        std::fprintf(stderr, "treegen: building the hierarchy failed (0x%08X)%s%s\n",
                     static_cast<unsigned>(result), reason.empty() ? "" : ": ", reason.c_str());
        return 1;
    }
    if (request.sway)
    {
        result = tree.CreateSwayAnimation(request.sway->wind, request.sway->angle, true);
        if (FAILED(result))
        {
            std::fprintf(stderr, "treegen: the sway animation failed (0x%08X)\n",
                         static_cast<unsigned>(result));
            return 1;
        }
        if (result == S_FALSE)
            std::fprintf(stderr,
                         "treegen: a vertical wind has no axis to sway about; the tree stays at rest\n");
    }
    // Written before any pose is taken: the file's rest pose is the frames' local matrices as built.
    if (request.gltfPath)
    {
        std::string error;
        if (!WriteTreeGltf(tree, request.gltfPath, request.bark, &error, request.leaves))
        {
            std::fprintf(stderr, "treegen: %s\n", error.c_str());
            return 1;
        }
    }
    if (request.printFrames)
    {
        std::fprintf(out, "frames\n");
        PrintFrames(tree, false, out);
    }
    if (request.poseTime)
    {
        tree.SetWorldMatrix(nullptr, false);
        tree.AdvanceTime(*request.poseTime, true, nullptr);
        std::fprintf(out, "pose %.9g\n", *request.poseTime);
        PrintFrames(tree, true, out);
    }
    tree.Release();
    return 0;
}
