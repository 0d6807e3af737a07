// What an edit in the tree lab costs before the tree is rebuilt: the check of the edited record
// (the loader's rules and a trial growth of its skeleton under the tree budget) for each preset and
// for trees of about 100 000 and 500 000 vertices, beside the full build of the same tree on a
// recording device, so the check shows as a share of the rebuild it guards, and the same check off
// the frame thread (what handing it over costs that thread); and the world's bytes
// after an edit of the same length and after one that makes a tree's data longer.

#include "defaultworld/TreePresets.h"
#include "scene/TreeBuild.h"
#include "scene/TreeRecord.h"
#include "support/RecordingSetup.h"
#include "treelab/TreeEditCheck.h"
#include "treelab/TreeWorldDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace
{
const std::string kWorld = std::string(VERDALOOM_DATA_DIR) + "/Trees.ksc";

// Preset `index` as a swaying tree of the default world's bark; past the presets, that many
// hundred default trunks from one point (1900 trunks make about 500 000 vertices).
KscTreeRecord Record(std::int64_t index)
{
    KscTreeRecord record;
    record.flags = KscTreeSways;
    record.barkTexture = "Bark.png";
    record.seed = 42;
    SetVector(record.windDirection, D3DXVECTOR3(1, 0, 0.3f));
    record.swayAngle = 2;
    const auto presets = TreePresets();
    if (index < std::int64_t(presets.size()))
    {
        ApplyTreePreset(record, presets[std::size_t(index)]);
        return record;
    }
    TreeGrowthParams params;
    params.trunkCount = WORD(index);
    SetGrowthParams(record, params);
    SetVector(record.baseSize, D3DXVECTOR3(1, 1, 3));
    SetVector(record.growDirection, D3DXVECTOR3(0, 1, 0));
    return record;
}

void Label(benchmark::State& state, std::int64_t index, std::size_t vertices)
{
    const auto presets = TreePresets();
    state.SetLabel(index < std::int64_t(presets.size()) ? presets[std::size_t(index)].name
                                                        : std::to_string(index) + " trunks");
    state.counters["tree vertices"] = double(vertices);
}

// One edit, checked: what SetTreeField costs the thread that calls it. The sway angle changes, so
// the tree checked is the tree BM_BuildTree builds.
void BM_CheckEdit(benchmark::State& state)
{
    LabTreeRecord record = Record(state.range(0));
    const TreeField& angle = *FindTreeField("swayAngle");
    TreeGrowthTrial trial;
    int edits = 0;
    for (auto _ : state)
    {
        TreeFieldValue value;
        value.number = ++edits % 2 ? 3 : 2;
        const std::string problem = SetTreeField(record, angle, value, &trial);
        benchmark::DoNotOptimize(problem);
    }
    Label(state, state.range(0), trial.vertices);
}

// The same edit checked off the frame thread, as the panel does for a large tree: the time is what
// the frame thread spends handing the edit over; the answer's latency (until Take has it) is the
// "answer_ms" counter.
void BM_CheckEditOffFrame(benchmark::State& state)
{
    const LabTreeRecord record = Record(state.range(0));
    const TreeField& angle = *FindTreeField("swayAngle");
    TreeEditCheck check;
    int edits = 0;
    double answer = 0;
    std::size_t vertices = 0;
    for (auto _ : state)
    {
        TreeEditCheck::Edit edit;
        edit.field = &angle;
        edit.value.number = ++edits % 2 ? 3 : 2;
        const auto start = std::chrono::steady_clock::now();
        check.Submit(record, edit);
        const auto handed = std::chrono::steady_clock::now();
        check.WaitUntilIdle();
        std::optional<TreeEditCheck::Checked> checked = check.Take();
        answer += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!checked || !checked->problem.empty())
        {
            state.SkipWithError("the edit was refused");
            return;
        }
        vertices = checked->trial.vertices;
        state.SetIterationTime(std::chrono::duration<double>(handed - start).count());
    }
    Label(state, state.range(0), vertices);
    state.counters["answer_ms"] = answer / double(state.iterations());
}
// The rebuild the edit asks for: growth, geometry, frames, skin and sway of the same record.
void BM_BuildTree(benchmark::State& state)
{
    RecordingSetup setup;
    if (!setup.device)
    {
        state.SkipWithError("no recording device");
        return;
    }
    setup.device->SetRecording(false);
    const KscTreeRecord record = Record(state.range(0));
    TreeGrowthTrial trial = GrowTrialSkeleton(record);
    for (auto _ : state)
    {
        TreeBuild build = BuildTreeFromRecord(record, nullptr, setup.device.Get());
        benchmark::DoNotOptimize(build.tree);
    }
    Label(state, state.range(0), trial.vertices);
}

void Cases(benchmark::internal::Benchmark* bench)
{
    for (std::int64_t i = 0; i < std::int64_t(TreePresets().size()); ++i)
        bench->Arg(i);
    bench->Arg(380)->Arg(1900)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CheckEdit)->Apply(Cases);
BENCHMARK(BM_BuildTree)->Apply(Cases);
BENCHMARK(BM_CheckEditOffFrame)->Apply(Cases)->UseManualTime()->Iterations(8);

// The bytes Save writes for the default world with one tree edited: a field (the same length) or
// a longer bark name (the data and the chunks around it grow).
void BM_EditedBytes(benchmark::State& state)
{
    TreeWorldDocument document;
    if (!document.Load(kWorld))
    {
        state.SkipWithError(document.Problem().c_str());
        return;
    }
    document.SetFieldText(3, state.range(0) ? "barkTexture" : "seed",
                          state.range(0) ? "Longer bark.png" : "5");
    for (auto _ : state)
        benchmark::DoNotOptimize(document.EditedBytes());
    state.SetLabel(state.range(0) ? "longer bark name" : "seed");
    state.counters["file bytes"] = double(document.SavedBytes().size());
}
BENCHMARK(BM_EditedBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
