// Parsing a large generated world against merely reading its bytes, on a cold heap (fresh pages,
// as a first load gets them) and on a warm one (pages reused), reported apart. The world (about
// 60 MB: 1000 meshes of 4 surfaces with 400 vertices each, position, normal and one texture set,
// and 16-bit indices) is written to a temporary folder at start and removed at exit.

#include "support/AllocationCounter.h"
#include "worldfile/KscSceneReader.h"
#include "worldfile/KscWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>

namespace
{
constexpr int kMeshes = 1000;
constexpr int kSurfaces = 4;
constexpr int kVertices = 400;
constexpr int kTriangles = 600;

std::unique_ptr<KscSurface> MakeSurface(int seed)
{
    auto surface = std::make_unique<KscSurface>();
    surface->components = KscSurfaceTextureIndices | KscSurfaceMaterialIndices;
    surface->channelCount = 1;
    surface->textureIndices = {0};
    surface->materialIndices = {static_cast<int16_t>(seed % 4)};
    surface->indexFlags = 0x08 | KscIndex16;
    surface->indexStorage = 1;
    for (int i = 0; i < 3 * kTriangles; ++i)
        surface->indices.push_back(static_cast<uint32_t>((i * 7 + seed) % kVertices));
    surface->primitive = 0x08;
    surface->vertexComponents = KscVertexPosition | KscVertexNormal | KscVertexTextureSets;
    surface->textureSetSizes = {2};
    surface->AllocateVertices(kVertices, true);
    for (int i = 0; i < kVertices; ++i)
    {
        KscVertex& vertex = surface->vertices[i];
        for (int k = 0; k < 3; ++k)
        {
            vertex.position[k] = static_cast<float>(seed + i * (k + 1));
            vertex.normal[k] = k == 1 ? 1.0f : 0.0f;
        }
        vertex.textureSets[0][0] = static_cast<float>(i) / kVertices;
        vertex.textureSets[0][1] = 1.0f - vertex.textureSets[0][0];
    }
    return surface;
}

class GeneratedWorld
{
public:
    GeneratedWorld()
    {
        path_ =
            std::filesystem::temp_directory_path() / ("verdaloom-bench-" + std::to_string(getpid()) + ".ksc");
        KscWriter writer;
        std::vector<KscMaterial> materials(4);
        for (size_t i = 0; i < materials.size(); ++i)
            materials[i].name = "Material" + std::to_string(i);
        writer.WriteMaterials(materials);
        KscTexture texture;
        texture.source = 1;
        texture.name = "Textures\\Bark.png";
        writer.WriteTextures(std::vector<KscTexture>{texture});
        for (int m = 0; m < kMeshes; ++m)
        {
            KscMesh mesh;
            mesh.name = "Mesh" + std::to_string(m);
            mesh.components = KscMeshMatrix | KscMeshBounds;
            for (int s = 0; s < kSurfaces; ++s)
                mesh.surfaces.push_back(MakeSurface(m * kSurfaces + s));
            writer.WriteMesh(mesh);
        }
        if (!writer.SaveToFile(path_.c_str()))
            std::abort();
        size_ = writer.Data().size();
        bytes_ = std::move(writer.Data());
    }
    ~GeneratedWorld()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    const char* Path() const { return path_.c_str(); }
    size_t Size() const { return size_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::filesystem::path path_;
    size_t size_ = 0;
    std::vector<uint8_t> bytes_;
};

const GeneratedWorld& World()
{
    static const GeneratedWorld world;
    return world;
}

// Allocations the records themselves need: each record and each non-empty array it owns.
size_t RecordAllocations(const KscSceneReader& reader)
{
    size_t count = reader.materials.size() + reader.textures.size();
    for (const auto& mesh : reader.meshes)
    {
        count += 1 + !mesh->surfaces.empty() + (mesh->name.size() > 15);
        for (const auto& surface : mesh->surfaces)
        {
            count += 1 + !surface->indices.empty() + !surface->vertices.empty() +
                     !surface->textureSetSizes.empty();
            count += 4 * (surface->channelCount > 0);
            count += 2 * (!surface->vertices.empty() && surface->vertices[0].textureSetCount > 0);
        }
    }
    return count;
}

// Bytes of the vertex and index arrays the load fills: the memory the parse must write, which
// for this world is about twice the file's size.
size_t RecordArrayBytes(const KscSceneReader& reader)
{
    size_t bytes = 0;
    for (const auto& mesh : reader.meshes)
    {
        for (const auto& surface : mesh->surfaces)
        {
            const size_t vertices = surface->vertices.size();
            const size_t sets = vertices > 0 ? surface->vertices[0].textureSetCount : 0;
            bytes += vertices * (sizeof(KscVertex) + sets * sizeof(float*) +
                                 4 * surface->TextureSetFloats() * (sets > 0));
            bytes += surface->indices.size() * sizeof(uint32_t);
        }
    }
    return bytes;
}

void ReadBytes(benchmark::State& state)
{
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state)
    {
        FILE* file = std::fopen(World().Path(), "rb");
        size_t total = 0;
        while (const size_t count = std::fread(buffer.data(), 1, buffer.size(), file))
            total += count;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * World().Size()));
}

