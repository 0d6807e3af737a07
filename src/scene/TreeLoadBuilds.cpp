/*
 * Grows trees on worker threads and hands them to the load one at a time. Workers build jobs
 * against a copy of the material ids known so far and record what each build asked. Take then puts
 * the same questions to the scene's resolver, keeps the build if the answers agree and otherwise
 * builds again from those answers, which also go to the workers through Learn. The mutex guards
 * the job states, the queue and the known ids; a job's other fields belong to whichever thread has
 * set it Running or Taken, so a build runs without the lock.
 */
#include "scene/TreeLoadBuilds.h"

#include "model/MaterialResolver.h"
#include "platform/d3d9/D3D9SameBits.h"
#include "platform/d3d9/MemoryDevice.h"
#include "scene/SceneMaterials.h"

#include <algorithm>
#include <system_error>
#include <utility>

// The two flags keep a null pointer apart from an empty name or a zeroed material, so the request
// can later be repeated exactly as it was made.
TreeLoadBuilds::Resolution TreeLoadBuilds::Note(const char* texture, const D3DMATERIAL9* material, DWORD id)
{
    return {texture ? texture : "", texture != nullptr, material ? *material : D3DMATERIAL9{},
            material != nullptr, id};
}

// Compares the request alone and ignores the id. A null texture and an empty one count as
// different requests.
bool TreeLoadBuilds::Same(const Resolution& entry, const char* texture, const D3DMATERIAL9* material)
{
    if (entry.hasTexture != (texture != nullptr) || entry.hasMaterial != (material != nullptr))
        return false;
    return (!entry.hasTexture || entry.texture == texture) &&
           (!entry.hasMaterial || SameBits(entry.material, *material));
}

bool TreeLoadBuilds::Same(const Resolution& a, const Resolution& b)
{
    return Same(a, b.hasTexture ? b.texture.c_str() : nullptr, b.hasMaterial ? &b.material : nullptr) &&
           a.id == b.id;
}

// Answers a build's requests from the job's script where it has the request in that place, else
// from the ids the load had resolved when the build started. A material without either is given an
// id no subset is drawn with, so that the build goes on; the load then has the tree made again.
class TreeLoadBuilds::JobResolver final : public MaterialResolver
{
public:
    JobResolver(const std::vector<Resolution>& known, const std::vector<Resolution>& script)
        : known(known), script(script)
    {
    }

    DWORD ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE*) override
    {
        // Each call appends one entry to asked, so its size is the place of this call in the
        // script.
        const std::size_t call = asked.size();
        DWORD id = SceneMaterials::kAttributeCapacity;
        bool found = false;
        if (call < script.size() && Same(script[call], textureFileName, material))
        {
            id = script[call].id;
            found = true;
        }
        for (std::size_t i = 0; i < known.size() && !found; ++i)
            if (Same(known[i], textureFileName, material))
            {
                id = known[i].id;
                found = true;
            }
        // One miss marks the whole build, whatever later calls find.
        unknown = unknown || !found;
        // A missed request is noted as well, since Take has to put it to the scene.
        asked.push_back(Note(textureFileName, material, id));
        return id;
    }

    // Both lists are held by reference, so they must outlive the resolver and stay unchanged while
    // it answers.
    const std::vector<Resolution>& known;
    const std::vector<Resolution>& script;
    std::vector<Resolution> asked;
    bool unknown = false;
};

// Answers from the script where it has the request in that place, and asks the scene the rest.
class TreeLoadBuilds::ScriptedResolver final : public MaterialResolver
{
public:
    ScriptedResolver(const std::vector<Resolution>& script, MaterialResolver& scene)
        : script(script), scene(scene)
    {
    }

    DWORD ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE* effect) override
    {
        // Counted even when the script answers, so that later calls stay in step with their places
        // in it.
        const std::size_t call = calls++;
        if (call < script.size() && Same(script[call], textureFileName, material))
            return script[call].id;
        return scene.ResolveMaterial(textureFileName, material, effect);
    }

    const std::vector<Resolution>& script;
    MaterialResolver& scene;
    std::size_t calls = 0;
};

