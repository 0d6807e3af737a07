// libFuzzer entry: any bytes through the .x reader (header, inflation, tokens, data tree, standard
// templates) and every mesh it yields through normal splitting and fanning. A read may fail with
// a code; it must never crash, hang, leak or read bytes it was not given.

#include "platform/d3dx/xfile/XFileTree.h"
#include "platform/d3dx/xfile/XMeshAssembly.h"
#include "platform/d3dx/xfile/XScene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
void AssembleAll(const XFrameData& frame)
{
    for (const XMeshData& mesh : frame.meshes)
        AssembleXMesh(mesh);
    for (const XFrameData& child : frame.children)
        AssembleAll(child);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XFileTree tree;
    if (FAILED(ParseXFile(std::string_view(reinterpret_cast<const char*>(data), size), tree)))
        return 0;
    XSceneData scene;
    if (FAILED(ReadXScene(tree, scene)))
        return 0;
    for (const XFrameData& frame : scene.frames)
        AssembleAll(frame);
    return 0;
}
