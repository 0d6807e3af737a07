// What the renderer asks of GL from one draw to the next: no shader builds once a frame's states
// have been seen, one GL draw per draw, GL state touched only where a Direct3D value changed, and
// no heap allocation on the way.

#include "RenderFixture.h"
#include "support/AllocationCounter.h"

#include "platform/gl/render/GLFunctions.h"
#include "platform/gl/render/UniformBlocks.h"

#include <algorithm>
#include <functional>

namespace
{
struct SceneVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

class StateCacheTest : public RenderFixture
{
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        renderer.UseFunctions(&GLFunctions::Counting());
        state.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
        state.renderStates[D3DRS_LIGHTING] = TRUE;
        state.lights[0].Type = D3DLIGHT_DIRECTIONAL;
        state.lights[0].Diffuse = {1, 1, 1, 1};
        state.lights[0].Direction = {0, 0, 1};
        state.lightEnabled[0] = true;
        for (int i = 0; i < 3; ++i)
            MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8);
        const std::vector<SceneVertex> quad = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                                               {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                               {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                                               {1, -1, 0.5f, 0, 0, -1, 1, 1}};
        const std::vector<WORD> indices = {0, 1, 2, 2, 1, 3};
        call.primitiveType = D3DPT_TRIANGLELIST;
        call.vertexBuffer = context.MakeBuffer(quad.data(), quad.size() * sizeof(SceneVertex));
        call.stride = sizeof(SceneVertex);
        call.indexBuffer = context.MakeBuffer(indices.data(), indices.size() * sizeof(WORD));
        call.indexSize = 2;
        call.primitiveCount = 2;
    }

    void TearDown() override
    {
        renderer.UseFunctions(nullptr);
        RenderFixture::TearDown();
    }

    // One draw per subset, each with its own world matrix, material and texture, as a scene does.
    void DrawFrame(int subsets)
    {
        for (int i = 0; i < subsets; ++i)
        {
            D3DXMatrixTranslation(static_cast<D3DXMATRIX*>(&state.world[0]), 0.001f * float(i), 0, 0);
            ++state.transformSerial;
            state.material.Diffuse = {0.1f * float(i % 5), 0.5f, 0.5f, 1};
            ++state.lightingSerial;
            state.textures[0] = textures[std::size_t(i) % textures.size()];
            ASSERT_EQ(renderer.Draw(state, call), S_OK);
        }
    }

    static GLCallCounts& Counts() { return GLFunctions::Counts(); }

    // The uniform upload renderers take while it lives.
    class UploadChoice
    {
    public:
        explicit UploadChoice(bool ring, UINT ringBytes = UniformUpload::kDefaultRingBytes)
            : before(FixedFunctionRenderer::GetUniformUpload())
        {
            FixedFunctionRenderer::SetUniformUpload({ring, ringBytes});
        }
        ~UploadChoice() { FixedFunctionRenderer::SetUniformUpload(before); }
        UploadChoice(const UploadChoice&) = delete;
        UploadChoice& operator=(const UploadChoice&) = delete;

    private:
        UniformUpload before;
    };

    GLDrawCall call = {};
};
} // namespace

TEST_F(StateCacheTest, SteadyFramesBuildNoProgramAndRepeatTheirCalls)
{
    DrawFrame(12);
    const UINT programs = renderer.Stats().programsBuilt;
    EXPECT_GE(programs, 1u);
    Counts().Reset();
    DrawFrame(12);
    const GLCallCounts second = Counts();
    Counts().Reset();
    DrawFrame(12);
    const GLCallCounts third = Counts();

    EXPECT_EQ(renderer.Stats().programsBuilt, programs);
    EXPECT_EQ(second.calls[kGLCompileShader], 0u);
    EXPECT_EQ(second.calls[kGLLinkProgram], 0u);
    EXPECT_EQ(second.calls[kGLDrawElementsBaseVertex], 12u);
    for (unsigned i = 0; i < kGLFunctionCount; ++i)
        EXPECT_EQ(second.calls[i], third.calls[i]) << GLCallCounts::Name(i);
    EXPECT_EQ(second.calls[kGLUseProgram], 0u);
}

TEST_F(StateCacheTest, DrawingAgainWithNothingChangedIsOneGLCall)
{
    ASSERT_EQ(renderer.Draw(state, call), S_OK);
    Counts().Reset();
    ASSERT_EQ(renderer.Draw(state, call), S_OK);
    EXPECT_EQ(Counts().Total(), 1u);
    EXPECT_EQ(Counts().calls[kGLDrawElementsBaseVertex], 1u);
}

