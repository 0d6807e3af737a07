/*
 * Loads .x files through D3DXLoadMeshHierarchyFromXA with an allocator that records what the
 * loader hands it, then checks the frame tree, the meshes, the animation controller and the
 * cleanup after a failure. The files come from the shared samples, from an XFileWriter, from
 * literal text or from an installed folder of models. The allocator keeps sets of the live frames
 * and containers, which the destroy calls must empty again. Tests that load successfully therefore
 * release the controller, if there is one, and then pass the root to D3DXFrameDestroy with the
 * same allocator that made it.
 */
#include "XFileSamples.h"

#include "platform/d3dx/skin/D3DXSkin.h"
#include "platform/d3dx/xfile/D3DXLoadHierarchy.h"
#include "support/RecordingFixture.h"
#include "support/TemporaryFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace
{

// Makes plain records, writes down every call with what it was handed, and can fail on a chosen
// call, so the tests see the order of the calls and that a failed load gives everything back.
struct LoggingAllocator : ID3DXAllocateHierarchy
{
    std::ostringstream log;
    // Every record made and not yet destroyed. After a failed load or a D3DXFrameDestroy both sets
    // must be empty, and whatever is left in them is a leak.
    std::set<D3DXFRAME*> liveFrames;
    std::set<D3DXMESHCONTAINER*> liveContainers;
    // Frames and containers share this one count, so failAt can pick any create call of a load. It
    // goes up on the failing call too.
    int calls = 0;
    int failAt = -1; // the create call (counted from 0) that fails

    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** newFrame) override
    {
        // The count starts at 0 and only grows, so the default failAt of -1 never matches. A
        // failing call leaves the output pointer alone and adds nothing to the live sets or the
        // log.
        if (calls++ == failAt)
            return E_OUTOFMEMORY;
        auto* frame = new D3DXFRAME{};
        // The copy belongs to the frame and is released in DestroyFrame with free, the counterpart
        // of strdup. A null name would show up in the log as "(null)", apart from the empty name
        // that unnamed frames are expected to have.
        frame->Name = strdup(name ? name : "(null)");
        liveFrames.insert(frame);
        log << "frame '" << frame->Name << "'\n";
        *newFrame = frame;
        return S_OK;
    }

    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* data, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effects, DWORD numMaterials, const DWORD* adjacency,
                                ID3DXSkinInfo* skin, D3DXMESHCONTAINER** newContainer) override
    {
        if (calls++ == failAt)
            return E_OUTOFMEMORY;
        ID3DXMesh* mesh = data->pMesh;
        // The FVF is written in hexadecimal, and std::dec has to follow it or the later counts in
        // the same log would come out in hexadecimal as well.
        log << "mesh '" << name << "' type " << data->Type << " fvf " << std::hex << mesh->GetFVF()
            << std::dec << " vertices " << mesh->GetNumVertices() << " faces " << mesh->GetNumFaces()
            << " effects " << (effects ? "some" : "none") << " adjacency " << (adjacency ? "yes" : "no")
            << '\n';
        DescribeGeometry(mesh);
        for (DWORD m = 0; m < numMaterials; ++m)
        {
            const D3DMATERIAL9& d = materials[m].MatD3D;
            log << " material " << d.Diffuse.r << ' ' << d.Diffuse.g << ' ' << d.Diffuse.b << ' '
                << d.Diffuse.a << ' ' << d.Power << ' ' << d.Specular.r << " texture "
                << (materials[m].pTextureFilename ? materials[m].pTextureFilename : "(null)") << '\n';
        }
        if (skin)
            DescribeSkin(skin);
        // The container stays empty and takes no reference to the mesh or the skin, which is why
        // both are described during this call and why DestroyMeshContainer has nothing to release.
        auto* container = new D3DXMESHCONTAINER{};
        liveContainers.insert(container);
        *newContainer = container;
        return S_OK;
    }

    void DescribeGeometry(ID3DXMesh* mesh)
    {
        // A mesh made with D3DXMESH_32BIT has DWORD indices and any other has WORD indices.
        // Reading with the wrong width would join or split neighbouring indices.
        const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
        void* indices = nullptr;
        DWORD* attributes = nullptr;
        mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
        log << " indices";
        for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i)
            log << ' ' << (wide ? static_cast<DWORD*>(indices)[i] : static_cast<WORD*>(indices)[i]);
        mesh->UnlockIndexBuffer();
        mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
        log << "\n attributes";
        for (DWORD f = 0; f < mesh->GetNumFaces(); ++f)
            log << ' ' << attributes[f];
        mesh->UnlockAttributeBuffer();
        void* vertices = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
        // Vertices are printed as a row of floats, which suits positions, normals and texture
        // coordinates: the sample's 32 bytes give 3 + 3 + 2 = 8 of them. A packed colour would be
        // printed as its bits read as a float, so the colour test below reads the buffer itself.
        const DWORD floats = mesh->GetNumBytesPerVertex() / 4;
        log << "\n vertices";
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
        {
            log << " (";
            for (DWORD k = 0; k < floats; ++k)
                log << (k ? " " : "") << static_cast<float*>(vertices)[v * floats + k];
            log << ')';
        }
        mesh->UnlockVertexBuffer();
        log << '\n';
    }

    void DescribeSkin(ID3DXSkinInfo* skin)
    {
        for (DWORD b = 0; b < skin->GetNumBones(); ++b)
        {
            // The influence count comes first because GetBoneInfluence fills arrays that the
            // caller has already sized.
            const DWORD n = skin->GetNumBoneInfluences(b);
            std::vector<DWORD> vertices(n);
            std::vector<float> weights(n);
            skin->GetBoneInfluence(b, vertices.data(), weights.data());
            // Of the offset matrix only the y translation is logged, which is enough to tell the
            // sample's two bones apart: -2 for Root and -7 for Arm.
            log << " bone " << skin->GetBoneName(b) << " offset y " << skin->GetBoneOffsetMatrix(b)->_42;
            for (DWORD i = 0; i < n; ++i)
                log << ' ' << vertices[i] << ':' << weights[i];
            log << '\n';
        }
    }

    HRESULT DestroyFrame(D3DXFRAME* frame) override
    {
        // erase returns 1 only for a frame that CreateFrame made and that is still alive, so a
        // second destroy or a foreign pointer fails the test here.
        EXPECT_EQ(liveFrames.erase(frame), 1u);
        free(frame->Name);
        delete frame;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override
    {
        EXPECT_EQ(liveContainers.erase(container), 1u);
        delete container;
        return S_OK;
    }
};

