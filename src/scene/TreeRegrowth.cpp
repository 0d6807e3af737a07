/*
 * Rebuilds single trees on a worker thread and brings each result back to the frame thread in
 * steps. Request copies what a build needs into a numbered job, Run takes the jobs one by one and
 * Build grows each on a device of its own. Poll then checks the result's number against `latest`,
 * moves the meshes over and swaps the tree into the scene. One mutex guards the queues, numbers
 * and flags that both threads use; `known` and `moving` stay with the frame thread. A build that
 * met unknown materials goes round again once Poll has resolved them.
 */
#include "scene/TreeRegrowth.h"

#include "model/MaterialResolver.h"
#include "platform/d3d9/D3D9SameBits.h"
#include "platform/d3d9/MemoryDevice.h"
#include "scene/WorldScene.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
bool SameMaterial(const D3DMATERIAL9& a, const D3DMATERIAL9& b)
{
    return SameBits(a, b);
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
        // A null name and an empty one count as the same texture; Poll turns the empty name back
        // into null when it asks the scene.
        const std::string texture = textureFileName ? textureFileName : "";
        const D3DMATERIAL9 asked = material ? *material : D3DMATERIAL9{};
        for (const Material& entry : known)
            if (SameName(entry.texture.c_str(), texture.c_str()) && SameMaterial(entry.material, asked))
                return entry.id;
        // A pair the build asks for several times is noted once, so Poll resolves it once.
        bool noted = false;
        for (const Material& entry : unknown)
            noted = noted ||
                    (SameName(entry.texture.c_str(), texture.c_str()) && SameMaterial(entry.material, asked));
        if (!noted)
            unknown.push_back({texture, asked, 0});
        return SceneMaterials::kAttributeCapacity;
    }

    // Refers to the job's own list, so the resolver must not outlive the job; Build keeps it for a
    // single build.
    const std::vector<Material>& known;
    std::vector<Material> unknown;
};

TreeRegrowth::TreeRegrowth() = default;

TreeRegrowth::~TreeRegrowth()
{
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and falling asleep. Jobs still waiting are dropped unbuilt, since Run tests
        // `stopping` first.
        std::lock_guard lock(mutex);
        stopping = true;
        if (current)
            current->cancel.Cancel();
    }
    wake.notify_all();
    // The thread exists only after a first Request, and joining one that was never started would
    // throw.
    if (worker.joinable())
        worker.join();
}

bool TreeRegrowth::IsNewest(std::uint64_t request, std::size_t tree) const
{
    // After requests 4 and 5 for tree 2, `latest[2]` is 5, so 4 is stale. Once Forget has cleared
    // the map, no earlier request passes.
    const auto found = latest.find(tree);
    return found != latest.end() && found->second == request;
}

