/*
 * Runs the panel in which the trees of the open world are edited, and keeps the document, the
 * scene and the panel in step. An edit goes into the document, at once or, for a tree with many
 * vertices, after a check off the frame; once accepted, Regrow asks for the tree to be built again
 * in the scene. Frame collects finished checks and builds, so it has to be called while the panel
 * is hidden too. The selection is an index into the scene's trees, and DocumentTree translates it
 * to the document's own numbering. Loading, reloading or releasing a scene drops the pending
 * regrowth, which refers to trees by index.
 */
#include "app/TreeLab.h"

#include "export/TreeExport.h"
#include "platform/d3d9/D3D9.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/win/Window.h"
#include "scene/WorldScene.h"
#include "tree/TreeModel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>

namespace
{
constexpr float kPanelWidth = 360.0f;
constexpr float kPanelHeight = 560.0f;
constexpr float kPanelMargin = 8.0f;
const ImVec4 kBuildingColor(0.95f, 0.75f, 0.2f, 1.0f);
const ImVec4 kRefusedColor(1.0f, 0.35f, 0.3f, 1.0f);

// The vertices a model's meshes hold, as drawn.
DWORD VertexCount(const HierarchyModel& model)
{
    DWORD vertices = 0;
    // An explicit stack walks the frame tree, so a deep hierarchy does not use up the call stack.
    // Null siblings and children are pushed as well and skipped when popped.
    std::vector<D3DXFRAME*> frames{model.GetRootFrame()};
    while (!frames.empty())
    {
        D3DXFRAME* frame = frames.back();
        frames.pop_back();
        if (!frame)
            continue;
        // A frame can carry a chain of mesh containers. Those without a builder add nothing to the
        // count.
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            if (auto* container = static_cast<ModelMeshContainer*>(c); container->builder)
                vertices += container->builder->GetVertexCount();
        frames.push_back(frame->pFrameSibling);
        frames.push_back(frame->pFrameFirstChild);
    }
    return vertices;
}

bool IsImageName(const std::filesystem::path& path)
{
    // Compares in lower case, so "BARK.PNG" counts as an image too. The lambda takes unsigned char
    // because std::tolower is undefined for negative values.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {".bmp", ".png", ".jpg", ".jpeg", ".tga", ".dds"})
        if (extension == known)
            return true;
    return false;
}

// "units, 0 .. 10" for the tooltip's second line.
void FieldTooltip(const TreeField& field)
{
    // Asks about the item drawn last, so the call has to follow the field's widget directly,
    // before its unit text is drawn.
    if (!ImGui::IsItemHovered())
        return;
    if (field.kind == TreeFieldKind::Whole || field.kind == TreeFieldKind::Number)
        ImGui::SetTooltip("%s\n%s%s%g .. %g", field.tooltip, field.unit, *field.unit ? ", " : "", field.least,
                          field.most);
    else
        ImGui::SetTooltip("%s%s%s", field.tooltip, *field.unit ? "\n" : "", field.unit);
}
} // namespace

// Takes over a freshly opened file. Pending work, selection and a half-made edit belong to the old
// world's trees and are dropped before the document changes.
void TreeLab::SceneLoaded(WorldScene& scene, const std::string& path)
{
    regrowth.Forget();
    check.Forget();
    selected.reset();
    editing = nullptr;
    message.clear();
    // A mesh file is no world and does not load here. The document is then closed, so the trees of
    // the previous world cannot be edited or saved under the new scene.
    if (!document.Load(path))
        document.Close();
    ListImageChoices(scene.GetDataPath());
}

void TreeLab::NewWorldLoaded(WorldScene& scene, const std::string& shownFrom)
{
    regrowth.Forget();
    check.Forget();
    editing = nullptr;
    message.clear();
    // The document starts as a new world instead of being loaded from the temporary file, so
    // SaveWorld can find it without a path and ask for one.
    document.NewTreeWorld();
    ListImageChoices(scene.GetDataPath());
    (void)shownFrom;
    // The first tree is selected, so its fields are on view as soon as the panel opens.
    if (!scene.GetTrees().empty())
        selected = 0;
}