class XLoadHierarchyTest : public RecordingFixture
{
protected:
    // The controller argument may be null, as in the tests that don't look at animation. No user
    // data loader is passed.
    HRESULT Load(const std::string& path, LoggingAllocator& allocator, D3DXFRAME** root,
                 ID3DXAnimationController** controller, DWORD options = D3DXMESH_MANAGED)
    {
        return D3DXLoadMeshHierarchyFromXA(path.c_str(), options, device, &allocator, nullptr, root,
                                           controller);
    }
};

TEST_F(XLoadHierarchyTest, HandsTheSampleToTheAllocatorInFileOrder)
{
    // Corners with the same position and normal share a vertex. The first six vertices are
    // positions 0 to 5 in order, and the extra pairs follow: 6 is position 0 with the triangle's
    // normal, 7 and 8 are position 4 with its second and third normals. Polygons are cut into fans
    // from their first corner, so the quad 1 5 4 2 becomes 1 5 8 and 1 8 2. The face ids 1, 0, 1
    // are repeated for each triangle, giving 1 1 1 0 1 1. Root's weight for position 0 goes to
    // both vertices 0 and 6.
    const std::string expected =
        "frame ''\n"
        "frame 'Root'\n"
        "frame 'Arm'\n"
        "mesh 'Body' type 1 fvf 112 vertices 9 faces 6 effects none adjacency yes\n"
        " indices 0 1 2 0 2 3 0 3 4 6 7 5 1 5 8 1 8 2\n"
        " attributes 1 1 1 0 1 1\n"
        " vertices (0 0 0 0 0 -1 0 0) (1 0 0 0 0 -1 0.1 0.2) (1 1 0 0 0 -1 0.2 0.4) (0.5 2 0 0 0 -1 0.3 0.6)"
        " (0 1 0 0 0 -1 0.4 0.8) (0 0 1 0 1 0 0.5 1) (0 0 0 0 1 0 0 0) (0 1 0 0 1 0 0.4 0.8) (0 1 0 1 0 0 "
        "0.4 0.8)\n"
        " material 1 0 0 1 10 0.5 texture bark.png\n"
        " material 0 1 0 1 5 0 texture (null)\n"
        " bone Root offset y -2 0:1 6:1 1:0.5 2:0\n"
        " bone Arm offset y -7 1:0.5 5:1\n"
        "frame ''\n"
        "mesh 'Loose' type 1 fvf 2 vertices 3 faces 1 effects none adjacency yes\n"
        " indices 0 1 2\n"
        " attributes 0\n"
        " vertices (0 0 0) (1 0 0) (0 1 0)\n";
    // One expected log serves all the forms, so a difference between the text, binary and
    // compressed readers shows up as a failure of that form alone.
    for (const XWriteForm form : kAllXWriteForms)
    {
        SCOPED_TRACE(XWriteFormName(form));
        const std::string path = WriteTemporary("sample.x", SampleXFile(form));
        LoggingAllocator allocator;
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        ASSERT_EQ(Load(path, allocator, &root, &controller), S_OK);
        EXPECT_EQ(allocator.log.str(), expected);

        // Two top-level frames under an unnamed identity root, children in file order.
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Name, "");
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        EXPECT_EQ(D3DXMATRIX(root->TransformationMatrix), identity);
        D3DXFRAME* top = root->pFrameFirstChild;
        ASSERT_NE(top, nullptr);
        EXPECT_STREQ(top->Name, "Root");
        EXPECT_EQ(top->TransformationMatrix._41, 1.0f);
        EXPECT_EQ(top->TransformationMatrix._43, 3.0f);
        // Loose lies outside any frame in the file, so the loader gives it an unnamed frame of its
        // own, placed after Root as a sibling.
        ASSERT_NE(top->pFrameSibling, nullptr);
        EXPECT_STREQ(top->pFrameSibling->Name, "");
        EXPECT_NE(top->pFrameSibling->pMeshContainer, nullptr);
        ASSERT_NE(top->pFrameFirstChild, nullptr);
        EXPECT_STREQ(top->pFrameFirstChild->Name, "Arm");
        EXPECT_NE(top->pFrameFirstChild->pMeshContainer, nullptr);

        ASSERT_NE(controller, nullptr);
        // The controller writes into the frames' matrices when it advances, so it is released
        // before the frames it points at are destroyed.
        controller->Release();
        EXPECT_EQ(D3DXFrameDestroy(root, &allocator), S_OK);
        EXPECT_TRUE(allocator.liveFrames.empty());
        EXPECT_TRUE(allocator.liveContainers.empty());
    }
}

