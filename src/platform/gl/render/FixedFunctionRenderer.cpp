/*
 * Draws Direct3D 9 fixed-function calls through OpenGL. A draw picks a program from the device
 * state, brings matrices and lighting up to date, sets raster state, texture and vertex input, and
 * then issues one GL draw. Two kinds of memory keep the GL traffic low: mirrors of the uniform
 * data, compared before anything is uploaded, and a shadow of the GL state, compared before it is
 * set. Uniforms travel either into fixed buffers or through a ring buffer, a choice that can
 * change between draws. Initialize must succeed before drawing, and foreign changes to GL state
 * must be announced through InvalidateState.
 */
#include "platform/gl/render/FixedFunctionRenderer.h"

#include "platform/d3d9/D3D9SameBits.h"
#include "platform/d3d9/DeviceBase.h"
#include "platform/gl/render/FixedFunctionProgram.h"
#include "platform/gl/render/GLExtensions.h"
#include "platform/gl/render/GLFunctions.h"
#include "platform/gl/render/GLTexture.h"
#include "platform/gl/render/IndexBounds.h"
#include "platform/gl/render/SamplerCache.h"
#include "platform/gl/render/UniformBlocks.h"
#include "platform/gl/render/UniformRing.h"
#include "platform/gl/render/VertexLayout.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// All bits set is also what GLStateShadow::Forget leaves in its integer fields. Zero would not do
// as a marker, since GL_POINTS, GL_ZERO and the name of no object are 0.
constexpr GLuint kUnknown = 0xFFFFFFFFu;

// The upload renderers take at their next draw, and a count of changes so they notice one.
UniformUpload chosenUpload;
// Starts at 1, ahead of the 0 in a new renderer's uploadSeen.
UINT64 uploadChoice = 1;

// Vertices `primitiveCount` primitives of `type` take; no primitives take none, whatever the type.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    return primitiveCount == 0 ? 0 : UINT(VertexCountForPrimitives(type, primitiveCount));
}

// Returns kUnknown for a type outside the enumeration; the draw methods check for it before they
// touch GL.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return kUnknown;
    }
}

GLenum CompareFunction(DWORD function)
{
    switch (function)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    case D3DCMP_ALWAYS:
        return GL_ALWAYS;
    // Covers D3DCMP_LESSEQUAL as well as values outside the enumeration.
    default:
        return GL_LEQUAL;
    }
}

GLenum BlendFactor(DWORD blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7: // D3DBLEND_DESTALPHA
        return GL_DST_ALPHA;
    case 8: // D3DBLEND_INVDESTALPHA
        return GL_ONE_MINUS_DST_ALPHA;
    case 9: // D3DBLEND_DESTCOLOR
        return GL_DST_COLOR;
    case 10: // D3DBLEND_INVDESTCOLOR
        return GL_ONE_MINUS_DST_COLOR;
    // Covers D3DBLEND_ONE and the factors not listed above.
    default:
        return GL_ONE;
    }
}

GLenum PolygonMode(DWORD fill)
{
    if (fill == D3DFILL_POINT)
        return GL_POINT;
    if (fill == D3DFILL_WIREFRAME)
        return GL_LINE;
    return GL_FILL;
}

// With a buffer bound, GL reads the pointer parameter of attribute and index calls as a byte
// offset into that buffer.
const void* ByteOffset(std::uintptr_t offset)
{
    return reinterpret_cast<const void*>(offset);
}

// What the renderer last set in GL; kUnknown where it does not know.
struct GLStateShadow
{
    GLuint program;
    GLuint vertexArray;
    GLuint elementBuffer;
    GLuint uniformBuffer;
    // A serial rather than the GL name, because GL may give the name of a deleted texture to a new
    // one and the two would then look alike.
    UINT64 textureSerial; // GLTexture::Serial of the texture bound, 0 for none
    GLuint sampler;
    GLuint activeTexture;
    GLint viewport[4];
    float depthRange[2];
    // Switches are GLuint, not bool, so that they can hold kUnknown besides 0 and 1.
    GLuint depthTest;
    GLuint depthMask;
    GLuint depthFunction;
    GLuint cullEnable;
    GLuint cullFace;
    GLuint polygonMode;
    GLuint dither;
    GLuint blend;
    GLuint blendSource;
    GLuint blendDestination;
    GLuint colorMask;
    float pointSize;
    // 1 once SetFixedStates has run; any other value makes it run again.
    GLuint fixedStates; // clip control, front face, provoking vertex, scissor test
    // What each uniform block binding (palette, frame, lighting) holds.
    GLuint blockBuffer[3];
    // Indexed by UniformBinding, like blockBuffer.
    GLintptr blockOffset[3];

    // Vertex input: the buffer, offset, stride and format the attribute pointers were set for.
    GLuint inputBuffer;
    UINT inputOffset;
    UINT inputStride;
    // Stands for the element offsets and formats, which follow from the vertex format.
    DWORD inputFVF;
    DWORD inputTexCoordSet;
    // One bit per attribute location, or kUnknown when each array has to be switched explicitly.
    UINT enabledAttributes;

    // Makes the next draw set its state again, as no remembered value matches a real one. It
    // issues no GL call itself. The floats get -1, which lies outside the point sizes
    // SetRasterStates lets through and outside Direct3D's depth range of 0 to 1. The memset
    // requires the structure to stay plain data.
    void Forget()
    {
        std::memset(this, 0xFF, sizeof(*this));
        pointSize = -1.0f;
        depthRange[0] = depthRange[1] = -1.0f;
    }
};
} // namespace

// Holds the renderer's GL objects, the mirrors of its uniform data and the shadow of the GL state.
// The mirrors describe buffer contents and the shadow describes bindings and switches, so the
// shadow can be forgotten without uploading the uniforms again.
struct FixedFunctionRenderer::Impl
{
    const GLFunctions* chosen = nullptr; // set by UseFunctions
    // Chosen again by SelectFunctions as a public draw method starts, so that a draw uses one
    // table from beginning to end.
    const GLFunctions* gl = &GLFunctions::System();
    GLRendererStats stats = {};
    bool initialized = false;

    GLuint vertexArray = 0;
    GLuint paletteBuffer = 0;
    // The frame and lighting blocks share one buffer, so that the writes between subsets need no
    // change of buffer binding; the lighting block starts at an offset GL accepts for a range.
    GLuint stateBuffer = 0;
    // Where the lighting block begins in stateBuffer; computed in Initialize from GL's alignment.
    GLintptr lightingOffset = 0;
    std::size_t uniformAlignment = 256;
    GLuint streamVertices = 0;
    GLuint streamIndices = 0;
    UniformRing ring;
    UniformUpload upload;
    // The value of uploadChoice this renderer last acted on.
    UINT64 uploadSeen = 0;
    ProgramCache programs;
    SamplerCache samplers;
    GLStateShadow shadow = {};

