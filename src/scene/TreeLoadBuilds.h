#pragma once
// The trees of a world being loaded, built on worker threads ahead of the load that places them.
// Each worker grows a tree, makes its frames, skin and sway on a MemoryDevice with the frame
// device's caps, resolving its materials from the ids the load has resolved so far and noting every
// resolution it asks for. The load takes the trees in its own order: it asks the scene's resolver
// for the same materials in the same order the build did, and keeps the worker's tree when every
// id comes out as the worker had it; otherwise (a material the scene had no id for yet) the tree is
// built again with the ids the scene gave, without asking the scene a second time. So the scene's
// tables, its objects and every tree's meshes are those a load on one thread makes; only the time
// differs, and every tree comes the same way (built on a MemoryDevice and moved onto the device),
// so that loads of one world hold the same memory.

#include "scene/TreeBuild.h"
#include "worldfile/KscEntityRecords.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MaterialResolver;

class TreeLoadBuilds
{
public:
    struct Request
    {
        std::size_t entity = 0;
        KscTreeRecord record;
        std::optional<KscFoliageRecord> foliage;
    };

    // Starts `workers` threads (none: every tree is built where it is taken) on the requests, in
    // their order, with `caps` for the devices they build on.
    TreeLoadBuilds(std::vector<Request> requests, const D3DCAPS9& caps, unsigned workers);
    // Stops the builds that run and drops what was not taken.
    ~TreeLoadBuilds();
    TreeLoadBuilds(const TreeLoadBuilds&) = delete;
    TreeLoadBuilds& operator=(const TreeLoadBuilds&) = delete;

    // On the load's thread: the tree of the request for `entity`, as BuildTreeFromRecord(record,
    // resolver, device, foliage) would make it there, moved onto `device`. `foliage` must be the
    // request's; an entity without a request is built here.
    TreeBuild Take(std::size_t entity, const KscTreeRecord& record, const KscFoliageRecord* foliage,
                   MaterialResolver& resolver, IDirect3DDevice9* device);

    // Trees whose worker build the load kept, and those it built itself (on a MemoryDevice as a
    // worker does, or, when that could not be kept, on its device); for benchmarks and tests.
    std::size_t KeptCount() const { return kept; }
    std::size_t BuiltHereCount() const { return builtOnLoad + builtHere; }

private:
    struct Resolution
    {
        std::string texture;
        bool hasTexture = false;
        D3DMATERIAL9 material{};
        bool hasMaterial = false;
        DWORD id = 0;
    };
    class JobResolver;
    class ScriptedResolver;
    static Resolution Note(const char* texture, const D3DMATERIAL9* material, DWORD id);
    static bool Same(const Resolution& entry, const char* texture, const D3DMATERIAL9* material);
    // The same request and the same answer.
    static bool Same(const Resolution& a, const Resolution& b);

    enum class State
    {
        Waiting,
        Running,
        Done,
        Taken,
    };
    struct Job
    {
        Request request;
        State state = State::Waiting;
        TreeBuild build;
        std::vector<Resolution> asked;
        // What the scene answered the build's requests once the load asked it: a build made again
        // answers from it, so that the scene is asked once, as a load on one thread asks it.
        std::vector<Resolution> script;
        bool unknown = false;        // the build asked for a material the load had no id for
        std::uint64_t knownWhen = 0; // how many ids were known when the build started
        TreeCancel cancel;
    };

    void Run();
    void Build(Job& job, const std::vector<Resolution>& knownNow);
    // The tree of `job` built on the load's thread when no worker build can be kept, asking the
    // scene only what the job's script does not answer.
    TreeBuild BuildHere(Job& job, MaterialResolver& resolver, IDirect3DDevice9* device);
    // Notes the ids the load resolved, so that builds started from now on use them, and starts
    // again the finished builds that missed one.
    void Learn(const std::vector<Resolution>& resolved);

    D3DCAPS9 caps{};
    std::vector<std::unique_ptr<Job>> jobs; // in the requests' order
    std::size_t nextJob = 0;                // the first job no worker has looked at
    std::deque<std::size_t> again;          // finished jobs to build again with more ids known
    std::vector<Resolution> known;
    mutable std::mutex mutex;
    std::condition_variable wake, done;
    bool stopping = false;
    std::vector<std::thread> threads;
    std::size_t kept = 0, builtOnLoad = 0, builtHere = 0;
};
