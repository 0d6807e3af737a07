#pragma once
// The tree lab: a panel drawn over the scene (an ImGui window overlay; the scene, the camera and
// the menus go on under it) for shaping the trees of the open world. It holds the world's document
// (every byte of the file, the typed record of each tree, the undo history), regrows an edited tree
// off the frame thread and swaps it into the scene, and shows which tree is selected.

#include "platform/ui/ImGuiOverlay.h"
#include "scene/TreeRegrowth.h"
#include "treelab/TreeEditCheck.h"
#include "treelab/TreeWorldDocument.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class WorldScene;
struct IDirect3DDevice9;

class TreeLab
{
public:
    // A world (or mesh) file was loaded into `scene` from `path`: the document is read from it
    // (none for a mesh file), the selection and every build are forgotten.
    void SceneLoaded(WorldScene& scene, const std::string& path);
    // A new world was loaded into `scene` from the file `shownFrom` made for it: the document is
    // that world, not saved anywhere yet; its one tree is selected.
    void NewWorldLoaded(WorldScene& scene, const std::string& shownFrom);
    // The scene was loaded again from the same file (after a device change): the document's edits
    // are grown into it again.
    void SceneReloaded(WorldScene& scene);
    // The scene is about to be released: no build may swap into it.
    void SceneReleased();

    // Once a frame, before the scene's update: a finished build is swapped in, and the panel is
    // built over a window of `width` × `height` pixels when it is shown.
    void Frame(WorldScene& scene, int width, int height, float seconds);
    // After the scene is drawn: the selected tree's skeleton lines over it.
    void DrawSelection(WorldScene& scene, IDirect3DDevice9* device);

    void Show(HWND window, bool shown);
    bool IsShown() const { return shown; }
    // The tree of the scene that is edited (an index of WorldScene::GetTrees), or none.
    std::optional<std::size_t> Selected() const { return selected; }
    void Select(std::optional<std::size_t> sceneTree) { selected = sceneTree; }

    // An edit of the selected tree through the document; "" when taken (and its regrowth started),
    // else the reason, which the panel shows. The edit of a tree of CheckOffFrameAbove() vertices
    // or more is checked off the frame thread: "" then means it is being checked, and Frame takes
    // the answer when it is ready (the regrowth, or the reason with the tree as it was).
    std::string SetField(WorldScene& scene, const TreeField& field, const TreeFieldValue& value);
    std::string ApplyPreset(WorldScene& scene, const char* presetName);
    std::string NewSeed(WorldScene& scene);
    // Takes back or makes again the last edit and regrows the tree it changed; false when there was
    // nothing to take back or make again.
    bool Undo(WorldScene& scene);
    bool Redo(WorldScene& scene);

    // Writes the selected tree to `path` as binary glTF with its sway (`gltf`), or as OBJ with its
    // .mtl and bark image beside it; "" when written, else the reason, which the panel shows.
    std::string ExportSelected(WorldScene& scene, const std::string& path, bool gltf);

    // The document's tree that scene tree `sceneTree` was grown from, or none.
    std::optional<std::size_t> DocumentTree(const WorldScene& scene, std::size_t sceneTree) const;
    // Why the last edit or build was refused, for the panel; empty when it was not.
    const std::string& Message() const { return message; }

    // Trees of at least this many vertices have their edits checked off the frame thread (the check
    // grows the edited skeleton, which takes a frame at about 50 000 vertices); 0 for every tree.
    static constexpr std::size_t kCheckOffFrameVertices = 50'000;
    void SetCheckOffFrameAbove(std::size_t vertices) { checkAbove = vertices; }
    std::size_t CheckOffFrameAbove() const { return checkAbove; }

    TreeWorldDocument document;
    TreeEditCheck check;
    TreeRegrowth regrowth;
    ImGuiOverlay overlay;

private:
    void Regrow(WorldScene& scene, std::size_t documentTree);
    // The edit goes to the check off the frame thread when the tree is large; false when it is
    // checked here.
    bool CheckOffFrame(WorldScene& scene, std::size_t documentTree, const TreeEditCheck::Edit& edit);
    // Takes the answers of the checks off the frame thread that are ready.
    void TakeCheckedEdits(WorldScene& scene);
    void BuildPanel(WorldScene& scene);
    void BuildFields(WorldScene& scene, std::size_t documentTree);
    void ListImageChoices(const std::string& folder);

    // Asks for a file with the chooser and exports the selected tree into it; runs after the
    // panel's frame, not inside it, as the chooser is a modal window of its own.
    void ExportThroughChooser(WorldScene& scene, bool gltf);

    bool shown = false;
    HWND owner = nullptr;
    enum class Export
    {
        None,
        Gltf,
        Obj,
    } pendingExport = Export::None;
    std::optional<std::size_t> selected;
    std::string message;
    // The images beside the world file, which the bark and the leaves may name.
    std::vector<std::string> imageChoices;
    // A field being dragged or typed into shows this value until it is let go, then it is one edit.
    const TreeField* editing = nullptr;
    TreeFieldValue editingValue;
    unsigned seedCounter = 0;
    std::size_t checkAbove = kCheckOffFrameVertices;
};