    // What the uniform buffers hold.
    D3DMATRIX palette[DeviceState::kWorldMatrixCount] = {};
    // This and the serials below start at all ones so that the first comparison with the device
    // state's serials fails and the data is looked at.
    UINT64 paletteSerial = ~0ull;
    // How many leading entries of `palette` have been filled. Only those are worth comparing;
    // later ones are taken from the device state unseen.
    UINT paletteCount = 0;
    FrameBlock frame = {};
    UINT64 frameSerial = ~0ull;
    LightingBlock lighting = {};
    UINT64 lightingSerial = ~0ull;
    // Kept apart from lightingSerial because lighting depends on the transforms only through the
    // view matrix.
    UINT64 lightingTransformSerial = ~0ull;
    DWORD lightingFVF = ~0u;
    DWORD lightingStates[6] = {};
    D3DMATRIX lightingView = {};
    // New contents are assembled here and compared with `lighting`, so that equal bytes cost no
    // upload.
    LightingBlock scratch = {};
    // The lights the buffer was filled from.
    bool lightsKnown = false;
    LightSelection lightSelection = {};
    D3DLIGHT9 lightSources[LightingBlock::kMaxLights] = {};
    D3DMATRIX lightsView = {};

    // The vertex format `layout` was decoded from; all ones before the first.
    DWORD layoutFVF = ~0u;
    VertexLayout layout = {};

    // Where each block's current contents lie in the ring, in which lap, and whether the mirror
    // above holds bytes the ring does not have yet.
    struct RingBlock
    {
        GLintptr offset = 0;
        // Once the ring starts a new lap, what was written in an earlier one counts as lost, even
        // if the data has not changed.
        UINT64 lap = 0;
        UINT entries = 0; // palette entries written
        bool stale = true;
    };
    RingBlock ringPalette, ringFrame, ringLighting;
    // The frame block in the ring is older than the mirror only in its world and normal matrices,
    // which blended draws do not read: each of their draws brings a new world matrix, and writing
    // the block again for it would double what a skinned model's draw writes.
    bool ringFrameWorldStale = false;

    // The table in force for this draw: the chosen one, else the process's active one.
    void SelectFunctions() { gl = chosen ? chosen : &GLFunctions::Active(); }

    // Runs a GL function and counts it. Helpers such as the program and sampler caches make their
    // calls themselves and are handed stats.glCalls to add to.
    template <class Function, class... Args> auto Call(Function function, Args... args)
    {
        ++stats.glCalls;
        return function(args...);
    }

    bool Initialize();
    void Shutdown();
    HRESULT Draw(const DeviceState& state, const GLDrawCall& call);

    const VertexLayout& LayoutFor(DWORD fvf);
    GLTexture* StageTexture(const DeviceState& state);
    void UseProgram(GLuint program);
    void BindUniformBuffer(GLuint buffer);
    void UploadPalette(const DeviceState& state, UINT needed);
    void UploadFrame(const DeviceState& state);
    void UploadLighting(const DeviceState& state, const VertexLayout& vertexLayout);
    bool LightsChanged(const DeviceState& state, const LightSelection& selection) const;
    void SetFixedStates();
    void SetEnable(GLenum capability, bool enable, GLuint& shadowValue);
    void SetViewport(const D3DVIEWPORT9& viewport);
    void SetRasterStates(const DeviceState& state);
    void SetTexture(const DeviceState& state, GLTexture* texture);
    void SetVertexInput(const DeviceState& state, const GLDrawCall& call, const VertexLayout& vertexLayout);
    void SetAttribute(UINT location, bool enabled, GLint size, GLenum type, GLboolean normalized,
                      const GLDrawCall& call, UINT elementOffset, UINT& enabledMask);
    void BindElementBuffer(GLuint buffer);
    void BindBlock(GLuint binding, GLuint buffer, GLintptr offset, GLsizeiptr size);
    void FollowUploadChoice();
    void MarkRingStale();
    void WriteToRing(ProgramKey key, UINT paletteEntries);
};

// Creates the buffers and the vertex array; the GL context must be current. A second call after
// success changes nothing. It fails without creating anything when GL is older than 3.0 or lacks
// clip control, and releases what it made when GL reports an error later on.
bool FixedFunctionRenderer::Impl::Initialize()
{
    if (initialized)
        return true;
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    // Contexts before 3.0 do not know GL_MAJOR_VERSION and raise an error instead. An error left
    // pending by earlier code ends the attempt here too.
    if (major < 3 || glGetError() != GL_NO_ERROR || !HasClipControl())
        return false;
    glGenVertexArrays(1, &vertexArray);
    GLuint buffers[4] = {};
    glGenBuffers(4, buffers);
    paletteBuffer = buffers[0];
    stateBuffer = buffers[1];
    streamVertices = buffers[2];
    streamIndices = buffers[3];
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // Falls back to 256 if GL reports nothing usable, since the divisions below need a positive
    // alignment.
    alignment = alignment > 0 ? alignment : 256;
    // Rounds the frame block's size up to the next multiple of the alignment. A block of 272 bytes
    // with an alignment of 256 gives (272 + 255) / 256 * 256 = 512.
    lightingOffset = GLintptr((sizeof(FrameBlock) + std::size_t(alignment) - 1) / std::size_t(alignment) *
                              std::size_t(alignment));
    // The buffers start as copies of their mirrors, which later uploads compare against.
    glBindBuffer(GL_UNIFORM_BUFFER, paletteBuffer);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(palette), palette, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, stateBuffer);
    // Only reserves the storage; the two writes that follow fill the blocks on either side of the
    // alignment gap.
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(lightingOffset + GLintptr(sizeof(lighting))), nullptr,
                 GL_DYNAMIC_DRAW);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(frame), &frame);
    glBufferSubData(GL_UNIFORM_BUFFER, lightingOffset, sizeof(lighting), &lighting);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    uniformAlignment = std::size_t(alignment);
    upload = chosenUpload;
    // Taken together with the choice itself, so that the first draw does not apply it a second
    // time.
    uploadSeen = uploadChoice;
    if (upload.ring)
        ring.Create(GLFunctions::System(), upload.ringBytes, uniformAlignment);
    MarkRingStale();
    initialized = glGetError() == GL_NO_ERROR;
    // Needed when the renderer is initialised again after Shutdown: serials, lights and layout
    // from the earlier run must not pass for current.
    paletteSerial = frameSerial = lightingSerial = ~0ull;
    paletteCount = 0;
    lightsKnown = false;
    layoutFVF = ~0u;
    shadow.Forget();
    if (!initialized)
        Shutdown();
    return initialized;
}