// For a scene loaded again from the same file, as after a device change. The document and its
// edits stay, unlike in SceneLoaded, and the selection is kept if its index still exists.
void TreeLab::SceneReloaded(WorldScene& scene)
{
    regrowth.Forget();
    editing = nullptr;
    if (selected && *selected >= scene.GetTrees().size())
        selected.reset();
    // Without changes the document matches the file, and the scene just loaded is already right.
    // Otherwise all its trees are requested, not just the edited ones.
    if (!document.IsModified())
        return;
    for (std::size_t tree = 0; tree < document.Trees().size(); ++tree)
        Regrow(scene, tree);
}

void TreeLab::SceneReleased()
{
    regrowth.Forget();
    check.Forget();
    selected.reset();
    editing = nullptr;
}

// Collects bare file names, not paths, because a tree's record names images relative to the
// world's folder. If the folder cannot be read, the list ends where the error came, with no
// message.
void TreeLab::ListImageChoices(const std::string& folder)
{
    imageChoices.clear();
    std::error_code error;
    const std::filesystem::path where =
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->is_regular_file(error) && IsImageName(entry->path()))
            imageChoices.push_back(entry->path().filename().string());
    // Directory order is unspecified; sorting keeps the choices in the same place from one load to
    // the next.
    std::sort(imageChoices.begin(), imageChoices.end());
}

void TreeLab::Show(HWND window, bool show)
{
    shown = show;
    // Kept as the parent window for the export dialog, which is opened later from Frame.
    owner = window;
    if (show)
        SetWindowOverlay(window, &overlay);
    else
        overlay.Hide();
}

// The two lists can differ in length because the scene may skip a tree, so the entity number links
// them. If the document's trees are entities 2, 5 and 9 and the scene skipped 5, scene tree 1 is
// entity 9 and gives document tree 2.
std::optional<std::size_t> TreeLab::DocumentTree(const WorldScene& scene, std::size_t sceneTree) const
{
    // The scene and the document both number the file's entities in file order.
    if (!document.IsOpen() || sceneTree >= scene.GetTrees().size())
        return std::nullopt;
    const std::size_t entity = scene.GetTrees()[sceneTree].entity;
    const std::vector<LabTree>& trees = document.Trees();
    for (std::size_t i = 0; i < trees.size(); ++i)
        if (trees[i].entity == entity)
            return i;
    return std::nullopt;
}

// Goes the opposite way to DocumentTree, from the document's index to the scene's. It only
// requests the build; the outcome arrives through Poll in Frame.
void TreeLab::Regrow(WorldScene& scene, std::size_t documentTree)
{
    const LabTree& tree = document.Tree(documentTree);
    const auto& placed = scene.GetTrees();
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (placed[i].entity == tree.entity)
        {
            // The leaves as edited go with the tree into this build and every later one.
            scene.SetTreeFoliage(i, tree.record.foliage);
            regrowth.Request(scene, i, tree.record.tree);
            return;
        }
    // The edit stays in the document even so; there is just nothing in the scene to show it on.
    message = "this tree is not in the scene: the world skipped it when it loaded";
}

// Returns the reason for a refusal and also leaves it in message for the panel. An empty result
// means the edit was taken or has been handed to the check, so a refusal can still appear in a
// later frame.
std::string TreeLab::SetField(WorldScene& scene, const TreeField& field, const TreeFieldValue& value)
{
    const std::optional<std::size_t> tree = selected ? DocumentTree(scene, *selected) : std::nullopt;
    if (!tree)
        return message = "no tree is selected";
    // The fourth member of the edit is the preset, null here. ApplyPreset fills it instead and
    // leaves the field null.
    if (CheckOffFrame(scene, *tree, {*tree, &field, value, nullptr}))
        return "";
    std::string why = document.SetField(*tree, field, value);
    message = why.empty() ? "" : std::string(field.name) + ": " + why;
    if (why.empty())
        Regrow(scene, *tree);
    return why;
}

