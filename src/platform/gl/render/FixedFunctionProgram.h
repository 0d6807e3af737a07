#pragma once
// The shader programs that stand in for the fixed-function pipeline: one program per combination
// of the states that change the shader's code (lighting, blending, vertex elements, texture stage
// operations, specular and its viewer, normalisation, shading, the alpha test), built once and kept.

#include "platform/d3d9/DeviceState.h"
#include "platform/gl/render/GLFunctions.h"
#include "platform/gl/render/VertexLayout.h"

// Stage 0 operations the pipeline knows, for colour and alpha alike.
enum StageOperation : UINT
{
    kStageDiffuse = 0,  // the vertex (lit) value alone
    kStageModulate = 1, // texture × vertex value
    kStageTexture = 2,  // the texture alone
};

struct ProgramKey
{
    UINT lighting : 1;
    UINT blending : 1;       // vertex blending through the world matrix palette
    UINT blendWeights : 2;   // weights used when blending: matrices = weights + 1
    UINT indexed : 1;        // palette entries chosen by the vertex's byte indices
    UINT indicesAsColor : 1; // those bytes are a D3DCOLOR: red, green, blue, alpha in turn
    UINT hasNormal : 1;
    UINT hasDiffuse : 1;
    UINT hasSpecular : 1;
    UINT hasTexCoord : 1;
    UINT colorOperation : 2;
    UINT alphaOperation : 2;
    UINT specularEnable : 1;
    UINT normalizeNormals : 1;
    UINT flatShading : 1;
    UINT localViewer : 1; // specular toward the eye at the origin, else along the view axis
    // The alpha test: 0 when every fragment passes (test off, or D3DCMP_ALWAYS), else the
    // D3DCMPFUNC that compares the fragment's alpha with alphaReference (0 to 255). Both are part
    // of the program, as a scene uses few references and the test then costs no uniform.
    UINT alphaFunction : 4;
    UINT alphaReference : 8;

    // The key for drawing `layout` with `state`; `textured` tells whether stage 0 has a texture.
    static ProgramKey FromState(const DeviceState& state, const VertexLayout& layout, bool textured);
    UINT Bits() const;
};

// Uniform block binding points shared by the programs and the renderer.
enum UniformBinding : GLuint
{
    kBindingPalette = 0,
    kBindingFrame = 1,
    kBindingLighting = 2,
};

class ProgramCache
{
public:
    static constexpr UINT kCapacity = 128;

    // The program for `key`, built on first use; 0 when it fails to build (or the cache is full).
    GLuint Get(const GLFunctions& gl, ProgramKey key, UINT64& glCalls);
    // Deletes every program.
    void Clear(const GLFunctions& gl);
    UINT Size() const { return count; }

private:
    GLuint Build(const GLFunctions& gl, ProgramKey key, UINT64& glCalls);

    UINT keys[kCapacity] = {};
    GLuint programs[kCapacity] = {};
    UINT count = 0;
    UINT lastIndex = 0;
};