TEST_F(XLoadHierarchyTest, AnimationSetsBecomeKeyframedSetsOnTheController)
{
    const std::string path = WriteTemporary("sample.x", SampleXFile(XWriteForm::Text));
    LoggingAllocator allocator;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(Load(path, allocator, &root, &controller), S_OK);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetMaxNumAnimationOutputs(), 2u) << "the two frames the animations move";
    EXPECT_EQ(controller->GetNumAnimationSets(), 1u);

    ID3DXAnimationSet* set = nullptr;
    // The loader has already put the set on track 0, so AdvanceTime further down moves the frames
    // with no setup by the caller.
    ASSERT_EQ(controller->GetTrackAnimationSet(0, &set), S_OK);
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->GetName(), "Walk");
    ID3DXKeyframedAnimationSet* keyed = nullptr;
    ASSERT_EQ(set->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(&keyed)), S_OK);
    // The keyed pointer holds its own reference, so the set can be let go here.
    set->Release();
    EXPECT_EQ(keyed->GetSourceTicksPerSecond(), 4800.0) << "the default without AnimTicksPerSecond";
    // Only Arm has open options, while Root has none. One animation that isn't open is enough to
    // make the whole set loop; the next test has the opposite case.
    EXPECT_EQ(keyed->GetPlaybackType(), D3DXPLAY_LOOP) << "not every animation of the set is open";
    // The longest animation sets the period: Arm ends at tick 100, Root already at 50.
    EXPECT_DOUBLE_EQ(keyed->GetPeriod(), 100.0 / 4800.0);
    ASSERT_EQ(keyed->GetNumAnimations(), 2u);

    // Rotation keys as the file holds them.
    ASSERT_EQ(keyed->GetNumRotationKeys(0), 2u);
    D3DXKEY_QUATERNION rotation[2];
    keyed->GetRotationKeys(0, rotation);
    // The file stores a rotation as w, x, y, z but D3DXQUATERNION takes x, y, z, w, so 0.7071068,
    // 0, 0.7071068, 0 is expected as 0, 0.7071068, 0, 0.7071068.
    EXPECT_EQ(rotation[1].Value, D3DXQUATERNION(0, 0.7071068f, 0, 0.7071068f));
    EXPECT_EQ(keyed->GetNumTranslationKeys(0), 2u);
    EXPECT_EQ(keyed->GetNumScaleKeys(0), 0u);

    // Matrix keys decomposed into scale, rotation and translation.
    LPCSTR name = nullptr;
    keyed->GetAnimationNameByIndex(1, &name);
    EXPECT_STREQ(name, "Root");
    ASSERT_EQ(keyed->GetNumScaleKeys(1), 2u);
    ASSERT_EQ(keyed->GetNumTranslationKeys(1), 2u);
    ASSERT_EQ(keyed->GetNumRotationKeys(1), 2u);
    D3DXKEY_VECTOR3 scale[2], translation[2];
    keyed->GetScaleKeys(1, scale);
    keyed->GetTranslationKeys(1, translation);
    keyed->GetRotationKeys(1, rotation);
    // Key times stay in ticks, here 50, while the period and AdvanceTime are in seconds.
    EXPECT_EQ(scale[1].Time, 50.0f);
    EXPECT_NEAR(scale[1].Value.x, 2.0f, 1e-6f);
    EXPECT_NEAR(translation[1].Value.z, 4.0f, 1e-6f);
    EXPECT_NEAR(rotation[1].Value.w, 1.0f, 1e-6f);
    keyed->Release();

    // Played: half way through the quarter turn and the rise, the arm frame is where the keys say.
    ASSERT_EQ(controller->AdvanceTime(50.0 / 4800.0, nullptr), S_OK);
    const D3DXFRAME* arm = root->pFrameFirstChild->pFrameFirstChild;
    EXPECT_NEAR(arm->TransformationMatrix._42, 5.5f, 1e-5f);
    // The row-vector matrix of the stored quaternion's conjugate: 45 degrees about y.
    D3DXVECTOR3 x(1, 0, 0), turned;
    D3DXVec3TransformNormal(&turned, &x, reinterpret_cast<const D3DXMATRIX*>(&arm->TransformationMatrix));
    EXPECT_NEAR(turned.x, std::sqrt(0.5f), 1e-5f);
    // Either sense of the turn passes here. The pose test of xdump compares signed values and so
    // fixes the direction.
    EXPECT_NEAR(std::fabs(turned.z), std::sqrt(0.5f), 1e-5f);
    controller->Release();
    D3DXFrameDestroy(root, &allocator);
}