void TreeRegrowth::Request(WorldScene& scene, std::size_t tree, const KscTreeRecord& record)
{
    auto job = std::make_unique<Job>();
    job->tree = tree;
    job->record = record;
    // The leaves the tree was placed with grow again on the rebuilt tree.
    if (tree < scene.GetTrees().size())
        job->foliage = scene.GetTrees()[tree].foliage;
    if (IDirect3DDevice9* device = scene.GetDevice())
        device->GetDeviceCaps(&job->caps);
    // A copy, because Poll may append to `known` while the worker searches the job's list without
    // the lock.
    job->known = known;
    // What the request makes stale is let go outside the lock.
    std::vector<std::unique_ptr<Job>> replaced;
    std::vector<std::unique_ptr<Result>> stale;
    {
        std::lock_guard lock(mutex);
        // Numbering, cancelling, clearing out and queueing share one lock, so the worker can't
        // hand over an older result in between as if it were the newest.
        job->request = ++requests;
        latest[tree] = job->request;
        if (current && current->tree == tree)
            current->cancel.Cancel();
        for (auto it = waiting.begin(); it != waiting.end();)
            if ((*it)->tree == tree)
            {
                replaced.push_back(std::move(*it));
                it = waiting.erase(it);
            }
            else
                ++it;
        for (auto it = finished.begin(); it != finished.end();)
            if ((*it)->tree == tree)
            {
                stale.push_back(std::move(*it));
                it = finished.erase(it);
            }
            else
                ++it;
        waiting.push_back(std::move(job));
        // Started by the first request; the new thread waits for the mutex until this block ends.
        if (!worker.joinable())
            worker = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

void TreeRegrowth::Forget()
{
    std::deque<std::unique_ptr<Job>> replaced;
    std::vector<std::unique_ptr<Result>> stale;
    {
        std::lock_guard lock(mutex);
        latest.clear();
        if (current)
            current->cancel.Cancel();
        replaced.swap(waiting);
        stale.swap(finished);
    }
    // These two need no lock, as the worker never touches them.
    known.clear();
    moving.reset();
    // Emptying the queue may be what WaitUntilIdle is waiting for, and an idle worker would not
    // announce it.
    idle.notify_all();
}

TreeRegrowth::Outcome TreeRegrowth::Poll(WorldScene& scene)
{
    // Declared before the lock, so that what turned stale is let go after it.
    std::unique_ptr<Result> result, stale;
    {
        std::lock_guard lock(mutex);
        // A tree already part way onto the device goes before finished ones. `moving` ends up
        // empty either way; a stale tree leaves `result` null, so the next finished one gets its
        // turn.
        if (moving)
            (IsNewest(moving->request, moving->tree) ? result : stale) = std::move(moving);
        if (!result)
        {
            if (finished.empty())
                return {};
            result = std::move(finished.front());
            finished.erase(finished.begin());
            // A stale result uses up this call, and the next Poll looks at the one behind it.
            if (!IsNewest(result->request, result->tree))
                return {};
        }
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
        // The new job copies the extended `known`, so the second build finds these ids. It also
        // gets a new number, which makes the first build stale.
        Request(scene, result->tree, result->record);
        return outcome;
    }
    TreeBuild& build = result->build;
    if (!build.tree)
    {
        // A refusal text means the record is at fault; without one the error code is shown, as
        // "0x8007000E" for E_OUTOFMEMORY.
        outcome.kind = build.refusal.empty() ? Outcome::Failed : Outcome::Refused;
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(build.result));
        outcome.problem = build.refusal.empty()
                              ? std::string("the tree could not be built (error ") + code + ")"
                              : build.refusal;
        return outcome;
    }
    bool moved = false;
    if (FAILED(build.tree->MoveToDevice(scene.GetDevice(), moveBudget, &moved)))
    {
        outcome.kind = Outcome::Failed;
        outcome.problem = "the tree's meshes could not be made on the device";
        return outcome;
    }
    if (!moved)
    {
        // Kept for the next Poll, which carries on with the copying unless a newer request has
        // come in.
        moving = std::move(result);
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
    return !waiting.empty() || running || !finished.empty() || moving;
}

void TreeRegrowth::WaitUntilIdle()
{
    std::unique_lock lock(mutex);
    // Finished and moving results don't count here: Poll is what clears them, so a frame thread
    // blocked on them would wait for itself.
    idle.wait(lock, [this] { return waiting.empty() && !running; });
}

void TreeRegrowth::SetBuildObserver(std::function<void(std::uint64_t request)> newObserver)
{
    std::lock_guard lock(mutex);
    observer = std::move(newObserver);
}

void TreeRegrowth::SetStartObserver(std::function<void(std::uint64_t request)> newObserver)
{
    std::lock_guard lock(mutex);
    startObserver = std::move(newObserver);
}

std::uint64_t TreeRegrowth::CancelledBuilds() const
{
    std::lock_guard lock(mutex);
    return cancelled;
}

void TreeRegrowth::Run()
{
    std::unique_lock lock(mutex);
    for (;;)
    {
        wake.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping)
            return;
        std::unique_ptr<Job> job = std::move(waiting.front());
        waiting.pop_front();
        running = true;
        current = job.get();
        // Copied under the lock, so that an observer can be exchanged while the old one is still
        // being called.
        const std::function<void(std::uint64_t)> observe = observer, observeStart = startObserver;
        lock.unlock();
        if (observeStart)
            observeStart(job->request);
        auto result = std::make_unique<Result>(Build(*job));
        if (observe)
            observe(job->request);
        lock.lock();
        running = false;
        // Cleared under the lock before the job is freed below, so Request and Forget never cancel
        // a job that is gone.
        current = nullptr;
        if (result->build.result == TREE_E_CANCELLED)
            ++cancelled;
        // A stale result is let go outside the lock: freeing a large tree takes a while.
        std::unique_ptr<Result> stale;
        // A newer request or Forget may have come during the build, so the number is tested again
        // now that the lock is held.
        if (IsNewest(job->request, job->tree))
            finished.push_back(std::move(result));
        else
            stale = std::move(result);
        const bool nothingWaits = waiting.empty();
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
        // With no refusal text set, Poll reports this as Failed and shows the code.
        result.build.result = E_OUTOFMEMORY;
        return result;
    }
    JobResolver resolver(job.known);
    result.build = BuildTreeFromRecord(job.record, &resolver, device.Get(),
                                       job.foliage ? &*job.foliage : nullptr, &job.cancel);
    // The resolver lives on this stack frame, so the tree must let go of it before returning;
    // ReplaceTree later gives it the scene's.
    if (result.build.tree)
        result.build.tree->SetMaterialResolver(nullptr);
    result.unknown = std::move(resolver.unknown);
    // Its subsets carry the placeholder id, so the tree is of no use. Poll looks at `unknown`
    // before it looks for a tree and does not take this for a failure.
    if (!result.unknown.empty())
        result.build.tree.reset();
    return result;
}