// The requests must come in ascending order of entity, because Take finds a job by binary search.
TreeLoadBuilds::TreeLoadBuilds(std::vector<Request> requests, const D3DCAPS9& caps, unsigned workers)
    : caps(caps)
{
    // The list is complete before the first thread starts and is not resized afterwards, which
    // lets Take search it without the mutex.
    jobs.reserve(requests.size());
    for (Request& request : requests)
    {
        jobs.push_back(std::make_unique<Job>());
        jobs.back()->request = std::move(request);
    }
    // No more threads than jobs: 8 workers for 3 requests become 3, and no requests start none.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
    // If the exception left the constructor, the destructor would not run, and destroying the
    // threads already started without joining them would end the process.
    try
    {
        for (unsigned i = 0; i < workers; ++i)
            threads.emplace_back([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        // Fewer workers, or none: the load builds what no worker takes.
    }
}

TreeLoadBuilds::~TreeLoadBuilds()
{
    {
        // Workers set Running under this same mutex, so each one either sees stopping before it
        // takes a job or has its job cancelled here.
        std::lock_guard lock(mutex);
        stopping = true;
        for (const auto& job : jobs)
            if (job->state == State::Running)
                job->cancel.Cancel();
    }
    wake.notify_all();
    // Joined with the mutex released, because a worker coming back from Build has to lock it
    // before it can see stopping.
    for (std::thread& thread : threads)
        thread.join();
}

void TreeLoadBuilds::Run()
{
    std::unique_lock lock(mutex);
    for (;;)
    {
        wake.wait(lock, [&] { return stopping || !again.empty() || nextJob < jobs.size(); });
        if (stopping)
            return;
        std::size_t index;
        // Jobs to be repeated go ahead of those not yet started.
        if (!again.empty())
        {
            index = again.front();
            again.pop_front();
        }
        else
            index = nextJob++;
        Job& job = *jobs[index];
        // The load may have taken this job while its index was still queued or not yet reached.
        if (job.state != State::Waiting)
            continue;
        job.state = State::Running;
        job.knownWhen = known.size();
        // A copy, because Learn may add to known while the build reads it without the lock.
        const std::vector<Resolution> knownNow = known;
        lock.unlock();
        Build(job, knownNow);
        lock.lock();
        // Ids learnt while it ran may be the ones it missed.
        if (job.unknown && known.size() > job.knownWhen && !stopping)
        {
            job.state = State::Waiting;
            again.push_back(index);
            // Take waits only while the job is Running, so a job back in Waiting wakes it to do
            // the build itself.
            done.notify_all();
            continue;
        }
        job.state = State::Done;
        done.notify_all();
    }
}

// The caller must have set the job to Running or Taken first, as its fields are written here
// without the mutex.
void TreeLoadBuilds::Build(Job& job, const std::vector<Resolution>& knownNow)
{
    job.build = {};
    RefPtr<IDirect3DDevice9> device;
    if (FAILED(MemoryDevice::Create(caps, D3DCREATE_HARDWARE_VERTEXPROCESSING, device.Receive())))
    {
        // Marked as unknown so that Take does not keep the empty result.
        job.unknown = true;
        return;
    }
    JobResolver resolver(knownNow, job.script);
    job.build = BuildTreeFromRecord(job.request.record, &resolver, device.Get(),
                                    job.request.foliage ? &*job.request.foliage : nullptr, &job.cancel);
    // The resolver is local to this call, so the tree must let go of it before the return. Take
    // gives a kept tree the scene's.
    if (job.build.tree)
        job.build.tree->SetMaterialResolver(nullptr);
    job.asked = std::move(resolver.asked);
    job.unknown = resolver.unknown;
    // Some subset carries a placeholder id, so the tree cannot be kept; the list of what it asked
    // is still needed.
    if (job.unknown)
        job.build.tree.reset();
}

void TreeLoadBuilds::Learn(const std::vector<Resolution>& resolved)
{
    std::lock_guard lock(mutex);
    const std::size_t before = known.size();
    for (const Resolution& entry : resolved)
    {
        // The ids are left out of the comparison, so a request keeps the first id noted for it.
        const bool noted = std::any_of(known.begin(), known.end(),
                                       [&](const Resolution& k)
                                       {
                                           return Same(k, entry.hasTexture ? entry.texture.c_str() : nullptr,
                                                       entry.hasMaterial ? &entry.material : nullptr);
                                       });
        if (!noted)
            known.push_back(entry);
    }
    // Without a new id a repeated build would miss the same materials again.
    if (known.size() == before)
        return;
    // Running jobs are passed over, since Run compares their id count itself when they finish.
    for (std::size_t index = 0; index < jobs.size(); ++index)
        if (jobs[index]->state == State::Done && jobs[index]->unknown)
        {
            jobs[index]->state = State::Waiting;
            again.push_back(index);
        }
    wake.notify_all();
}

// Builds directly on the given device and without the job's cancel token.
TreeBuild TreeLoadBuilds::BuildHere(Job& job, MaterialResolver& resolver, IDirect3DDevice9* device)
{
    ++builtHere;
    ScriptedResolver scripted(job.script, resolver);
    return BuildTreeFromRecord(job.request.record, &scripted, device,
                               job.request.foliage ? &*job.request.foliage : nullptr);
}

TreeBuild TreeLoadBuilds::Take(std::size_t entity, const KscTreeRecord& record,
                               const KscFoliageRecord* foliage, MaterialResolver& resolver,
                               IDirect3DDevice9* device)
{
    const auto found = std::lower_bound(jobs.begin(), jobs.end(), entity,
                                        [](const std::unique_ptr<Job>& job, std::size_t wanted)
                                        { return job->request.entity < wanted; });
    if (found == jobs.end() || (*found)->request.entity != entity)
    {
        ++builtHere;
        return BuildTreeFromRecord(record, &resolver, device, foliage);
    }
    Job& job = **found;
    bool byWorker = true;
    {
        std::unique_lock lock(mutex);
        // A build no worker has started is made here, the way a worker makes it.
        done.wait(lock, [&] { return job.state != State::Running; });
        if (job.state == State::Waiting)
        {
            // Set before the lock is released, so that a worker reaching this job skips it.
            job.state = State::Taken;
            const std::vector<Resolution> knownNow = known;
            lock.unlock();
            Build(job, knownNow);
            byWorker = false;
        }
        job.state = State::Taken;
    }
    // The scene is asked what the build asked, in its order, as a build here would ask it, once.
    job.script = job.asked;
    for (Resolution& entry : job.script)
        entry.id = resolver.ResolveMaterial(entry.hasTexture ? entry.texture.c_str() : nullptr,
                                            entry.hasMaterial ? &entry.material : nullptr, nullptr);
    // Shared before the check below, so workers can use these ids while this thread may be
    // building again.
    Learn(job.script);
    // Requests, order and ids must all agree. If the build used id 7 for its bark and the scene
    // answers 7, the tree is kept; if the scene answers 9, it is built again.
    auto answeredAsScripted = [&]
    {
        return !job.unknown && job.asked.size() == job.script.size() &&
               std::equal(job.asked.begin(), job.asked.end(), job.script.begin(),
                          [](const Resolution& a, const Resolution& b) { return Same(a, b); });
    };
    if (!answeredAsScripted())
    {
        std::vector<Resolution> knownNow;
        {
            std::lock_guard lock(mutex);
            knownNow = known;
        }
        // The script is filled now, so this build receives the scene's ids place by place, and
        // they agree as long as it asks the same questions.
        Build(job, knownNow);
        byWorker = false;
        // A build that asks otherwise with other answers is made on the scene's device.
        if (!answeredAsScripted())
            return BuildHere(job, resolver, device);
    }
    TreeBuild build = std::move(job.build);
    if (build.tree && FAILED(build.tree->MoveToDevice(device)))
        return BuildHere(job, resolver, device);
    // Its ids are the scene's, so what it builds later (its lower detail) resolves as a tree built
    // here does.
    if (build.tree)
        build.tree->TakeOverMaterialResolver(&resolver);
    // Trees from BuildHere have returned above and are counted there, so none is counted twice.
    ++(byWorker ? kept : builtOnLoad);
    return build;
}