TEST_F(XLoadHierarchyTest, OneTopLevelFrameIsTheRootAndTicksComeFromTheFile)
{
    XFileWriter w(XWriteForm::Text);
    w.Begin("AnimTicksPerSecond").Dwords({30}).End();
    w.Begin("Frame", "Only").Begin("Frame", "Leaf").End().End();
    w.Begin("AnimationSet", "Open").Begin("Animation").Reference("Leaf");
    // One scale key at tick 60 with three values. At the file's 30 ticks a second this makes the
    // period 60 / 30 = 2 seconds.
    w.Begin("AnimationKey").Dwords({1, 1, 60, 3}).Floats({2, 2, 2}).End();
    w.Begin("AnimationOptions").Dwords({1, 1}).End().End().End();
    LoggingAllocator allocator;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(Load(WriteTemporary("ticks.x", w.Finish()), allocator, &root, &controller), S_OK);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name, "Only");
    // A single top-level frame is returned as the root itself, without the unnamed frame that the
    // sample gets above its two.
    EXPECT_EQ(root->pFrameSibling, nullptr);
    ID3DXAnimationSet* set = nullptr;
    ASSERT_EQ(controller->GetAnimationSet(0, &set), S_OK);
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);
    ID3DXKeyframedAnimationSet* keyed = nullptr;
    ASSERT_EQ(set->QueryInterface(IID_ID3DXKeyframedAnimationSet, reinterpret_cast<void**>(&keyed)), S_OK);
    // The set's only animation is open, so all of them are, and the set plays once instead of
    // looping.
    EXPECT_EQ(keyed->GetPlaybackType(), D3DXPLAY_ONCE);
    keyed->Release();
    set->Release();
    controller->Release();
    D3DXFrameDestroy(root, &allocator);

    // Without animation sets there is no controller.
    LoggingAllocator other;
    // controller still holds the pointer released above, so finding null afterwards shows that the
    // loader wrote it.
    ASSERT_EQ(Load(WriteTemporary("small.x", SmallXFile(XWriteForm::Binary)), other, &root, &controller),
              S_OK);
    EXPECT_EQ(controller, nullptr);
    D3DXFrameDestroy(root, &other);
}