TEST_F(StateCacheTest, EachChangeTouchesOnlyItsOwnGLState)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::vector<GLFunctionIndex> needed;
        unsigned long long budget; // most GL calls in all, the draw included
    };
    const Case cases[] = {
        {"world translation",
         [this]
         {
             state.world[0]._41 = 0.25f;
             ++state.transformSerial;
         },
         {kGLBufferSubData},
         // The frame block's world row, bound and written; the normal matrix ignores translations.
         3},
        {"world rotation",
         [this]
         {
             D3DXMatrixRotationZ(static_cast<D3DXMATRIX*>(&state.world[0]), 0.3f);
             ++state.transformSerial;
         },
         {kGLBufferSubData},
         // The world and normal matrices side by side: one binding, one write.
         3},
        {"material",
         [this]
         {
             state.material.Diffuse.r = 0.25f;
             ++state.lightingSerial;
         },
         {kGLBufferSubData},
         3},
        {"texture", [this] { state.textures[0] = textures[1]; }, {kGLBindTexture}, 2},
        {"depth function", [this] { state.renderStates[D3DRS_ZFUNC] = D3DCMP_ALWAYS; }, {kGLDepthFunc}, 2},
        {"fill mode",
         [this] { state.renderStates[D3DRS_FILLMODE] = D3DFILL_WIREFRAME; },
         {kGLPolygonMode},
         2},
        {"sampler seen before",
         [this] { state.samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_CLAMP; },
         {kGLBindSampler},
         2},
        // Setting a value to what it already is changes nothing at all.
        {"same world matrix again", [this] { ++state.transformSerial; }, {}, 1},
        {"same material again", [this] { ++state.lightingSerial; }, {}, 1},
    };
    // Both ways of uploading uniforms: written in place, and into the ring, where a changed block
    // is mapped, written, unmapped and its new range bound (one call more) and nothing is written
    // in place.
    const DeviceState initial = state;
    for (const bool ring : {false, true})
    {
        SCOPED_TRACE(ring ? "ring" : "in place");
        state = initial;
        const UploadChoice upload(ring);
        // The clamping sampler exists from an earlier draw.
        state.samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_CLAMP;
        ASSERT_EQ(renderer.Draw(state, call), S_OK);
        state.samplerStates[0][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            state.textures[0] = textures[0];
            ASSERT_EQ(renderer.Draw(state, call), S_OK);
            c.change();
            Counts().Reset();
            ASSERT_EQ(renderer.Draw(state, call), S_OK);
            const GLCallCounts counts = Counts();
            const bool writes =
                std::find(c.needed.begin(), c.needed.end(), kGLBufferSubData) != c.needed.end();
            for (GLFunctionIndex index : c.needed)
            {
                const GLFunctionIndex expected =
                    ring && index == kGLBufferSubData ? kGLMapBufferRange : index;
                EXPECT_GE(counts.calls[expected], 1u) << GLCallCounts::Name(expected);
            }
            EXPECT_LE(counts.Total(), c.budget + (ring && writes ? 1u : 0u));
            for (GLFunctionIndex untouched : {kGLUseProgram, kGLBindVertexArray, kGLVertexAttribPointer,
                                              kGLViewport, kGLEnable, kGLDisable, kGLCullFace})
                EXPECT_EQ(counts.calls[untouched], 0u) << GLCallCounts::Name(untouched);
            if (ring)
            {
                EXPECT_EQ(counts.calls[kGLBufferSubData], 0u);
            }
        }
    }
}

// Frames through the ring write no buffer in place and map each change once; a ring so small that
// frames go round it gives its storage up at every lap, so that queued draws keep theirs.
TEST_F(StateCacheTest, TheRingWritesEachChangeOnceAndOrphansItsStorageEachLap)
{
    const struct
    {
        UINT bytes;
        int draws;
        bool laps;
    } rings[] = {{UniformUpload::kDefaultRingBytes, 12, false}, {64 * 1024, 200, true}};
    for (const auto& size : rings)
    {
        SCOPED_TRACE(size.bytes);
        const UploadChoice upload(true, size.bytes);
        DrawFrame(size.draws);
        Counts().Reset();
        const UINT64 bytesBefore = renderer.Stats().uniformBytes;
        DrawFrame(size.draws);
        const GLCallCounts counts = Counts();
        EXPECT_EQ(counts.calls[kGLBufferSubData], 0u);
        const UINT64 laps = counts.calls[kGLBufferData];
        // Every draw changes the world matrix and the material: one mapping each, and one more
        // where a lap begins, since the blocks kept from the lap before are then written again.
        EXPECT_GE(counts.calls[kGLMapBufferRange], UINT64(size.draws));
        EXPECT_LE(counts.calls[kGLMapBufferRange], UINT64(size.draws) + laps);
        EXPECT_EQ(counts.calls[kGLUnmapBuffer], counts.calls[kGLMapBufferRange]);
        // The frame block and the lighting block, nothing more.
        const UINT64 written = renderer.Stats().uniformBytes - bytesBefore;
        EXPECT_LE(written,
                  counts.calls[kGLMapBufferRange] * (sizeof(FrameBlock) + sizeof(LightingBlock) + 512));
        if (size.laps)
        {
            EXPECT_GE(laps, written / size.bytes);
            EXPECT_LE(laps, written / size.bytes + 1);
        }
        else
        {
            EXPECT_EQ(laps, 0u);
        }
    }
}

TEST_F(StateCacheTest, SteadyDrawsAllocateNothing)
{
    DrawFrame(6);
    glFinish();
    // Only the renderer's own work is counted: the calls stop at the counting table.
    renderer.UseFunctions(&GLFunctions::CountingOnly());
    AllocationCounter allocations;
    DrawFrame(6);
    EXPECT_EQ(allocations.CountWithCLibraries(), 0u);
}

TEST_F(StateCacheTest, ProgramsAreSharedByDrawsOfTheSameShaderStates)
{
    // Materials, matrices, textures and lights are uniforms and bindings: a frame of them needs
    // one program. Turning lighting off needs a second, and back on reuses the first.
    DrawFrame(8);
    EXPECT_EQ(renderer.Stats().programsBuilt, 1u);
    state.renderStates[D3DRS_LIGHTING] = FALSE;
    ASSERT_EQ(renderer.Draw(state, call), S_OK);
    EXPECT_EQ(renderer.Stats().programsBuilt, 2u);
    state.renderStates[D3DRS_LIGHTING] = TRUE;
    Counts().Reset();
    ASSERT_EQ(renderer.Draw(state, call), S_OK);
    EXPECT_EQ(renderer.Stats().programsBuilt, 2u);
    EXPECT_EQ(Counts().calls[kGLUseProgram], 1u);
    EXPECT_EQ(Counts().calls[kGLCompileShader], 0u);
}
