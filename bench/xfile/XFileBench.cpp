// Reading .x files: the largest of assimp's test models by our reader and by assimp's importer in
// the same run, and generated files of growing size in the text and binary forms, to show the
// time grows in proportion to the size.
//
// BM_LargestTestModel_OursIntoD3DXObjects goes on to the whole hierarchy load on the recording
// device: meshes, adjacency, skins and the controller, with an allocator that keeps nothing.
//
// "Ours" reads the file, builds the data tree, reads the templates and splits and fans every
// mesh: the work that comes before making D3DX objects, which assimp's import has no part of.
// assimp imports with no post-processing steps.

#include "platform/core/RefPtr.h"
#include "platform/d3dx/mesh/D3DXMesh.h"
#include "platform/d3dx/xfile/D3DXLoadHierarchy.h"
#include "platform/d3dx/xfile/XFileTree.h"
#include "platform/d3dx/xfile/XMeshAssembly.h"
#include "platform/d3dx/xfile/XScene.h"
#include "support/RecordingSetup.h"
#include "support/XFileWriter.h"

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>

namespace
{
const char* kLargestModel = "/usr/share/assimp/models/X/Testwuson.X";

std::size_t AssembleAll(const XFrameData& frame)
{
    std::size_t triangles = 0;
    for (const XMeshData& mesh : frame.meshes)
        triangles += AssembleXMesh(mesh).attributes.size();
    for (const XFrameData& child : frame.children)
        triangles += AssembleAll(child);
    return triangles;
}

std::size_t ReadOurs(const char* path)
{
    XFileTree tree;
    XSceneData scene;
    if (FAILED(ReadXFile(path, tree)) || FAILED(ReadXScene(tree, scene)))
        return 0;
    std::size_t triangles = 0;
    for (const XFrameData& frame : scene.frames)
        triangles += AssembleAll(frame);
    return triangles;
}

void BM_LargestTestModel_Ours(benchmark::State& state)
{
    if (!std::filesystem::exists(kLargestModel))
        return state.SkipWithError("assimp-testmodels is not installed");
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadOurs(kLargestModel));
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(kLargestModel)));
}
BENCHMARK(BM_LargestTestModel_Ours)->Unit(benchmark::kMillisecond);

void BM_LargestTestModel_Assimp(benchmark::State& state)
{
    if (!std::filesystem::exists(kLargestModel))
        return state.SkipWithError("assimp-testmodels is not installed");
    for (auto _ : state)
    {
        const aiScene* scene = aiImportFile(kLargestModel, 0);
        benchmark::DoNotOptimize(scene);
        aiReleaseImport(scene);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(kLargestModel)));
}
BENCHMARK(BM_LargestTestModel_Assimp)->Unit(benchmark::kMillisecond);

// Plain records; the meshes and skins the loader hands over are not kept.
struct DiscardingAllocator : ID3DXAllocateHierarchy
{
    HRESULT CreateFrame(LPCSTR, D3DXFRAME** frame) override
    {
        *frame = new D3DXFRAME{};
        return S_OK;
    }
    HRESULT CreateMeshContainer(LPCSTR, const D3DXMESHDATA*, const D3DXMATERIAL*, const D3DXEFFECTINSTANCE*,
                                DWORD, const DWORD*, ID3DXSkinInfo*, D3DXMESHCONTAINER** container) override
    {
        *container = new D3DXMESHCONTAINER{};
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* frame) override
    {
        delete frame;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override
    {
        delete container;
        return S_OK;
    }
};

void BM_LargestTestModel_OursIntoD3DXObjects(benchmark::State& state)
{
    if (!std::filesystem::exists(kLargestModel))
        return state.SkipWithError("assimp-testmodels is not installed");
    RecordingSetup recording;
    if (FAILED(recording.result))
        return state.SkipWithError("no recording device");
    recording.device->SetRecording(false);
    DiscardingAllocator allocator;
    for (auto _ : state)
    {
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        if (FAILED(D3DXLoadMeshHierarchyFromXA(kLargestModel, D3DXMESH_MANAGED, recording.device.Get(),
                                               &allocator, nullptr, &root, &controller)))
            return state.SkipWithError("the model did not load");
        SafeRelease(controller);
        D3DXFrameDestroy(root, &allocator);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(kLargestModel)));
}
BENCHMARK(BM_LargestTestModel_OursIntoD3DXObjects)->Unit(benchmark::kMillisecond);