std::string TreeLab::ApplyPreset(WorldScene& scene, const char* presetName)
{
    const std::optional<std::size_t> tree = selected ? DocumentTree(scene, *selected) : std::nullopt;
    if (!tree)
        return message = "no tree is selected";
    // An unknown name skips the check and goes on to the document, whose answer is then what the
    // user sees.
    if (const TreePreset* preset = FindTreePreset(presetName);
        preset && CheckOffFrame(scene, *tree, {*tree, nullptr, {}, preset}))
        return "";
    std::string why = document.ApplyPreset(*tree, presetName);
    message = why.empty() ? "" : std::string("preset ") + presetName + ": " + why;
    if (why.empty())
        Regrow(scene, *tree);
    return why;
}

std::string TreeLab::NewSeed(WorldScene& scene)
{
    const TreeField* seed = FindTreeField("seed");
    if (!seed)
        return message = "there is no seed field";
    // Never 0, which would take the clock and make a tree no one can have again.
    std::random_device entropy;
    // The upper bound is 2147483647, the largest 32-bit signed value. A double holds it exactly,
    // so the seed passes through TreeFieldValue without rounding.
    std::uniform_int_distribution<std::int32_t> pick(1, 0x7FFFFFFF);
    TreeFieldValue value;
    value.number = double(pick(entropy));
    return SetField(scene, *seed, value);
}

// Returns true when the edit has been handed over and the caller must not apply it itself. False
// means the tree is small enough to be edited within the frame.
bool TreeLab::CheckOffFrame(WorldScene& scene, std::size_t documentTree, const TreeEditCheck::Edit& edit)
{
    const LabTree& tree = document.Tree(documentTree);
    // The record's own count is used when it has one. Otherwise the model in the scene is counted,
    // which relies on documentTree being the selected tree, as it is for both callers.
    std::size_t vertices = tree.vertexCount.value_or(0);
    if (!tree.vertexCount && selected)
        if (const TreeModel* model = scene.GetTreeModel(*selected))
            vertices = VertexCount(*model);
    if (vertices < checkAbove)
        return false;
    message.clear();
    check.Submit(tree.record, edit);
    return true;
}

void TreeLab::TakeCheckedEdits(WorldScene& scene)
{
    // Several checks may have finished since the last frame, so they are taken until none is left,
    // in the order Take gives them.
    while (std::optional<TreeEditCheck::Checked> checked = check.Take())
    {
        if (!checked->problem.empty())
        {
            message = checked->what + ": " + checked->problem;
            // An edit that failed its check was never put in the document, so the ones after it
            // can still be tried.
            continue;
        }
        if (const std::string why = document.TakeCheckedEdit(checked->tree, checked->before, checked->after,
                                                             checked->what, checked->trial);
            !why.empty())
        {
            message = checked->what + ": " + why;
            // When the document itself turns an edit down, the rest of the queue is dropped as
            // well, whereas a failed check costs just the one edit.
            check.Forget();
            return;
        }
        Regrow(scene, checked->tree);
    }
}

// The document decides which tree changed, and that one is regrown whether or not it is selected.
// Returns false when there was nothing to undo.
bool TreeLab::Undo(WorldScene& scene)
{
    // Edits still being checked were made to the tree as it was before the undo.
    check.Forget();
    const std::optional<std::size_t> tree = document.Undo();
    if (tree)
        Regrow(scene, *tree);
    return tree.has_value();
}

bool TreeLab::Redo(WorldScene& scene)
{
    // As with Undo, a pending check was made on a record that is about to be replaced.
    check.Forget();
    const std::optional<std::size_t> tree = document.Redo();
    if (tree)
        Regrow(scene, *tree);
    return tree.has_value();
}

