#include "scene/TreeRegrowth.h"

#include "model/MaterialResolver.h"
#include "platform/d3d9/MemoryDevice.h"
#include "scene/WorldScene.h"

#include <cstring>
#include <utility>

namespace
{
bool SameMaterial(const D3DMATERIAL9& a, const D3DMATERIAL9& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// The ids the frame thread resolved for the scene; a pair it has none for is noted, and given an id
// no subset is drawn with, so that the build can go on to the end and be started again once the
// frame thread has resolved it.
class TreeRegrowth::JobResolver final : public MaterialResolver
{
public:
    explicit JobResolver(const std::vector<Material>& known) : known(known) {}

    DWORD ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE*) override
    {
        const std::string texture = textureFileName ? textureFileName : "";
        const D3DMATERIAL9 asked = material ? *material : D3DMATERIAL9{};
        for (const Material& entry : known)
            if (SameName(entry.texture.c_str(), texture.c_str()) && SameMaterial(entry.material, asked))
                return entry.id;
        bool noted = false;
        for (const Material& entry : unknown)
            noted = noted ||
                    (SameName(entry.texture.c_str(), texture.c_str()) && SameMaterial(entry.material, asked));
        if (!noted)
            unknown.push_back({texture, asked, 0});
        return SceneMaterials::kAttributeCapacity;
    }

    const std::vector<Material>& known;
    std::vector<Material> unknown;
};

TreeRegrowth::TreeRegrowth() = default;

TreeRegrowth::~TreeRegrowth()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void TreeRegrowth::Request(WorldScene& scene, std::size_t tree, const KscTreeRecord& record)
{
    auto job = std::make_unique<Job>();
    job->tree = tree;
    job->record = record;
    if (IDirect3DDevice9* device = scene.GetDevice())
        device->GetDeviceCaps(&job->caps);
    job->known = known;
    std::unique_ptr<Job> replaced;
    std::unique_ptr<Result> stale;
    {
        std::lock_guard lock(mutex);
        job->request = ++latest;
        replaced = std::exchange(waiting, std::move(job));
        stale = std::move(finished);
        if (!worker.joinable())
            worker = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

void TreeRegrowth::Forget()
{
    std::unique_ptr<Job> replaced;
    std::unique_ptr<Result> stale;
    {
        std::lock_guard lock(mutex);
        ++latest;
        replaced = std::move(waiting);
        stale = std::move(finished);
    }
    known.clear();
    idle.notify_all();
}

TreeRegrowth::Outcome TreeRegrowth::Poll(WorldScene& scene)
{
    std::unique_ptr<Result> result;
    {
        std::lock_guard lock(mutex);
        if (!finished || finished->request != latest)
            return {};
        result = std::move(finished);
    }
    Outcome outcome{Outcome::Nothing, result->tree, {}};
    if (!result->unknown.empty())
    {
        for (Material& material : result->unknown)
        {
            material.id = scene.GetMaterialResolver().ResolveMaterial(
                material.texture.empty() ? nullptr : material.texture.c_str(), &material.material, nullptr);
            known.push_back(material);
        }
        Request(scene, result->tree, result->record);
        return outcome;
    }
    TreeBuild& build = result->build;
    if (!build.tree)
    {
        outcome.kind = build.refusal.empty() ? Outcome::Failed : Outcome::Refused;
        outcome.problem = build.refusal.empty() ? "the tree could not be built (error " +
                                                      std::to_string(unsigned(build.result)) + ")"
                                                : build.refusal;
        return outcome;
    }
    if (const HRESULT moved = build.tree->MoveToDevice(scene.GetDevice()); FAILED(moved))
    {
        outcome.kind = Outcome::Failed;
        outcome.problem = "the tree's meshes could not be made on the device";
        return outcome;
    }
    if (!scene.ReplaceTree(result->tree, std::move(build.tree)))
    {
        outcome.kind = Outcome::Failed;
        outcome.problem = "the scene has no such tree any more";
        return outcome;
    }
    outcome.kind = Outcome::Swapped;
    return outcome;
}

bool TreeRegrowth::IsBuilding() const
{
    std::lock_guard lock(mutex);
    return waiting || running || (finished && finished->request == latest);
}

void TreeRegrowth::WaitUntilIdle()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return !waiting && !running; });
}

void TreeRegrowth::SetBuildObserver(std::function<void(std::uint64_t request)> newObserver)
{
    std::lock_guard lock(mutex);
    observer = std::move(newObserver);
}

void TreeRegrowth::Run()
{
    std::unique_lock lock(mutex);
    for (;;)
    {
        wake.wait(lock, [this] { return stopping || waiting; });
        if (stopping)
            return;
        std::unique_ptr<Job> job = std::move(waiting);
        running = true;
        const std::function<void(std::uint64_t)> observe = observer;
        lock.unlock();
        auto result = std::make_unique<Result>(Build(*job));
        if (observe)
            observe(job->request);
        lock.lock();
        running = false;
        // A stale result is let go outside the lock: freeing a large tree takes a while.
        std::unique_ptr<Result> stale;
        if (job->request == latest)
            stale = std::exchange(finished, std::move(result));
        else
            stale = std::move(result);
        const bool nothingWaits = !waiting;
        lock.unlock();
        stale.reset();
        job.reset();
        if (nothingWaits)
            idle.notify_all();
        lock.lock();
    }
}

TreeRegrowth::Result TreeRegrowth::Build(const Job& job)
{
    Result result;
    result.request = job.request;
    result.tree = job.tree;
    result.record = job.record;
    RefPtr<IDirect3DDevice9> device;
    if (FAILED(MemoryDevice::Create(job.caps, D3DCREATE_HARDWARE_VERTEXPROCESSING, device.Receive())))
    {
        result.build.result = E_OUTOFMEMORY;
        return result;
    }
    JobResolver resolver(job.known);
    result.build = BuildTreeFromRecord(job.record, &resolver, device.Get());
    if (result.build.tree)
        result.build.tree->SetMaterialResolver(nullptr);
    result.unknown = std::move(resolver.unknown);
    if (!result.unknown.empty())
        result.build.tree.reset();
    return result;
}