// glibc's settings for when freed memory goes back to the system, changed for the life of the
// object: while it lives, nothing freed is handed back, so the records of one parse reuse pages an
// earlier one touched. glibc has no call that reads the settings, so the destructor puts back its
// documented defaults (128 KiB each); its dynamic mmap threshold then stays off for the rest of
// the process, which is why the warm-heap runs are registered after the cold-heap ones.
class KeptFreedMemory
{
public:
    KeptFreedMemory()
    {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
    }
    ~KeptFreedMemory()
    {
        mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
        mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
    }
    KeptFreedMemory(const KeptFreedMemory&) = delete;
    KeptFreedMemory& operator=(const KeptFreedMemory&) = delete;

private:
    static constexpr int kDefaultThreshold = 128 * 1024;
};

enum class Heap
{
    // Before each parse the C library hands every free page back (malloc_trim), so the records
    // land on pages the kernel maps fresh: what a viewer's first load of a world costs.
    Cold,
    // Freed memory is kept and an untimed parse runs first, so the records reuse touched pages:
    // the parser's own cost without the kernel's page mapping.
    Warm,
};

// Times the parse alone: making the reader, trimming the heap, counting the records and freeing
// them are paused. The file is in the page cache in both cases (it was just written).
template <bool FromFile, Heap kHeap> void LoadWorld(benchmark::State& state)
{
    std::unique_ptr<KeptFreedMemory> kept;
    auto load = [](KscSceneReader& reader)
    {
        if (FromFile)
            reader.Load(World().Path(), 0);
        else
            reader.LoadMemory(World().Bytes().data(), World().Size(), 0);
    };
    if (kHeap == Heap::Warm)
    {
        kept = std::make_unique<KeptFreedMemory>();
        KscSceneReader warmUp;
        load(warmUp);
    }
    size_t allocations = 0;
    size_t recordAllocations = 0;
    size_t recordBytes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto reader = std::make_unique<KscSceneReader>();
        if (kHeap == Heap::Cold)
            malloc_trim(0);
        state.ResumeTiming();
        const AllocationCounter counter;
        load(*reader);
        allocations = counter.Count();
        state.PauseTiming();
        recordAllocations = RecordAllocations(*reader);
        recordBytes = RecordArrayBytes(*reader);
        reader.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * World().Size()));
    state.counters["MB"] = static_cast<double>(World().Size()) / 1e6;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["recordArrays"] = static_cast<double>(recordAllocations);
    state.counters["recordMB"] = static_cast<double>(recordBytes) / 1e6;
}

BENCHMARK(ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWorld<true, Heap::Cold>)->Name("LoadWorldFileColdHeap")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWorld<false, Heap::Cold>)->Name("LoadWorldMemoryColdHeap")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWorld<true, Heap::Warm>)->Name("LoadWorldFileWarmHeap")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWorld<false, Heap::Warm>)->Name("LoadWorldMemoryWarmHeap")->Unit(benchmark::kMillisecond);
} // namespace