void TreeLab::Frame(WorldScene& scene, int width, int height, float seconds)
{
    // Checked edits come before the poll, and both before the test of shown, so that work started
    // from the panel is still finished after it is closed.
    TakeCheckedEdits(scene);
    const TreeRegrowth::Outcome outcome = regrowth.Poll(scene);
    if (outcome.kind == TreeRegrowth::Outcome::Refused || outcome.kind == TreeRegrowth::Outcome::Failed)
        message = outcome.problem;
    if (!shown)
        return;
    overlay.BeginFrame(width, height, seconds);
    BuildPanel(scene);
    overlay.EndFrame();
    // The file dialog is modal and would hold up an ImGui frame left open, so the buttons just
    // note the wish and the export runs after EndFrame. The note is cleared first, so a cancelled
    // dialog does not come back in the next frame.
    if (pendingExport != Export::None)
    {
        const bool gltf = pendingExport == Export::Gltf;
        pendingExport = Export::None;
        ExportThroughChooser(scene, gltf);
    }
}

std::string TreeLab::ExportSelected(WorldScene& scene, const std::string& path, bool gltf)
{
    TreeModel* tree = selected ? scene.GetTreeModel(*selected) : nullptr;
    if (!tree)
        return message = "no tree is selected";
    // The bark and the leaves go with the tree when their images beside the world can be read;
    // without them the tree is still written.
    GltfImage bark, leaves;
    std::string why;
    // The folder and the name are joined without a separator, so the data path has to be empty or
    // end with one.
    const bool hasBark = !tree->barkTextureName.empty() &&
                         ReadGltfImage(scene.GetDataPath() + tree->barkTextureName, &bark, &why);
    const bool hasLeaves = tree->HasFoliage() && !tree->GetLeafTextureName().empty() &&
                           ReadGltfImage(scene.GetDataPath() + tree->GetLeafTextureName(), &leaves, &why);
    const bool written =
        gltf ? WriteTreeGltf(*tree, path, hasBark ? &bark : nullptr, &why, hasLeaves ? &leaves : nullptr)
             : WriteTreeObj(*tree, path, hasBark ? &bark : nullptr, &why, hasLeaves ? &leaves : nullptr);
    // A failed image read may have left its reason in why, so why is reported only when the tree
    // itself was not written.
    message = written ? "" : why;
    return written ? "" : why;
}

void TreeLab::ExportThroughChooser(WorldScene& scene, bool gltf)
{
    static constexpr char kGltfFilter[] = "Binary glTF (*.glb)\0*.GLB\0";
    static constexpr char kObjFilter[] = "Wavefront OBJ (*.obj)\0*.OBJ\0";
    char path[260] = {};
    OPENFILENAMEA record{};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = owner;
    record.lpstrFilter = gltf ? kGltfFilter : kObjFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = path;
    record.nMaxFile = sizeof path - 1;
    record.lpstrTitle = "Export Tree";
    record.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // The result is not needed here: ExportSelected leaves a failure in message, and the panel
    // shows it in the next frame.
    if (GetOpenFileNameA(&record))
        ExportSelected(scene, path, gltf);
}

