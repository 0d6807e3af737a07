#pragma once
// Regrows one tree of a scene off the frame thread. The frame thread asks for a tree from a record;
// a worker grows it, makes its frames, skin and sway on a MemoryDevice with the frame device's caps
// and hands the finished model back; the frame thread then copies its drawn meshes onto the scene's
// device and swaps it into the tree's place. The worker touches nothing the frame thread draws: not
// the device, not the scene, not its tables (the bark's attribute id is resolved on the frame
// thread before the build that needs it). A newer request for a tree makes the older ones for that
// tree stale: a stale build is never swapped in, a running one is cancelled (it stops at the next
// node or branch it makes), and no tree has more than one build waiting.

#include "scene/TreeBuild.h"
#include "worldfile/KscEntityRecords.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class WorldScene;

class TreeRegrowth
{
public:
    TreeRegrowth();
    // Cancels a running build and waits for it to stop.
    ~TreeRegrowth();
    TreeRegrowth(const TreeRegrowth&) = delete;
    TreeRegrowth& operator=(const TreeRegrowth&) = delete;

    // Asks for tree `tree` of `scene` to be regrown from `record`; every earlier request for that
    // tree becomes stale, and a build of that tree under way is cancelled. Frame thread only; reads the
    // scene's device caps and, for a bark it has not met, nothing more (that is resolved when its build comes
    // back).
    void Request(WorldScene& scene, std::size_t tree, const KscTreeRecord& record);
    // Makes every request stale and cancels the build under way, as when the scene is released or
    // loaded anew; attribute ids learnt for the old scene are forgotten.
    void Forget();

    // What Poll did.
    struct Outcome
    {
        enum Kind
        {
            Nothing, // no build of the newest request has finished
            Swapped, // the tree is in the scene
            Refused, // the record makes no tree: `problem` says why, the old tree stays
            Failed,  // building or moving it failed: `problem` says why, the old tree stays
        } kind = Nothing;
        std::size_t tree = 0;
        std::string problem;
    };
    // On the frame thread: when a build of the newest request for some tree has finished, that tree
    // is moved onto the scene's device and swapped into its place. A call copies about
    // kMoveVerticesPerPoll vertices onto the device (see SetMoveBudget), so a large tree is moved
    // over several calls (frames) and swapped in by the last; a newer request drops it part way. A build that
    // asked for a material the scene has no id for yet has it resolved here and is started again.
    Outcome Poll(WorldScene& scene);

    static constexpr DWORD kMoveVerticesPerPoll = 65'536;
    // The vertices a Poll copies onto the device before it stops (at least one container's);
    // kMoveVerticesPerPoll until changed, 0 for a whole tree in one Poll.
    void SetMoveBudget(DWORD verticesPerPoll) { moveBudget = verticesPerPoll; }

    // A request is waiting, being built or being moved onto the device (and not yet swapped in).
    bool IsBuilding() const;
    // Blocks until the worker has nothing waiting or running; for tests and benchmarks.
    void WaitUntilIdle();
    // Called on the worker after each build, before its result is handed over, with the request's
    // number (1 for the first); tests hold a build there to see a newer request overtake it.
    void SetBuildObserver(std::function<void(std::uint64_t request)> observer);
    // Called on the worker as it takes a request, before building it; tests hold a build there to
    // make a newer request cancel it while it runs.
    void SetStartObserver(std::function<void(std::uint64_t request)> observer);
    // Builds that a newer request (or Forget) stopped before they were done.
    std::uint64_t CancelledBuilds() const;

private:
    struct Material
    {
        std::string texture;
        D3DMATERIAL9 material;
        DWORD id;
    };
    struct Job
    {
        std::uint64_t request = 0;
        std::size_t tree = 0;
        KscTreeRecord record;
        std::optional<KscFoliageRecord> foliage;
        D3DCAPS9 caps{};
        std::vector<Material> known;
        TreeCancel cancel;
    };
    struct Result
    {
        std::uint64_t request = 0;
        std::size_t tree = 0;
        KscTreeRecord record;
        TreeBuild build;
        std::vector<Material> unknown;
    };
    class JobResolver;

    void Run();
    // The request is the newest for its tree; under the lock.
    bool IsNewest(std::uint64_t request, std::size_t tree) const;
    Result Build(const Job& job);

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Job>> waiting;
    Job* current = nullptr; // the job being built, which the worker owns
    std::uint64_t cancelled = 0;
    std::vector<std::unique_ptr<Result>> finished;
    std::unique_ptr<Result> moving; // frame thread's: a finished tree part way onto the device
    DWORD moveBudget = kMoveVerticesPerPoll;
    bool running = false;
    bool stopping = false;
    std::uint64_t requests = 0;
    // The newest request of each tree; a tree without one has only stale builds.
    std::unordered_map<std::size_t, std::uint64_t> latest;
    std::vector<Material> known; // frame thread's, copied into each job
    std::function<void(std::uint64_t)> observer;
    std::function<void(std::uint64_t)> startObserver;
    std::thread worker;
};