// Releases the GL objects, with their context current. It returns at once if nothing was created
// or it has already run, and Initialize may follow it.
void FixedFunctionRenderer::Impl::Shutdown()
{
    if (vertexArray == 0 && paletteBuffer == 0)
        return;
    programs.Clear(GLFunctions::System());
    samplers.Clear(GLFunctions::System());
    ring.Release(GLFunctions::System());
    const GLuint buffers[4] = {paletteBuffer, stateBuffer, streamVertices, streamIndices};
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &vertexArray);
    vertexArray = paletteBuffer = stateBuffer = streamVertices = streamIndices = 0;
    initialized = false;
    // GL may hand the deleted names out again, and a shadow that still held them would skip a
    // binding that is needed.
    shadow.Forget();
}

// Decodes the format only when it differs from the previous draw's. The reference points at the
// one cached layout, so a call with another format overwrites what an earlier caller still holds.
const VertexLayout& FixedFunctionRenderer::Impl::LayoutFor(DWORD fvf)
{
    if (fvf != layoutFVF)
    {
        layout = VertexLayout::FromFVF(fvf);
        layoutFVF = fvf;
    }
    return layout;
}

GLTexture* FixedFunctionRenderer::Impl::StageTexture(const DeviceState& state)
{
    // A disabled colour operation switches the whole stage off. The key then comes out untextured
    // and SetTexture unbinds, both from this one null result.
    if (state.textureStageStates[0][D3DTSS_COLOROP] == D3DTOP_DISABLE)
        return nullptr;
    return GLTexture::FromBase(state.textures[0]);
}

void FixedFunctionRenderer::Impl::UseProgram(GLuint program)
{
    if (shadow.program == program)
        return;
    Call(gl->UseProgram, program);
    shadow.program = program;
    // Counts switches that reached GL, not requests.
    ++stats.programSwitches;
}

// Sets the general GL_UNIFORM_BUFFER point that BufferSubData writes through. The indexed points
// the shaders read from are set by BindBlock.
void FixedFunctionRenderer::Impl::BindUniformBuffer(GLuint buffer)
{
    if (shadow.uniformBuffer == buffer)
        return;
    Call(gl->BindBuffer, GL_UNIFORM_BUFFER, buffer);
    shadow.uniformBuffer = buffer;
}

// Uploads the palette entries a blended draw reads that differ from what the buffer holds, as one
// range. Unblended draws take their world matrix from the frame block instead.
void FixedFunctionRenderer::Impl::UploadPalette(const DeviceState& state, UINT needed)
{
    if (paletteSerial == state.transformSerial && needed <= paletteCount)
        return;
    // An empty range: `first` stays at `needed` when no entry differs.
    UINT first = needed;
    UINT last = 0;
    for (UINT i = 0; i < needed; ++i)
    {
        if (i < paletteCount && SameBits(palette[i], state.world[i]))
            continue;
        palette[i] = state.world[i];
        // The range spans from the first change to the last. If entries 2 and 5 differ, entries 2
        // to 5 are sent, 4 * 64 = 256 bytes; 3 and 4 go along unchanged, which costs less than a
        // second call.
        first = i < first ? i : first;
        last = i;
    }
    // With the ring in use only the mirror is updated; WriteToRing copies it later together with
    // the other blocks.
    if (first < needed && upload.ring)
        ringPalette.stale = true;
    else if (first < needed)
    {
        BindUniformBuffer(paletteBuffer);
        Call(gl->BufferSubData, GL_UNIFORM_BUFFER, GLintptr(first * sizeof(D3DMATRIX)),
             GLsizeiptr((last - first + 1) * sizeof(D3DMATRIX)), &palette[first]);
        stats.uniformBytes += (last - first + 1) * sizeof(D3DMATRIX);
    }
    paletteSerial = state.transformSerial;
    paletteCount = needed > paletteCount ? needed : paletteCount;
}

// Writes only the span of 16-byte rows that changed: after a new world matrix that is the world
// and normal matrices at the end of the block.
void FixedFunctionRenderer::Impl::UploadFrame(const DeviceState& state)
{
    // Nothing in this block depends on anything but the transforms, so an unchanged serial settles
    // it without filling the block.
    if (frameSerial == state.transformSerial)
        return;
    frameSerial = state.transformSerial;
    FrameBlock block;
    FillFrameBlock(state, &block);
    constexpr std::size_t kRow = 16;
    // Rows have to cover the block exactly, or the last comparison would run past its end.
    static_assert(sizeof(FrameBlock) % kRow == 0);
    const BYTE* now = reinterpret_cast<const BYTE*>(&block);
    BYTE* held = reinterpret_cast<BYTE*>(&frame);
    // Begins as an empty span. If the rows at offsets 144 and 208 differ, it ends as 144 to 224,
    // and 80 bytes are written.
    std::size_t begin = sizeof(FrameBlock), end = 0;
    for (std::size_t offset = 0; offset < sizeof(FrameBlock); offset += kRow)
    {
        if (std::memcmp(now + offset, held + offset, kRow) == 0)
            continue;
        begin = offset < begin ? offset : begin;
        end = offset + kRow;
    }
    if (begin >= end)
        return;
    std::memcpy(held + begin, now + begin, end - begin);
    // This relies on the world and normal matrices being the last members of the block: a change
    // that begins there cannot have touched view, projection or pixel offset, which blended draws
    // do read.
    if (begin >= offsetof(FrameBlock, world))
        ringFrameWorldStale = true;
    else
        ringFrame.stale = true;
    if (upload.ring)
        return;
    BindUniformBuffer(stateBuffer);
    Call(gl->BufferSubData, GL_UNIFORM_BUFFER, GLintptr(begin), GLsizeiptr(end - begin), held + begin);
    stats.uniformBytes += end - begin;
}

// True when the lights `selection` picks, or the view that moves them into camera space, differ
// from what the lighting buffer holds.
bool FixedFunctionRenderer::Impl::LightsChanged(const DeviceState& state,
                                                const LightSelection& selection) const
{
    // The count is compared first, as it bounds how many indices are meaningful.
    if (!lightsKnown || selection.count != lightSelection.count ||
        std::memcmp(selection.indices, lightSelection.indices, sizeof(UINT) * selection.count) != 0 ||
        !SameBits(lightsView, state.view))
        return true;
    // A light can be edited in place and keep its index, so the values are compared too.
    for (UINT i = 0; i < selection.count; ++i)
        if (!SameBits(lightSources[i], state.lights[selection.indices[i]]))
            return true;
    return false;
}