void TreeLab::BuildPanel(WorldScene& scene)
{
    // FirstUseEver makes position and size starting values, so a panel the user has moved or
    // resized stays as it was put.
    ImGui::SetNextWindowPos(ImVec2(kPanelMargin, float(kMenuBarHeight) + kPanelMargin),
                            ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(kPanelWidth, kPanelHeight), ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Tree Lab", &open))
    {
        if (check.IsChecking())
            ImGui::TextColored(kBuildingColor, "checking...");
        else if (regrowth.IsBuilding())
            ImGui::TextColored(kBuildingColor, "building...");
        else
            ImGui::TextDisabled("%zu trees", scene.GetTrees().size());
        ImGui::BeginChild("Trees", ImVec2(0.0f, 110.0f), true);
        // The clipper builds just the rows in view. That matters here because the label of each
        // row walks the whole model to count its vertices.
        ImGuiListClipper clipper;
        clipper.Begin(int(scene.GetTrees().size()));
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
            {
                const TreeModel* tree = scene.GetTreeModel(std::size_t(row));
                if (!tree)
                    continue;
                ID3DXAnimationController* sway = tree->GetController();
                char label[160];
                // The name is padded and cut to 16 characters to keep the columns straight. The
                // leading row number also makes each label unique, which ImGui needs because it
                // identifies items by their label.
                std::snprintf(label, sizeof label, "%3d  %-16.16s %7lu vertices  sway %s", row,
                              tree->barkTextureName.c_str(), static_cast<unsigned long>(VertexCount(*tree)),
                              sway ? "on" : "off");
                // The controller was fetched for the label alone, and its reference is given back
                // here; otherwise one would be lost for each visible row in each frame.
                if (sway)
                    sway->Release();
                if (ImGui::Selectable(label, selected && *selected == std::size_t(row)))
                {
                    selected = std::size_t(row);
                    // A half-made edit belongs to the tree selected before and must not be
                    // committed to this one.
                    editing = nullptr;
                }
            }
        ImGui::EndChild();

        // Both answers are taken before the buttons are drawn. Pressing Undo can empty the
        // history, and testing it again afterwards would leave BeginDisabled and EndDisabled
        // unpaired.
        const bool canUndo = document.History().UndoCount() > 0, canRedo = document.History().RedoCount() > 0;
        if (!canUndo)
            ImGui::BeginDisabled();
        if (ImGui::Button("Undo"))
            Undo(scene);
        if (!canUndo)
            ImGui::EndDisabled();
        ImGui::SameLine();
        if (!canRedo)
            ImGui::BeginDisabled();
        if (ImGui::Button("Redo"))
            Redo(scene);
        if (!canRedo)
            ImGui::EndDisabled();

        if (!message.empty())
            ImGui::TextColored(kRefusedColor, "%s", message.c_str());
        // Looked up after the list and the buttons, so a row clicked in this frame shows its
        // fields at once.
        const std::optional<std::size_t> tree = selected ? DocumentTree(scene, *selected) : std::nullopt;
        if (tree)
            BuildFields(scene, *tree);
        else if (!document.IsOpen())
            ImGui::TextWrapped("A mesh file has no trees to edit.");
        else
            ImGui::TextWrapped("Choose a tree in the list, or Ctrl+click one in the scene.");
    }
    // ImGui wants End called whatever Begin returned, so it stands outside the condition; a
    // collapsed panel takes this path too.
    ImGui::End();
    if (!open)
        shown = false, overlay.Hide();
}

void TreeLab::BuildFields(WorldScene& scene, std::size_t documentTree)
{
    ImGui::SameLine();
    if (ImGui::Button("New seed"))
        NewSeed(scene);
    ImGui::SameLine();
    if (ImGui::Button("Export glTF"))
        pendingExport = Export::Gltf;
    ImGui::SameLine();
    if (ImGui::Button("Export OBJ"))
        pendingExport = Export::Obj;
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::BeginCombo("##preset", "Preset..."))
    {
        for (const TreePreset& preset : TreePresets())
        {
            if (ImGui::Selectable(preset.name))
                ApplyPreset(scene, preset.name);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", preset.description);
        }
        ImGui::EndCombo();
    }

    // Fetched after the preset list, so the fields show the values of a preset applied in this
    // same frame.
    const LabTreeRecord& record = document.Tree(documentTree).record;
    ImGui::PushItemWidth(170.0f);
    bool leavesShown = true;
    for (const TreeField& field : TreeFields())
    {
        // The leaves have a section of their own: the switch, then their fields once they are on.
        const bool leafField = IsLeafField(field);
        // This works because the switch named "leaves" comes ahead of the other leaf fields in
        // TreeFields: its turn opens the section and settles whether the rest are shown.
        if (leafField && std::string_view(field.name) == "leaves")
            leavesShown = ImGui::CollapsingHeader("Leaves", ImGuiTreeNodeFlags_DefaultOpen);
        if (leafField && (!leavesShown || (!record.foliage && std::string_view(field.name) != "leaves")))
            continue;
        // While a field is being edited its unsaved value is shown. Reading the record each frame
        // would throw the widget back to the old number during a drag.
        TreeFieldValue value = editing == &field ? editingValue : field.get(record);
        bool changed = false;
        bool commitNow = false;
        switch (field.kind)
        {
        case TreeFieldKind::Whole:
        {
            double number = value.number;
            // Whole numbers are held to lowest and highest, even when typed. The least and most
            // used for the tooltip and the drag speed are a separate range and do not limit the
            // value.
            const double least = field.lowest, most = field.highest;
            changed = ImGui::DragScalar(field.name, ImGuiDataType_Double, &number, 0.2f, &least, &most,
                                        "%.0f", ImGuiSliderFlags_AlwaysClamp);
            value.number = number;
            break;
        }
        case TreeFieldKind::Number:
        {
            double number = value.number;
            // A drag of about 400 pixels covers the usual range: from 0 to 10 the speed is 10 /
            // 400 = 0.025 per pixel. A field whose range is empty gets 0.01 instead, as a speed of
            // 0 would not move it.
            const float speed = float((field.most - field.least) / 400.0);
            changed = ImGui::DragScalar(field.name, ImGuiDataType_Double, &number, speed > 0 ? speed : 0.01f,
                                        nullptr, nullptr, "%.4g");
            value.number = number;
            break;
        }
        case TreeFieldKind::Vector:
            // Equal bounds of 0 mean no limits to ImGui.
            changed = ImGui::DragFloat3(field.name, value.vector.data(), 0.01f, 0.0f, 0.0f, "%.3g");
            break;
        case TreeFieldKind::Switch:
        {
            bool on = value.number != 0;
            // A checkbox has no intermediate state, so a click is a finished edit, as is a choice
            // from the image list below.
            commitNow = ImGui::Checkbox(field.name, &on);
            value.number = on ? 1 : 0;
            break;
        }
        case TreeFieldKind::Text:
            if (ImGui::BeginCombo(field.name, value.text.c_str()))
            {
                for (const std::string& choice : imageChoices)
                    if (ImGui::Selectable(choice.c_str(), choice == value.text))
                    {
                        value.text = choice;
                        commitNow = true;
                    }
                ImGui::EndCombo();
            }
            break;
        }
        // Read directly after the widget, because the unit text drawn below becomes the last item
        // and would answer in its place.
        const bool deactivated = ImGui::IsItemDeactivated();
        FieldTooltip(field);
        if (*field.unit)
        {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", field.unit);
        }
        if (changed)
        {
            editing = &field;
            editingValue = value;
        }
        // A drag or a typed number is one edit, taken when the field is let go.
        if (commitNow || (editing == &field && deactivated))
        {
            // Cleared before the edit is made, so from the next frame on the field shows the
            // record again. A refused value thus goes back to the old one, and a value still being
            // checked appears once it has been accepted.
            editing = nullptr;
            SetField(scene, field, value);
        }
    }
    ImGui::PopItemWidth();
}

void TreeLab::DrawSelection(WorldScene& scene, IDirect3DDevice9* device)
{
    TreeModel* tree = selected ? scene.GetTreeModel(*selected) : nullptr;
    if (!tree || !device)
        return;
    // Without this the skeleton's lines would be drawn with the texture left over from the last
    // mesh.
    device->SetTexture(0, nullptr);
    tree->DrawSkeleton(nullptr);
}