// A frame holding a grid mesh with normals, texture coordinates and a material list, of about
// `megabytes` MB in the given form. Made once per size and form.
const std::string& GeneratedFile(XWriteForm form, int megabytes)
{
    static std::map<std::pair<int, int>, std::string> files;
    std::string& file = files[{int(form), megabytes}];
    if (!file.empty())
        return file;
    // A vertex costs about 8 floats and a face 5 integers plus its id: ~90 bytes per grid cell
    // in text, ~70 in binary.
    const double cellBytes = form == XWriteForm::Text ? 95.0 : 70.0;
    const auto side = std::uint32_t(std::sqrt(megabytes * 1048576.0 / cellBytes));
    std::vector<float> positions, normals, coords;
    std::vector<std::uint32_t> faces = {side * side}, normalFaces = {side * side}, ids = {1, side * side};
    for (std::uint32_t y = 0; y <= side; ++y)
        for (std::uint32_t x = 0; x <= side; ++x)
        {
            positions.insert(positions.end(),
                             {x * 0.25f, std::sin(x * 0.1f) * std::cos(y * 0.1f), y * 0.25f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            coords.insert(coords.end(), {x / float(side), y / float(side)});
        }
    const std::uint32_t row = side + 1;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
        {
            const std::uint32_t v = y * row + x;
            faces.insert(faces.end(), {4, v, v + row, v + row + 1, v + 1});
            normalFaces.insert(normalFaces.end(), {4, v, v + row, v + row + 1, v + 1});
            ids.push_back(0);
        }
    ids[0] = 1;
    XFileWriter w(form);
    w.Begin("Frame", "Ground").Begin("Mesh", "Grid").Dwords({row * row}).Floats(positions).Dwords(faces);
    w.Begin("MeshNormals").Dwords({row * row}).Floats(normals).Dwords(normalFaces).End();
    w.Begin("MeshTextureCoords").Dwords({row * row}).Floats(coords).End();
    w.Begin("MeshMaterialList")
        .Dwords(ids)
        .Begin("Material")
        .Floats({1, 1, 1, 1})
        .Floats({8})
        .Floats({0, 0, 0});
    w.Floats({0, 0, 0}).End().End();
    w.End().End();
    file = w.Finish();
    return file;
}

void ReadGenerated(benchmark::State& state, XWriteForm form)
{
    const std::string& file = GeneratedFile(form, int(state.range(0)));
    // With a warm heap freed memory stays with the process, which separates the reader's own cost
    // from the kernel's cost of mapping the fresh pages of large arrays on first use.
    const bool warmHeap = state.range(1) != 0;
    if (warmHeap)
    {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
    }
    for (auto _ : state)
    {
        XFileTree tree;
        XSceneData scene;
        if (FAILED(ParseXFile(file, tree)) || FAILED(ReadXScene(tree, scene)))
            return state.SkipWithError("the generated file did not read");
        benchmark::DoNotOptimize(AssembleXMesh(scene.frames[0].meshes[0]).indices.data());
    }
    if (warmHeap)
    {
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(file.size()));
    state.counters["file_MB"] = double(file.size()) / 1048576.0;
    state.counters["ms_per_MB"] =
        benchmark::Counter(double(file.size()) / 1048576.0 * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 10 and 50 MB always; 200 MB when VERDALOOM_BENCH_LARGE is set, because making and holding it
// takes a few gigabytes and most of a minute. The second argument is the warm heap.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (const int warm : {0, 1})
    {
        b->Args({10, warm})->Args({50, warm});
        if (std::getenv("VERDALOOM_BENCH_LARGE"))
            b->Args({200, warm});
    }
    b->ArgNames({"MB", "warm"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

void BM_GeneratedText(benchmark::State& state)
{
    ReadGenerated(state, XWriteForm::Text);
}
BENCHMARK(BM_GeneratedText)->Apply(Sizes);

void BM_GeneratedBinary(benchmark::State& state)
{
    ReadGenerated(state, XWriteForm::Binary);
}
BENCHMARK(BM_GeneratedBinary)->Apply(Sizes);

} // namespace