// The material part and the lights part of the block are refilled and written separately, so a
// change of material (the common case between subsets) neither recomputes nor rewrites the lights.
void FixedFunctionRenderer::Impl::UploadLighting(const DeviceState& state, const VertexLayout& vertexLayout)
{
    const DWORD* rs = state.renderStates;
    // The render states that go into the block. They are compared by value, in addition to the
    // lighting serial.
    const DWORD inputs[6] = {rs[D3DRS_AMBIENT],
                             rs[D3DRS_COLORVERTEX],
                             rs[D3DRS_DIFFUSEMATERIALSOURCE],
                             rs[D3DRS_AMBIENTMATERIALSOURCE],
                             rs[D3DRS_SPECULARMATERIALSOURCE],
                             rs[D3DRS_EMISSIVEMATERIALSOURCE]};
    // Of the vertex format only the two colour elements matter here, so switching between formats
    // that differ in weights or texture coordinates does not refill the block.
    const DWORD colorElements = state.fvf & (D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    // The transform serial also moves when only a world matrix changes. The view matrix is then
    // compared itself, so that moving an object leaves the lighting alone.
    if (lightingSerial == state.lightingSerial && lightingFVF == colorElements &&
        std::memcmp(inputs, lightingStates, sizeof(inputs)) == 0 &&
        (lightingTransformSerial == state.transformSerial || SameBits(lightingView, state.view)))
    {
        // Remembering the new serial spares the next draw the matrix comparison.
        lightingTransformSerial = state.transformSerial;
        return;
    }
    lightingSerial = state.lightingSerial;
    lightingTransformSerial = state.transformSerial;
    lightingFVF = colorElements;
    lightingView = state.view;
    std::memcpy(lightingStates, inputs, sizeof(inputs));

    // `lights` is the last member, so this offset splits the block in two: the material part
    // before it, the lights from it to the end.
    constexpr std::size_t kLightsOffset = offsetof(LightingBlock, lights);
    const LightSelection selection = LightSelection::FromState(state);
    bool lightsDiffer = false;
    if (LightsChanged(state, selection))
    {
        lightSelection = selection;
        lightsView = state.view;
        for (UINT i = 0; i < selection.count; ++i)
            lightSources[i] = state.lights[selection.indices[i]];
        lightsKnown = true;
        // Fills only the scratch copy. Different inputs can still produce the same bytes, and then
        // nothing is sent.
        FillLightsPart(state, selection, &scratch);
        // The bytes about to be uploaded decide whether the buffer is rewritten.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        lightsDiffer = std::memcmp(scratch.lights, lighting.lights, sizeof(lighting.lights)) != 0;
        if (lightsDiffer)
            std::memcpy(lighting.lights, scratch.lights, sizeof(lighting.lights));
    }
    // The number of lights is passed along because it belongs to this part: the shader reads it
    // from `parameters`, ahead of the light array. Adding or removing a light therefore usually
    // changes both parts.
    FillMaterialPart(state, vertexLayout, selection.count, &scratch);
    const bool materialDiffers = std::memcmp(&scratch, &lighting, kLightsOffset) != 0;
    if (materialDiffers)
        std::memcpy(&lighting, &scratch, kLightsOffset);
    if (!materialDiffers && !lightsDiffer)
        return;
    ringLighting.stale = true;
    if (upload.ring)
        return;
    // A material change alone writes from 0 to kLightsOffset, a light change alone from
    // kLightsOffset to the end, and both together the whole block in one call.
    const std::size_t begin = materialDiffers ? 0 : kLightsOffset;
    const std::size_t end = lightsDiffer ? sizeof(LightingBlock) : kLightsOffset;
    BindUniformBuffer(stateBuffer);
    Call(gl->BufferSubData, GL_UNIFORM_BUFFER, lightingOffset + GLintptr(begin), GLsizeiptr(end - begin),
         reinterpret_cast<const BYTE*>(&lighting) + begin);
    stats.uniformBytes += end - begin;
}

// Sets what no Direct3D state influences, once after each Forget. It has to run before element
// buffers are bound or attributes are set, since both are recorded in the vertex array bound here.
void FixedFunctionRenderer::Impl::SetFixedStates()
{
    if (shadow.fixedStates == 1)
        return;
    // Direct3D's clip-space depth runs from 0 to 1, GL's default from -1 to 1. Without this call
    // half of the depth range would go unused.
    Call(gl->ClipControl, GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // The image is drawn with its rows flipped, which turns Direct3D's clockwise fronts into GL's
    // counter-clockwise ones.
    Call(gl->FrontFace, GL_CCW);
    // Direct3D takes a flat-shaded primitive's colour from its first vertex, GL by default from
    // its last.
    Call(gl->ProvokingVertex, GL_FIRST_VERTEX_CONVENTION);
    Call(gl->Disable, GL_SCISSOR_TEST);
    Call(gl->BindVertexArray, vertexArray);
    Call(gl->ActiveTexture, GL_TEXTURE0);
    shadow.fixedStates = 1;
}

// Attaches a range of a buffer to one of the indexed points. The size is not part of the
// comparison, because each binding is used with one fixed size throughout.
void FixedFunctionRenderer::Impl::BindBlock(GLuint binding, GLuint buffer, GLintptr offset, GLsizeiptr size)
{
    if (shadow.blockBuffer[binding] == buffer && shadow.blockOffset[binding] == offset)
        return;
    Call(gl->BindBufferRange, GL_UNIFORM_BUFFER, binding, buffer, offset, size);
    shadow.blockBuffer[binding] = buffer;
    shadow.blockOffset[binding] = offset;
    // Binding a range binds the buffer to the generic point as well.
    shadow.uniformBuffer = buffer;
}

// Fresh RingBlocks are stale, so each block is written to the ring before a program next reads it.
void FixedFunctionRenderer::Impl::MarkRingStale()
{
    ringPalette = ringFrame = ringLighting = RingBlock{};
}

// Takes up a change of UniformUpload: the ring is made or dropped, and the buffers of the way taken
// up are brought to what the mirrors hold, which is what the last draw used.
void FixedFunctionRenderer::Impl::FollowUploadChoice()
{
    if (uploadSeen == uploadChoice)
        return;
    uploadSeen = uploadChoice;
    const UniformUpload next = chosenUpload;
    // The ring is made anew when it was off, when its size changes, or when it has no buffer yet.
    // Otherwise the existing one is kept.
    if (next.ring && (!upload.ring || next.ringBytes != upload.ringBytes || ring.Name() == 0))
        ring.Create(*gl, next.ringBytes, uniformAlignment);
    else if (!next.ring)
        ring.Release(*gl);
    // While the ring was in use the uploads passed these buffers by, so they lag behind. The
    // mirrors are written whole, as nobody recorded which parts differ.
    if (!next.ring && upload.ring)
    {
        Call(gl->BindBuffer, GL_UNIFORM_BUFFER, paletteBuffer);
        Call(gl->BufferSubData, GL_UNIFORM_BUFFER, GLintptr(0), GLsizeiptr(sizeof(palette)), palette);
        Call(gl->BindBuffer, GL_UNIFORM_BUFFER, stateBuffer);
        Call(gl->BufferSubData, GL_UNIFORM_BUFFER, GLintptr(0), GLsizeiptr(sizeof(frame)), &frame);
        Call(gl->BufferSubData, GL_UNIFORM_BUFFER, lightingOffset, GLsizeiptr(sizeof(lighting)), &lighting);
    }
    upload = next;
    MarkRingStale();
    // Creating or releasing the ring changes bindings without the shadow being told. The program
    // and fixed states set earlier in the same draw stay in force in GL; only the memory of them
    // is lost, and the next draw sets them again.
    shadow.Forget();
}

// Writes the blocks this draw reads whose bytes the ring lacks, in one mapping: frame and lighting
// first, the palette last, since its range is bound whole while only the entries the draw's
// vertices can name are written.
void FixedFunctionRenderer::Impl::WriteToRing(ProgramKey key, UINT paletteEntries)
{
    const UINT64 lap = ring.Lap();
    // A block must be rewritten if its mirror changed or if the ring has begun a new lap since it
    // was written.
    auto lacks = [lap](const RingBlock& block) { return block.stale || block.lap != lap; };
    // An outdated world matrix matters only to unblended draws. Blended ones leave the flag
    // standing for the next unblended draw to act on.
    const bool writeFrame = lacks(ringFrame) || (!key.blending && ringFrameWorldStale);
    const bool writeLighting = key.lighting && lacks(ringLighting);
    // Having the palette in the ring is not enough: an earlier draw may have written fewer entries
    // than this one can name.
    const bool writePalette = key.blending && (lacks(ringPalette) || ringPalette.entries < paletteEntries);
    if (writeFrame || writeLighting || writePalette)
    {
        // Rounds up to GL's alignment, as each block is bound at its own offset.
        auto aligned = [this](std::size_t bytes)
        { return (bytes + uniformAlignment - 1) / uniformAlignment * uniformAlignment; };
        const std::size_t frameAt = 0;
        // Blocks that are not written take no room. With an alignment of 256 and a frame block of
        // 272 bytes, lighting starts at 512; if only the palette is written, it starts at 0.
        const std::size_t lightingAt = writeFrame ? aligned(sizeof(frame)) : 0;
        const std::size_t paletteAt = lightingAt + (writeLighting ? aligned(sizeof(lighting)) : 0);
        const std::size_t paletteBytes = writePalette ? std::size_t(paletteEntries) * sizeof(D3DMATRIX) : 0;
        const std::size_t written = paletteAt + paletteBytes;
        // The whole palette's range is reserved even when few entries are written, so that binding
        // sizeof(palette) bytes does not reach beyond this reservation.
        const std::size_t reserved = writePalette ? paletteAt + sizeof(palette) : written;
        GLintptr start = 0;
        BindUniformBuffer(ring.Name());
        std::uint8_t* memory = ring.Map(*gl, reserved, written, &start, stats.glCalls);
        // A lap may have begun: what is still to be written there includes every block.
        if (ring.Lap() != lap)
        {
            // The reservation was sized for the blocks missing from the old lap, so it is given up
            // and planned anew with each block marked stale. The mapping has to be closed first,
            // since GL does not map a buffer twice.
            ring.Unmap(*gl, stats.glCalls);
            MarkRingStale();
            WriteToRing(key, paletteEntries);
            return;
        }
        if (memory)
        {
            if (writeFrame)
                std::memcpy(memory + frameAt, &frame, sizeof(frame));
            if (writeLighting)
                std::memcpy(memory + lightingAt, &lighting, sizeof(lighting));
            if (writePalette)
                std::memcpy(memory + paletteAt, palette, paletteBytes);
        }
        ring.Unmap(*gl, stats.glCalls);
        stats.uniformBytes += written;
        if (writeFrame)
        {
            // `start` is where the reservation lies in the ring's buffer. Later draws in the same
            // lap go on reading the block from here as long as its data does not change.
            ringFrame = {start + GLintptr(frameAt), lap, 0, false};
            ringFrameWorldStale = false;
        }
        if (writeLighting)
            ringLighting = {start + GLintptr(lightingAt), lap, 0, false};
        if (writePalette)
            ringPalette = {start + GLintptr(paletteAt), lap, paletteEntries, false};
    }
    // Every block stays bound, as programs may declare those they do not read; what an unread
    // block's range holds does not matter.
    BindBlock(kBindingFrame, ring.Name(), ringFrame.offset, GLsizeiptr(sizeof(frame)));
    BindBlock(kBindingLighting, ring.Name(), ringLighting.offset, GLsizeiptr(sizeof(lighting)));
    BindBlock(kBindingPalette, ring.Name(), ringPalette.offset, GLsizeiptr(sizeof(palette)));
}

// `shadowValue` is the shadow's field for this capability. After Forget it is neither 0 nor 1, so
// the first call reaches GL whichever way it goes.
void FixedFunctionRenderer::Impl::SetEnable(GLenum capability, bool enable, GLuint& shadowValue)
{
    const GLuint value = enable ? 1 : 0;
    if (shadowValue == value)
        return;
    if (enable)
        Call(gl->Enable, capability);
    else
        Call(gl->Disable, capability);
    shadowValue = value;
}

void FixedFunctionRenderer::Impl::SetViewport(const D3DVIEWPORT9& viewport)
{
    // Y is passed on without converting it to GL's bottom-up rows: the vertex shader flips the
    // image, so row 0 is the top here as in Direct3D.
    const GLint rect[4] = {GLint(viewport.X), GLint(viewport.Y), GLint(viewport.Width),
                           GLint(viewport.Height)};
    if (std::memcmp(rect, shadow.viewport, sizeof(rect)) != 0)
    {
        Call(gl->Viewport, rect[0], rect[1], rect[2], rect[3]);
        std::memcpy(shadow.viewport, rect, sizeof(rect));
    }
    // Compared as floats and separately from the rectangle, so a change of depth range alone does
    // not set the viewport again.
    if (shadow.depthRange[0] != viewport.MinZ || shadow.depthRange[1] != viewport.MaxZ)
    {
        Call(gl->DepthRange, double(viewport.MinZ), double(viewport.MaxZ));
        shadow.depthRange[0] = viewport.MinZ;
        shadow.depthRange[1] = viewport.MaxZ;
    }
}

void FixedFunctionRenderer::Impl::SetRasterStates(const DeviceState& state)
{
    const DWORD* rs = state.renderStates;
    // D3DZB_TRUE and D3DZB_USEW both switch the depth test on.
    SetEnable(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE, shadow.depthTest);
    const GLuint depthMask = rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE;
    if (shadow.depthMask != depthMask)
    {
        Call(gl->DepthMask, GLboolean(depthMask));
        shadow.depthMask = depthMask;
    }
    const GLenum depthFunction = CompareFunction(rs[D3DRS_ZFUNC]);
    if (shadow.depthFunction != depthFunction)
    {
        Call(gl->DepthFunc, depthFunction);
        shadow.depthFunction = depthFunction;
    }
    const DWORD cull = rs[D3DRS_CULLMODE];
    SetEnable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, shadow.cullEnable);
    // SetFixedStates makes counter-clockwise the front, which after the vertical flip is where
    // Direct3D's clockwise triangles end up. Culling clockwise ones thus means culling GL_FRONT.
    const GLenum cullFace = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
    // With culling off the face has no effect, so it is left until culling is switched on.
    if (shadow.cullEnable == 1 && shadow.cullFace != cullFace)
    {
        Call(gl->CullFace, cullFace);
        shadow.cullFace = cullFace;
    }
    const GLenum polygonMode = PolygonMode(rs[D3DRS_FILLMODE]);
    if (shadow.polygonMode != polygonMode)
    {
        Call(gl->PolygonMode, GL_FRONT_AND_BACK, polygonMode);
        shadow.polygonMode = polygonMode;
    }
    SetEnable(GL_DITHER, rs[D3DRS_DITHERENABLE] != FALSE, shadow.dither);
    SetEnable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != FALSE, shadow.blend);
    // The factors are set only while blending is on. A change made while it is off is picked up by
    // the first blended draw, because the shadow still holds the old factors.
    if (shadow.blend == 1)
    {
        const GLenum source = BlendFactor(rs[D3DRS_SRCBLEND]);
        const GLenum destination = BlendFactor(rs[D3DRS_DESTBLEND]);
        if (shadow.blendSource != source || shadow.blendDestination != destination)
        {
            Call(gl->BlendFunc, source, destination);
            shadow.blendSource = source;
            shadow.blendDestination = destination;
        }
    }
    // Bits 0 to 3 stand for red, green, blue and alpha, the order ColorMask takes them in. A value
    // of 7 writes colour and leaves the target's alpha alone.
    const GLuint colorMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    if (shadow.colorMask != colorMask)
    {
        Call(gl->ColorMask, GLboolean(colorMask & 1), GLboolean((colorMask >> 1) & 1),
             GLboolean((colorMask >> 2) & 1), GLboolean((colorMask >> 3) & 1));
        shadow.colorMask = colorMask;
    }
    // Direct3D keeps this float's bit pattern in a DWORD, so converting the number instead would
    // give a meaningless size.
    float pointSize = std::bit_cast<float>(rs[D3DRS_POINTSIZE]);
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // up as 1.
    if (!(pointSize >= 1.0f && pointSize <= 64.0f))
        pointSize = 1.0f;
    if (shadow.pointSize != pointSize)
    {
        Call(gl->PointSize, pointSize);
        shadow.pointSize = pointSize;
    }
}