TEST_F(XLoadHierarchyTest, VertexColoursBecomeTheDiffuseOfTheirVertices)
{
    // Colours for vertices 1 and 2 only; vertex 0 keeps opaque white. Channels are clamped.
    XFileWriter w(XWriteForm::Binary);
    w.Begin("Mesh", "Tinted").Dwords({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Dwords({1, 3, 0, 1, 2});
    // Two colours, each a vertex index followed by red, green, blue and alpha. Green 0.5 and blue
    // 2 on vertex 2 try the rounding and the clamp.
    w.Begin("MeshVertexColors").Dwords({2, 1}).Floats({1, 0, 0, 1}).Dwords({2}).Floats({0, 0.5f, 2, 0}).End();
    w.End();
    struct Capture : LoggingAllocator
    {
        DWORD fvf = 0;
        std::vector<DWORD> colours;
        HRESULT CreateMeshContainer(LPCSTR, const D3DXMESHDATA* data, const D3DXMATERIAL*,
                                    const D3DXEFFECTINSTANCE*, DWORD, const DWORD*, ID3DXSkinInfo*,
                                    D3DXMESHCONTAINER** out) override
        {
            ID3DXMesh* mesh = data->pMesh;
            fvf = mesh->GetFVF();
            BYTE* vertices = nullptr;
            mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&vertices));
            for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
            {
                DWORD colour;
                // The colour comes right after the three position floats, at byte 12. This offset
                // holds only for a vertex without a normal, which the FVF check below confirms.
                std::memcpy(&colour, vertices + v * mesh->GetNumBytesPerVertex() + 12, 4);
                colours.push_back(colour);
            }
            mesh->UnlockVertexBuffer();
            auto* container = new D3DXMESHCONTAINER{};
            // The inherited DestroyMeshContainer expects to find the container in this set, so an
            // override that makes one has to enter it.
            liveContainers.insert(container);
            *out = container;
            return S_OK;
        }
    } capture;
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(Load(WriteTemporary("tinted.x", w.Finish()), capture, &root, nullptr), S_OK);
    EXPECT_EQ(capture.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Colours are packed as alpha, red, green, blue. Vertex 2 has alpha 0, red 0, green 0.5 * 255
    // = 127.5 rounded up to 0x80, and blue 2 clamped to 0xFF, which gives 0x000080FF.
    EXPECT_EQ(capture.colours, (std::vector<DWORD>{0xFFFFFFFFu, 0xFFFF0000u, 0x000080FFu}));
    D3DXFrameDestroy(root, &capture);
}

TEST_F(XLoadHierarchyTest, RefusesBadArgumentsAndFiles)
{
    const std::string good = WriteTemporary("small.x", SmallXFile(XWriteForm::Text));
    LoggingAllocator allocator;
    D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(1);
    ID3DXAnimationController* controller = nullptr;
    // Each of these four calls has exactly one null among the arguments the loader requires, so
    // each check is tried by itself.
    EXPECT_EQ(D3DXLoadMeshHierarchyFromXA(nullptr, 0, device, &allocator, nullptr, &root, &controller),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadMeshHierarchyFromXA(good.c_str(), 0, nullptr, &allocator, nullptr, &root, &controller),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadMeshHierarchyFromXA(good.c_str(), 0, device, nullptr, nullptr, &root, &controller),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadMeshHierarchyFromXA(good.c_str(), 0, device, &allocator, nullptr, nullptr, &controller),
              D3DERR_INVALIDCALL);

    struct Case
    {
        const char* name;
        std::string path;
        HRESULT expected;
    };
    // The mesh is left open on purpose: the case that uses it adds the skin objects and then
    // closes the mesh and the frame.
    const std::string triangle = "Mesh m { 3; 0;0;0; 1;0;0; 0;1;0;; 1; 3;0,1,2;; ";
    // A file that is missing or doesn't parse gives D3DXERR_INVALIDDATA. One that parses but holds
    // no frame or mesh, or whose skin header announces 2 bones where 1 follows, gives E_FAIL.
    const Case cases[] = {
        {"missing file", testing::TempDir() + "there-is-no-such.x", D3DXERR_INVALIDDATA},
        {"malformed file", WriteTemporary("bad.x", "xof 0303txt 0032\nFrame f {"), D3DXERR_INVALIDDATA},
        {"nothing to load", WriteTemporary("empty.x", "xof 0303txt 0032\nHeader { 1; 0; 1; }"), E_FAIL},
        {"skin header counting other bones",
         WriteTemporary("bones.x", "xof 0303txt 0032\nFrame f { " + triangle +
                                       "XSkinMeshHeader { 1; 1; 2; } SkinWeights { \"f\"; 1; 0; 1; "
                                       "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } } }"),
         E_FAIL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoggingAllocator fresh;
        // Both outputs start as a non-null marker, so the null checks below prove that the loader
        // clears them when it fails.
        root = reinterpret_cast<D3DXFRAME*>(1);
        controller = reinterpret_cast<ID3DXAnimationController*>(1);
        EXPECT_EQ(Load(c.path, fresh, &root, &controller), c.expected);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(controller, nullptr);
        EXPECT_TRUE(fresh.liveFrames.empty());
        EXPECT_TRUE(fresh.liveContainers.empty());
    }
}

TEST_F(XLoadHierarchyTest, AFailedAllocatorCallDestroysEverythingMadeBefore)
{
    const std::string path = WriteTemporary("sample.x", SampleXFile(XWriteForm::Binary));
    // A first run without a failure finds out how many create calls the sample takes. The loop
    // then repeats the load once for each of them, from the very first frame to the last
    // container.
    LoggingAllocator counting;
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(Load(path, counting, &root, nullptr), S_OK);
    const int calls = counting.calls;
    D3DXFrameDestroy(root, &counting);
    ASSERT_EQ(calls, 6) << "four frames and two containers";
    for (int failAt = 0; failAt < calls; ++failAt)
    {
        SCOPED_TRACE(failAt);
        LoggingAllocator allocator;
        allocator.failAt = failAt;
        root = reinterpret_cast<D3DXFRAME*>(1);
        ID3DXAnimationController* controller = reinterpret_cast<ID3DXAnimationController*>(1);
        // The allocator's own error code has to reach the caller unchanged.
        EXPECT_EQ(Load(path, allocator, &root, &controller), E_OUTOFMEMORY);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(controller, nullptr);
        EXPECT_TRUE(allocator.liveFrames.empty());
        EXPECT_TRUE(allocator.liveContainers.empty());
    }
}

TEST_F(XLoadHierarchyTest, LargeMeshesGetWideIndices)
{
    // 70000 positions in one strip of triangles: more than 16-bit indices reach.
    const std::uint32_t count = 70000;
    std::vector<float> positions;
    // The list starts with the face count. A strip of n positions has n - 2 triangles, here 69998,
    // and each follows as its corner count 3 and three indices.
    std::vector<std::uint32_t> faces = {count - 2};
    for (std::uint32_t i = 0; i < count; ++i)
        positions.insert(positions.end(), {float(i), float(i % 2), 0});
    // The last triangle starts at 69997 and uses index 69999, beyond the 65535 that a 16-bit index
    // can hold.
    for (std::uint32_t i = 0; i + 2 < count; ++i)
        faces.insert(faces.end(), {3, i, i + 1, i + 2});
    XFileWriter w(XWriteForm::Binary);
    w.Begin("Mesh", "Strip").Dwords({count}).Floats(positions).Dwords(faces).End();
    D3DXFRAME* root = nullptr;
    struct Capture : LoggingAllocator
    {
        DWORD options = 0;
        HRESULT CreateMeshContainer(LPCSTR, const D3DXMESHDATA* data, const D3DXMATERIAL*,
                                    const D3DXEFFECTINSTANCE*, DWORD, const DWORD*, ID3DXSkinInfo*,
                                    D3DXMESHCONTAINER** out) override
        {
            options = data->pMesh->GetOptions();
            auto* container = new D3DXMESHCONTAINER{};
            liveContainers.insert(container);
            *out = container;
            return S_OK;
        }
    } capture;
    ASSERT_EQ(Load(WriteTemporary("strip.x", w.Finish()), capture, &root, nullptr, D3DXMESH_MANAGED), S_OK);
    // The caller asked for D3DXMESH_MANAGED alone. The loader adds the 32-bit flag because of the
    // mesh's size and keeps the option it was given.
    EXPECT_EQ(capture.options, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    D3DXFrameDestroy(root, &capture);
}

// The real files of the assimp test models go through the whole loader: every one either loads
// with a mesh container for each of its meshes and a controller when it animates, or is refused
// with a code and leaves nothing behind.
TEST_F(XLoadHierarchyTest, TheTestModelsLoadOrAreRefusedWithACode)
{
    const std::filesystem::path folder = "/usr/share/assimp/models/X";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    // Counted so that the test can't pass by having every file refused.
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        LoggingAllocator allocator;
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        const HRESULT result = Load(path, allocator, &root, &controller);
        if (FAILED(result))
        {
            EXPECT_EQ(root, nullptr);
            EXPECT_TRUE(allocator.liveFrames.empty());
            continue;
        }
        ++loaded;
        EXPECT_FALSE(allocator.liveContainers.empty()) << "every test model has a mesh";
        // Models without animation sets leave the controller null.
        if (controller)
            controller->Release();
        EXPECT_EQ(D3DXFrameDestroy(root, &allocator), S_OK);
    }
    // This equals the number of S_OK entries in XAssimpOracleTest.cpp. The loop takes whatever the
    // folder holds, so a different set of installed models changes the count.
    EXPECT_EQ(loaded, 10) << "all but the one whose compressed block is short";
}

} // namespace