void FixedFunctionRenderer::Impl::SetTexture(const DeviceState& state, GLTexture* texture)
{
    const UINT64 serial = texture ? texture->Serial() : 0;
    if (shadow.textureSerial != serial)
    {
        Call(gl->BindTexture, GL_TEXTURE_2D, texture ? texture->Name() : 0u);
        shadow.textureSerial = serial;
    }
    // The sampler object may stay bound, since an untextured program does not sample.
    if (!texture)
        return;
    // A sampler object overrides the filter and address settings stored in the texture, so one
    // texture can be drawn with different sampler states without being changed.
    const GLuint sampler = samplers.Get(*gl, state.samplerStates[0], stats.glCalls);
    if (shadow.sampler != sampler)
    {
        Call(gl->BindSampler, 0u, sampler);
        shadow.sampler = sampler;
    }
}

// Points one attribute at its element and switches its array on or off. The pointer refers to the
// buffer bound to GL_ARRAY_BUFFER at that moment, so the caller binds it first. Enabled locations
// are collected in enabledMask.
void FixedFunctionRenderer::Impl::SetAttribute(UINT location, bool enabled, GLint size, GLenum type,
                                               GLboolean normalized, const GLDrawCall& call,
                                               UINT elementOffset, UINT& enabledMask)
{
    const UINT bit = 1u << location;
    const bool unknown = shadow.enabledAttributes == kUnknown;
    if (enabled)
    {
        // The element's offset within the vertex is added to the draw's start in the buffer: a
        // vertexOffset of 64 and a normal at 12 give byte 76.
        Call(gl->VertexAttribPointer, location, size, type, normalized, GLsizei(call.stride),
             ByteOffset(std::uintptr_t(call.vertexOffset) + elementOffset));
        // The separate test for unknown is needed because kUnknown has all bits set and would
        // otherwise read as "already enabled".
        if (unknown || !(shadow.enabledAttributes & bit))
            Call(gl->EnableVertexAttribArray, location);
        enabledMask |= bit;
    }
    else if (unknown || (shadow.enabledAttributes & bit))
    {
        Call(gl->DisableVertexAttribArray, location);
    }
}

// Describes the vertex elements to GL. The early return holds even when the buffer has been
// refilled in between, because the pointers depend on its name, offset and stride, not on its
// contents.
void FixedFunctionRenderer::Impl::SetVertexInput(const DeviceState& state, const GLDrawCall& call,
                                                 const VertexLayout& vertexLayout)
{
    const DWORD texCoordSet = state.textureStageStates[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    if (shadow.inputBuffer == call.vertexBuffer && shadow.inputOffset == call.vertexOffset &&
        shadow.inputStride == call.stride && shadow.inputFVF == state.fvf &&
        shadow.inputTexCoordSet == texCoordSet)
        return;
    // The array buffer binding is not remembered between draws: only the attribute pointers keep it.
    Call(gl->BindBuffer, GL_ARRAY_BUFFER, call.vertexBuffer);
    const VertexLayout& l = vertexLayout;
    const bool hasTexCoord = texCoordSet < l.texCoordSetCount;
    UINT enabled = 0;
    SetAttribute(kAttributePosition, true, 3, GL_FLOAT, GL_FALSE, call, 0, enabled);
    // GL takes at most four components. The shader reads no more weights than the layout has, as
    // the program key caps them.
    SetAttribute(kAttributeWeights, l.weightCount > 0, GLint(l.weightCount < 4 ? l.weightCount : 4), GL_FLOAT,
                 GL_FALSE, call, l.weightsOffset, enabled);
    // Not normalised: a byte of 5 arrives as 5.0, ready to serve as an index. Indices stored as a
    // D3DCOLOR come in through the same four plain bytes, as GL_BGRA is only allowed with
    // normalised values; the shader swaps red and blue instead.
    SetAttribute(kAttributeIndices, l.hasIndices, 4, GL_UNSIGNED_BYTE, GL_FALSE, call, l.indicesOffset,
                 enabled);
    SetAttribute(kAttributeNormal, l.hasNormal, 3, GL_FLOAT, GL_FALSE, call, l.normalOffset, enabled);
    // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA in place of the size puts the
    // components back in order, and normalising maps 255 to 1.0.
    SetAttribute(kAttributeDiffuse, l.hasDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, call, l.diffuseOffset,
                 enabled);
    SetAttribute(kAttributeSpecular, l.hasSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, call,
                 l.specularOffset, enabled);
    // Reads the layout's arrays only for a set that exists; the values used otherwise are not
    // looked at, because the array is then disabled.
    SetAttribute(kAttributeTexCoord, hasTexCoord, GLint(hasTexCoord ? l.texCoordSizes[texCoordSet] : 2),
                 GL_FLOAT, GL_FALSE, call, hasTexCoord ? l.texCoordOffsets[texCoordSet] : 0, enabled);
    shadow.enabledAttributes = enabled;
    shadow.inputBuffer = call.vertexBuffer;
    shadow.inputOffset = call.vertexOffset;
    shadow.inputStride = call.stride;
    shadow.inputFVF = state.fvf;
    shadow.inputTexCoordSet = texCoordSet;
}

// This binding belongs to the vertex array object, so SetFixedStates must have bound ours before.
void FixedFunctionRenderer::Impl::BindElementBuffer(GLuint buffer)
{
    if (shadow.elementBuffer == buffer)
        return;
    Call(gl->BindBuffer, GL_ELEMENT_ARRAY_BUFFER, buffer);
    shadow.elementBuffer = buffer;
}

// Carries out one draw from buffers. Requests it cannot draw are turned down before any GL state
// is touched. The upload choice has to be settled before the uniforms are uploaded, and these have
// to be current before their blocks are bound.
HRESULT FixedFunctionRenderer::Impl::Draw(const DeviceState& state, const GLDrawCall& call)
{
    const GLenum mode = PrimitiveMode(call.primitiveType);
    const VertexLayout& vertexLayout = LayoutFor(state.fvf);
    if (!initialized || mode == kUnknown || !vertexLayout.valid || call.stride == 0 ||
        call.vertexBuffer == 0 || (call.indexBuffer != 0 && call.indexSize != 2 && call.indexSize != 4))
        return D3DERR_INVALIDCALL;
    const UINT count = VertexCount(call.primitiveType, call.primitiveCount);
    // Drawing no primitives is a success with nothing to do.
    if (count == 0)
        return S_OK;

    GLTexture* texture = StageTexture(state);
    const ProgramKey key = ProgramKey::FromState(state, vertexLayout, texture != nullptr);
    // Growth of the cache is the sign that Get has built a program.
    const UINT builtBefore = programs.Size();
    const GLuint program = programs.Get(*gl, key, stats.glCalls);
    if (programs.Size() != builtBefore)
    {
        ++stats.programsBuilt;
        shadow.program = kUnknown; // building made the new program current behind the shadow's back
    }
    if (program == 0)
        return E_FAIL;
    SetFixedStates();
    UseProgram(program);
    // Comes before the uploads because they look at upload.ring to decide whether to write a
    // buffer or just mark the ring's copy stale.
    FollowUploadChoice();
    // An indexed draw reads the palette entries its vertices name; the earlier way keeps the whole.
    UINT paletteEntries = key.indexed ? DeviceState::kWorldMatrixCount : key.blendWeights + 1u;
    // A call that states how many entries its vertices use spares the rest of the palette; 0 means
    // it does not say. Without indices the count follows from the weights: one weight needs two
    // matrices.
    if (key.indexed && upload.ring && call.paletteEntries > 0 && call.paletteEntries < paletteEntries)
        paletteEntries = call.paletteEntries;
    if (key.blending)
        UploadPalette(state, paletteEntries);
    // Needed by each draw, blended or not, for the view and projection.
    UploadFrame(state);
    if (key.lighting)
        UploadLighting(state, vertexLayout);
    if (upload.ring && ring.Name() != 0)
        WriteToRing(key, paletteEntries);
    else
    {
        // Buffers and offsets stay the same in this way of uploading, so after the first draw
        // these bindings usually cost no GL call.
        BindBlock(kBindingPalette, paletteBuffer, 0, GLsizeiptr(sizeof(palette)));
        BindBlock(kBindingFrame, stateBuffer, 0, GLsizeiptr(sizeof(frame)));
        BindBlock(kBindingLighting, stateBuffer, lightingOffset, GLsizeiptr(sizeof(lighting)));
    }
    SetViewport(state.viewport);
    SetRasterStates(state);
    SetTexture(state, texture);
    SetVertexInput(state, call, vertexLayout);

    ++stats.draws;
    if (call.indexBuffer != 0)
    {
        BindElementBuffer(call.indexBuffer);
        const GLenum type = call.indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        // startIndex counts indices while GL wants bytes: index 6 of 16-bit indices is byte 12.
        // baseVertex is added to each index and may be negative.
        Call(gl->DrawElementsBaseVertex, mode, GLsizei(count), type,
             ByteOffset(std::uintptr_t(call.startIndex) * call.indexSize), GLint(call.baseVertex));
    }
    else
    {
        Call(gl->DrawArrays, mode, GLint(call.startVertex), GLsizei(count));
    }
    return S_OK;
}

// Makes no GL objects; that is left to Initialize, when a context is there.
FixedFunctionRenderer::FixedFunctionRenderer() : impl(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the complete Impl. It does not call
// Shutdown, which should come first while the context is still current.
FixedFunctionRenderer::~FixedFunctionRenderer() = default;

bool FixedFunctionRenderer::Initialize()
{
    return impl->Initialize();
}

void FixedFunctionRenderer::Shutdown()
{
    impl->Shutdown();
}

// Selects the function table and then hands over. The two user-memory draws do the same before
// their first GL call, and so call Impl::Draw directly.
HRESULT FixedFunctionRenderer::Draw(const DeviceState& state, const GLDrawCall& call)
{
    impl->SelectFunctions();
    return impl->Draw(state, call);
}

// Draws from the caller's memory by copying the vertices into a buffer of the renderer's and
// drawing from there. The memory need not outlive the call, as BufferData copies it.
HRESULT FixedFunctionRenderer::DrawUser(const DeviceState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                                        const void* vertices, UINT stride)
{
    const UINT count = VertexCount(type, primitiveCount);
    if (!impl->initialized || !vertices || stride == 0 || PrimitiveMode(type) == kUnknown)
        return D3DERR_INVALIDCALL;
    if (count == 0)
        return S_OK;
    Impl& r = *impl;
    r.SelectFunctions();
    r.Call(r.gl->BindBuffer, GL_ARRAY_BUFFER, r.streamVertices);
    // BufferData replaces the storage rather than overwriting it, so earlier draws from this
    // buffer keep their data. The size is multiplied in 64 bits so that a large count does not
    // wrap.
    r.Call(r.gl->BufferData, GL_ARRAY_BUFFER, GLsizeiptr(UINT64(count) * stride), vertices, GL_STREAM_DRAW);
    // Zeroed: no index buffer, vertices from the start of the copy, and no statement about palette
    // entries.
    GLDrawCall call = {};
    call.primitiveType = type;
    call.vertexBuffer = r.streamVertices;
    call.stride = stride;
    call.primitiveCount = primitiveCount;
    return r.Draw(state, call);
}

// Like DrawUser, with indices. Only the vertices from minVertexIndex on are copied, vertexCount of
// them, and the base vertex makes up for those left out.
HRESULT FixedFunctionRenderer::DrawUserIndexed(const DeviceState& state, D3DPRIMITIVETYPE type,
                                               UINT minVertexIndex, UINT vertexCount, UINT primitiveCount,
                                               const void* indices, UINT indexSize, const void* vertices,
                                               UINT stride)
{
    const UINT count = VertexCount(type, primitiveCount);
    if (!impl->initialized || !vertices || !indices || stride == 0 || (indexSize != 2 && indexSize != 4) ||
        PrimitiveMode(type) == kUnknown || vertexCount == 0)
        return D3DERR_INVALIDCALL;
    if (count == 0)
        return S_OK;
    // Indices outside the vertices handed over would make GL read past the copy.
    const IndexBounds bounds = BoundsOfIndices(indices, 0, count, indexSize);
    // With minVertexIndex 100 and vertexCount 50, indices 100 to 149 pass. The sum is formed in 64
    // bits so that it cannot wrap to a small limit.
    if (bounds.smallest < minVertexIndex || bounds.largest >= UINT64(minVertexIndex) + vertexCount)
        return D3DERR_INVALIDCALL;
    Impl& r = *impl;
    r.SelectFunctions();
    r.Call(r.gl->BindBuffer, GL_ARRAY_BUFFER, r.streamVertices);
    r.Call(r.gl->BufferData, GL_ARRAY_BUFFER, GLsizeiptr(UINT64(vertexCount) * stride),
           static_cast<const BYTE*>(vertices) + UINT64(minVertexIndex) * stride, GL_STREAM_DRAW);
    // Must come before the element buffer is bound: the binding is stored in the current vertex
    // array, which might still be someone else's.
    r.SetFixedStates();
    r.BindElementBuffer(r.streamIndices);
    r.Call(r.gl->BufferData, GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(UINT64(count) * indexSize), indices,
           GL_STREAM_DRAW);
    GLDrawCall call = {};
    call.primitiveType = type;
    call.vertexBuffer = r.streamVertices;
    call.stride = stride;
    call.indexBuffer = r.streamIndices;
    call.indexSize = indexSize;
    // Moves the indices onto the copy: with minVertexIndex 100, index 100 becomes 100 - 100 = 0,
    // the first vertex copied.
    call.baseVertex = -INT(minVertexIndex);
    call.primitiveCount = primitiveCount;
    return r.Draw(state, call);
}

// To be called after other code has changed GL state in this context, as the next draw would
// otherwise skip settings that no longer hold. The uniform mirrors are kept, so the contents of
// the renderer's buffers must not have been altered.
void FixedFunctionRenderer::InvalidateState()
{
    impl->shadow.Forget();
}

// A reference to the running counters, not a copy: later draws go on changing what the caller
// sees.
const GLRendererStats& FixedFunctionRenderer::Stats() const
{
    return impl->stats;
}

// Puts this renderer's abilities into a caps structure the caller has already filled. Fields that
// are assigned replace the earlier value; those combined with |= keep the flags already present.
void FixedFunctionRenderer::FillCaps(D3DCAPS9* caps)
{
    if (!caps)
        return;
    caps->MaxActiveLights = kMaxActiveLights;
    caps->MaxVertexBlendMatrices = kMaxVertexBlendMatrices;
    caps->MaxVertexBlendMatrixIndex = kMaxVertexBlendMatrixIndex;
    caps->MaxAnisotropy = kMaxAnisotropy;
    caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                              D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                              D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps->TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps->TextureCaps |= D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps->RasterCaps |= D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_ANISOTROPY |
                        D3DPRASTERCAPS_MIPMAPLODBIAS;
    // One bit for each of the eight compare functions, which CompareFunction translates in full.
    caps->ZCmpCaps = 0xFF;
    caps->PrimitiveMiscCaps |= D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                               D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
    caps->ShadeCaps |= D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB;
    caps->VertexProcessingCaps |= D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                  D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_MATERIALSOURCE7;
    // The operations OperationFor tells apart; announcing another would have it drawn as a plain
    // modulate.
    caps->TextureOpCaps |=
        D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE;
    // Raises a missing value to 1 and leaves any other as it is.
    caps->MaxTextureBlendStages = caps->MaxTextureBlendStages ? caps->MaxTextureBlendStages : 1;
    caps->MaxSimultaneousTextures = caps->MaxSimultaneousTextures ? caps->MaxSimultaneousTextures : 1;
    // The low bits hold the number of texture coordinate sets, so they are cleared before 8 is put
    // in; the flags above them survive.
    caps->FVFCaps = (caps->FVFCaps & ~D3DFVFCAPS_TEXCOORDCOUNTMASK) | 8;
}

// Applies to every renderer in the process. Each takes it up at its next draw or when it is
// initialised, and a call with unchanged values still counts as a change.
void FixedFunctionRenderer::SetUniformUpload(const UniformUpload& upload)
{
    chosenUpload = upload;
    ++uploadChoice;
}

// Returns the latest choice, which a renderer that has not drawn since may not have taken up yet.
UniformUpload FixedFunctionRenderer::GetUniformUpload()
{
    return chosenUpload;
}

// Null returns to the process's active table. Only the pointer is kept, so the table must outlive
// its use here. The change takes effect at the next draw; Initialize and Shutdown do not consult
// it.
void FixedFunctionRenderer::UseFunctions(const GLFunctions* functions)
{
    impl->chosen = functions;
}
