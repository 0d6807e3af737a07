/*
 * Turns Direct3D fixed-function state into GLSL programs and keeps them for reuse. A draw's device
 * state and vertex layout are reduced to a small key, and the key is written out as #defines ahead
 * of two shared shader bodies, so one source serves many state combinations. The cache finds a
 * program by its key packed into one integer and compiles on a miss. Building leaves the new
 * program current in GL, so a caller that remembers the current program must account for that.
 * Calls made while building are added to the caller's counter.
 */
#include "platform/gl/render/FixedFunctionProgram.h"

#include <cstdio>

namespace
{
// Reduces a Direct3D stage operation to one of the three the fragment shader knows. The two
// SELECTARG operations yield the texture or the vertex value, depending on what the chosen
// argument names; other enabled operations are drawn as texture times vertex value. With
// SELECTARG1 and arg1 = D3DTA_TEXTURE the result is kStageTexture, with arg1 = D3DTA_DIFFUSE it is
// kStageDiffuse.
StageOperation OperationFor(DWORD op, DWORD arg1, DWORD arg2, bool textured)
{
    // Without a texture there is nothing to sample, so the vertex value goes through whatever the
    // operation says.
    if (!textured || op == D3DTOP_DISABLE)
        return kStageDiffuse;
    // The low four bits of an argument name its source; modifier flags sit above them and would
    // spoil the comparison.
    const bool firstIsTexture = (arg1 & 0xF) == D3DTA_TEXTURE;
    const bool secondIsTexture = (arg2 & 0xF) == D3DTA_TEXTURE;
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return firstIsTexture ? kStageTexture : kStageDiffuse;
    case D3DTOP_SELECTARG2:
        return secondIsTexture ? kStageTexture : kStageDiffuse;
    default:
        return kStageModulate;
    }
}

const char* const kVertexShader = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inWeights;
layout(location = 2) in vec4 inIndices;
layout(location = 3) in vec3 inNormal;
layout(location = 4) in vec4 inDiffuse;
layout(location = 5) in vec4 inSpecular;
layout(location = 6) in vec4 inTexCoord;

// Matrices arrive as Direct3D stores them (row by row), so M * v computes the row-vector v·M.
layout(std140) uniform Palette { mat4 world[256]; };
layout(std140) uniform Frame
{
    mat4 view;
    mat4 projection;
    vec4 pixelOffset;  // clip-space shift that puts pixel centres where Direct3D has them
    mat4 frameWorld;   // D3DTS_WORLD for unblended draws, which then leave the palette alone
    mat4 normalMatrix; // inverse transpose of world·view, for unblended normals
};
struct Light
{
    vec4 diffuse;
    vec4 specular;
    vec4 ambient;
    vec4 position;  // camera space
    vec4 direction; // camera space, normalised, pointing away from the light
    vec4 range;     // range, falloff, attenuation 0, attenuation 1
    vec4 cone;      // attenuation 2, cos(theta / 2), cos(phi / 2), type
};
layout(std140) uniform Lighting
{
    vec4 materialDiffuse;
    vec4 materialAmbient;
    vec4 materialSpecular;
    vec4 materialEmissive;
    vec4 globalAmbient;
    vec4 parameters; // power, light count
    ivec4 sources;   // diffuse, ambient, specular, emissive: 0 material, 1 vertex diffuse, 2 vertex specular
    Light lights[8];
};

SHADE_QUALIFIER out vec4 vDiffuse;
SHADE_QUALIFIER out vec4 vSpecular;
out vec2 vTexCoord;

vec4 Source(int source, vec4 material)
{
    vec4 diffuse = HAS_DIFFUSE ? inDiffuse : vec4(1.0);
    vec4 specular = HAS_SPECULAR ? inSpecular : vec4(0.0);
    return source == 1 ? diffuse : (source == 2 ? specular : material);
}

float SpecularPower(float cosine, float power)
{
    return power > 0.0 ? pow(max(cosine, 0.0), power) : 1.0;
}

void LightVertex(vec3 position, vec3 normal)
{
    vec4 md = Source(sources.x, materialDiffuse);
    vec4 ma = Source(sources.y, materialAmbient);
    vec4 ms = Source(sources.z, materialSpecular);
    vec4 me = Source(sources.w, materialEmissive);
    // Camera space is left-handed with the camera looking along +z: a viewer infinitely far away
    // lies along -z from every vertex.
    float eyeDistance = length(position);
    vec3 toEye = LOCAL_VIEWER && eyeDistance > 0.0 ? -position / eyeDistance : vec3(0.0, 0.0, -1.0);
    vec3 ambientSum = vec3(0.0);
    vec3 diffuseSum = vec3(0.0);
    vec3 specularSum = vec3(0.0);
    int count = int(parameters.y);
    for (int i = 0; i < count; ++i)
    {
        int type = int(lights[i].cone.w);
        vec3 toLight;
        float factor = 1.0;
        if (type == 3)
        {
            toLight = -lights[i].direction.xyz;
        }
        else
        {
            vec3 offset = lights[i].position.xyz - position;
            float distance = length(offset);
            if (distance > lights[i].range.x)
                continue;
            toLight = distance > 0.0 ? offset / distance : vec3(0.0);
            factor = 1.0 / (lights[i].range.z + lights[i].range.w * distance + lights[i].cone.x * distance * distance);
            if (type == 2)
            {
                float rho = dot(-lights[i].direction.xyz, toLight);
                float cosHalfTheta = lights[i].cone.y;
                float cosHalfPhi = lights[i].cone.z;
                if (rho <= cosHalfPhi)
                    continue;
                if (rho <= cosHalfTheta)
                {
                    float t = (rho - cosHalfPhi) / (cosHalfTheta - cosHalfPhi);
                    factor *= lights[i].range.y > 0.0 ? pow(t, lights[i].range.y) : 1.0;
                }
            }
        }
        ambientSum += factor * lights[i].ambient.rgb;
        diffuseSum += factor * lights[i].diffuse.rgb * max(dot(normal, toLight), 0.0);
        if (SPECULAR_ENABLE)
        {
            vec3 halfway = normalize(toEye + toLight);
            specularSum += factor * lights[i].specular.rgb * SpecularPower(dot(normal, halfway), parameters.x);
        }
    }
    vec3 color = me.rgb + globalAmbient.rgb * ma.rgb + ambientSum * ma.rgb + diffuseSum * md.rgb;
    vDiffuse = vec4(clamp(color, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
    vSpecular = vec4(clamp(specularSum * ms.rgb, 0.0, 1.0), 0.0);
}

int PaletteEntry(int k)
{
    vec4 indices = INDICES_AS_COLOR ? inIndices.zyxw : inIndices;
    return INDEXED ? int(indices[k] + 0.5) : k;
}

void main()
{
    vec4 position4 = vec4(inPosition, 1.0);
    vec3 normal = HAS_NORMAL ? inNormal : vec3(0.0);
    vec3 worldPosition;
    vec3 viewNormal;
#if BLENDING
    worldPosition = vec3(0.0);
    vec3 blendedNormal = vec3(0.0);
    float remaining = 1.0;
    for (int k = 0; k < BLEND_WEIGHTS; ++k)
    {
        mat4 m = world[PaletteEntry(k)];
        worldPosition += inWeights[k] * (m * position4).xyz;
        blendedNormal += inWeights[k] * (mat3(m) * normal);
        remaining -= inWeights[k];
    }
    mat4 last = world[PaletteEntry(BLEND_WEIGHTS)];
    worldPosition += remaining * (last * position4).xyz;
    blendedNormal += remaining * (mat3(last) * normal);
    viewNormal = mat3(view) * blendedNormal;
#else
    worldPosition = (frameWorld * position4).xyz;
    viewNormal = mat3(normalMatrix) * normal;
#endif
    vec4 camera = view * vec4(worldPosition, 1.0);
    if (NORMALIZE_NORMALS && dot(viewNormal, viewNormal) > 0.0)
        viewNormal = normalize(viewNormal);
#if LIGHTING
    LightVertex(camera.xyz, viewNormal);
#else
    vDiffuse = HAS_DIFFUSE ? inDiffuse : vec4(1.0);
    vSpecular = HAS_SPECULAR ? vec4(inSpecular.rgb, 0.0) : vec4(0.0);
#endif
    vTexCoord = HAS_TEXCOORD ? inTexCoord.xy : vec2(0.0);
    vec4 clip = projection * camera;
    // Half a pixel right and down, then rows flipped: row 0 of the target is the top of the image
    // (see FixedFunctionRenderer.h).
    clip.x += pixelOffset.x * clip.w;
    clip.y = pixelOffset.y * clip.w - clip.y;
    gl_Position = clip;
}
)";

// The fragment stage. COLOR_OPERATION and ALPHA_OPERATION hold StageOperation values,
// ALPHA_FUNCTION a D3DCMPFUNC or 0. Specular is added after the texture operation and leaves the
// alpha alone. The alpha test works on rounded bytes: alpha 0.5 becomes floor(127.5 + 0.5) = 128,
// which passes GREATEREQUAL against a reference of 128 but not GREATER. Function 1 (NEVER) matches
// no clause of the test, so each fragment is discarded.
const char* const kFragmentShader = R"(
SHADE_QUALIFIER in vec4 vDiffuse;
SHADE_QUALIFIER in vec4 vSpecular;
in vec2 vTexCoord;
uniform sampler2D texture0;
out vec4 fragmentColor;

void main()
{
    vec4 texel = COLOR_OPERATION != 0 || ALPHA_OPERATION != 0 ? texture(texture0, vTexCoord) : vec4(1.0);
    vec3 color = COLOR_OPERATION == 1 ? texel.rgb * vDiffuse.rgb : (COLOR_OPERATION == 2 ? texel.rgb : vDiffuse.rgb);
    float alpha = ALPHA_OPERATION == 1 ? texel.a * vDiffuse.a : (ALPHA_OPERATION == 2 ? texel.a : vDiffuse.a);
    if (SPECULAR_ENABLE)
        color = min(color + vSpecular.rgb, vec3(1.0));
    // Direct3D compares the alpha as an 8-bit value with the reference.
    float alphaByte = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    const float reference = float(ALPHA_REFERENCE);
    bool passes = ALPHA_FUNCTION == 0 || ALPHA_FUNCTION == 8 ||
                  (ALPHA_FUNCTION == 2 && alphaByte < reference) || (ALPHA_FUNCTION == 3 && alphaByte == reference) ||
                  (ALPHA_FUNCTION == 4 && alphaByte <= reference) || (ALPHA_FUNCTION == 5 && alphaByte > reference) ||
                  (ALPHA_FUNCTION == 6 && alphaByte != reference) || (ALPHA_FUNCTION == 7 && alphaByte >= reference);
    if (!passes)
        discard;
    fragmentColor = vec4(color, alpha);
}
)";

// The #defines that specialise both shaders for `key`.
void WriteDefines(ProgramKey key, char* text, size_t size)
{
    // The arguments must stay in the order of the directives. LIGHTING and BLENDING are plain
    // numbers because #if cannot evaluate bool(...); switches used in expressions are wrapped in
    // bool() as GLSL has no implicit conversion from integers. SHADE_QUALIFIER becomes "flat" or
    // nothing, and since both stages receive the same text their interpolation qualifiers agree.
    std::snprintf(text, size,
                  "#version 330 core\n"
                  "#define LIGHTING %u\n#define BLENDING %u\n#define BLEND_WEIGHTS %u\n"
                  "#define INDEXED bool(%u)\n#define INDICES_AS_COLOR bool(%u)\n#define HAS_NORMAL "
                  "bool(%u)\n#define HAS_DIFFUSE bool(%u)\n"
                  "#define HAS_SPECULAR bool(%u)\n#define HAS_TEXCOORD bool(%u)\n#define COLOR_OPERATION %u\n"
                  "#define ALPHA_OPERATION %u\n#define SPECULAR_ENABLE bool(%u)\n"
                  "#define NORMALIZE_NORMALS bool(%u)\n#define SHADE_QUALIFIER %s\n"
                  "#define LOCAL_VIEWER bool(%u)\n#define ALPHA_FUNCTION %u\n#define ALPHA_REFERENCE %u\n",
                  key.lighting, key.blending, key.blendWeights, key.indexed, key.indicesAsColor,
                  key.hasNormal, key.hasDiffuse, key.hasSpecular, key.hasTexCoord, key.colorOperation,
                  key.alphaOperation, key.specularEnable, key.normalizeNormals, key.flatShading ? "flat" : "",
                  key.localViewer, key.alphaFunction, key.alphaReference);
}

// Compiles one stage and returns its name, which the caller must delete. On failure the log goes
// to stderr, the shader is deleted here and the result is 0.
GLuint CompileShader(const GLFunctions& gl, GLenum type, const char* defines, const char* body,
                     UINT64& glCalls)
{
    const GLuint shader = gl.CreateShader(type);
    // GL joins the strings in order. The defines come first because they begin with #version,
    // which has to precede the rest of the source.
    const char* sources[] = {defines, body};
    gl.ShaderSource(shader, 2, sources, nullptr);
    gl.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glCalls += 4;
    if (compiled != GL_TRUE)
    {
        // Zeroed, so it prints as an empty string should GL write no log.
        char log[2048] = {};
        gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "fixed-function shader did not compile:\n%s\n", log);
        gl.DeleteShader(shader);
        glCalls += 2;
        return 0;
    }
    return shader;
}
} // namespace

// Collects what the shaders' code depends on. The key starts at zero and fields without influence
// stay zero, so states that draw alike share one program instead of each compiling their own.
ProgramKey ProgramKey::FromState(const DeviceState& state, const VertexLayout& layout, bool textured)
{
    const DWORD* rs = state.renderStates;
    const DWORD* stage = state.textureStageStates[0];
    ProgramKey key = {};
    key.lighting = rs[D3DRS_LIGHTING] != FALSE;
    const DWORD blend = rs[D3DRS_VERTEXBLEND];
    // The render state alone is not enough: without index bytes in the vertex there is nothing to
    // choose matrices by.
    const bool indexed = rs[D3DRS_INDEXEDVERTEXBLENDENABLE] != FALSE && layout.hasIndices;
    if (blend == D3DVBF_0WEIGHTS && indexed)
    {
        // One matrix at full weight, picked by the vertex's first index. blendWeights stays 0, so
        // the shader's weight loop does not run and the remaining weight of 1.0 goes to that
        // matrix.
        key.blending = 1;
        key.indexed = 1;
        key.indicesAsColor = layout.indicesAsColor;
    }
    else if (blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS)
    {
        // D3DVBF_1WEIGHTS to D3DVBF_3WEIGHTS have the values 1 to 3, so the state is itself the
        // count. It is capped by what the vertex carries: 3WEIGHTS with one weight in the layout
        // gives one weight and two matrices. The result is at most 3 and fits the two-bit field.
        const UINT weights = blend < layout.weightCount ? blend : layout.weightCount;
        // With neither weights nor indices the draw counts as unblended and takes its world matrix
        // from the frame block.
        key.blending = weights > 0 || indexed;
        key.blendWeights = weights;
        key.indexed = indexed;
        key.indicesAsColor = indexed && layout.indicesAsColor;
    }
    key.hasNormal = layout.hasNormal;
    key.hasDiffuse = layout.hasDiffuse;
    key.hasSpecular = layout.hasSpecular;
    // The low 16 bits select the coordinate set, the high ones are flags. A set the layout lacks
    // makes the shader use (0, 0). SetVertexInput in the renderer masks the same way and has to
    // agree, or the shader would read an attribute that is not enabled.
    key.hasTexCoord = (stage[D3DTSS_TEXCOORDINDEX] & 0xFFFF) < layout.texCoordSetCount;
    key.colorOperation =
        OperationFor(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2], textured);
    // A disabled colour operation ends the whole stage in Direct3D, so the alpha operation is then
    // dropped as well.
    key.alphaOperation = OperationFor(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2],
                                      textured && stage[D3DTSS_COLOROP] != D3DTOP_DISABLE);
    key.specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
    key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != FALSE;
    key.flatShading = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // Only specular highlights depend on where the viewer is; without them one program serves both.
    key.localViewer = key.specularEnable && rs[D3DRS_LOCALVIEWER] != FALSE;
    // Functions outside D3DCMPFUNC, like ALWAYS, let every fragment pass.
    const DWORD function = rs[D3DRS_ALPHAFUNC];
    // The reference is stored only along with a function that needs it. With the test off, a
    // changing D3DRS_ALPHAREF therefore does not lead to new programs.
    if (rs[D3DRS_ALPHATESTENABLE] != FALSE && function >= D3DCMP_NEVER && function < D3DCMP_ALWAYS)
    {
        key.alphaFunction = function;
        key.alphaReference = rs[D3DRS_ALPHAREF] & 0xFF;
    }
    return key;
}

// Packs the fields side by side into bits 0 to 29, each shift being the sum of the widths before
// it. Lighting, normals, a texture coordinate and modulation of both colour and alpha give 1 + 32
// + 256 + 512 + 2048 = 2849. A new field must be added here too, at bit 30 or above; otherwise two
// keys that differ only in it would share one program.
UINT ProgramKey::Bits() const
{
    return lighting | blending << 1 | blendWeights << 2 | indexed << 4 | hasNormal << 5 | hasDiffuse << 6 |
           hasSpecular << 7 | hasTexCoord << 8 | colorOperation << 9 | alphaOperation << 11 |
           specularEnable << 13 | normalizeNormals << 14 | flatShading << 15 | indicesAsColor << 16 |
           localViewer << 17 | alphaFunction << 18 | alphaReference << 22;
}

// Tries the program returned last, then searches the rest, then builds. A failed build is not
// stored, so the key is tried again at the next request. Size() grows only on a successful build,
// which is how the renderer notices one.
GLuint ProgramCache::Get(const GLFunctions& gl, ProgramKey key, UINT64& glCalls)
{
    const UINT bits = key.Bits();
    // The check against count matters after Clear, which leaves old keys in the array though their
    // programs are gone.
    if (lastIndex < count && keys[lastIndex] == bits)
        return programs[lastIndex];
    for (UINT i = 0; i < count; ++i)
    {
        if (keys[i] == bits)
        {
            lastIndex = i;
            return programs[i];
        }
    }
    // Nothing is evicted: a full cache goes on serving the programs it has and returns 0 for new
    // keys.
    if (count == kCapacity)
        return 0;
    const GLuint program = Build(gl, key, glCalls);
    if (program == 0)
        return 0;
    keys[count] = bits;
    programs[count] = program;
    lastIndex = count++;
    return program;
}

// The context that owns the programs must be current. The key array is left as it is, since a
// count of 0 puts its entries out of reach.
void ProgramCache::Clear(const GLFunctions& gl)
{
    for (UINT i = 0; i < count; ++i)
        gl.DeleteProgram(programs[i]);
    count = 0;
    lastIndex = 0;
}

// Compiles and links, then sets what stays fixed for the program's lifetime: its block bindings
// and its texture unit.
GLuint ProgramCache::Build(const GLFunctions& gl, ProgramKey key, UINT64& glCalls)
{
    char defines[1024];
    WriteDefines(key, defines, sizeof(defines));
    const GLuint vertex = CompileShader(gl, GL_VERTEX_SHADER, defines, kVertexShader, glCalls);
    const GLuint fragment = CompileShader(gl, GL_FRAGMENT_SHADER, defines, kFragmentShader, glCalls);
    GLuint program = 0;
    if (vertex && fragment)
    {
        program = gl.CreateProgram();
        gl.AttachShader(program, vertex);
        gl.AttachShader(program, fragment);
        gl.LinkProgram(program);
        GLint linked = GL_FALSE;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        glCalls += 5;
        if (linked != GL_TRUE)
        {
            char log[2048] = {};
            gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
            std::fprintf(stderr, "fixed-function program did not link:\n%s\n", log);
            gl.DeleteProgram(program);
            glCalls += 2;
            program = 0;
        }
    }
    // GL keeps an attached shader alive until its program goes, so the names can be given up now.
    // This also cleans up when only one of the two stages compiled.
    if (vertex)
        gl.DeleteShader(vertex);
    if (fragment)
        gl.DeleteShader(fragment);
    glCalls += 2;
    if (program == 0)
        return 0;
    const char* const blocks[] = {"Palette", "Frame", "Lighting"};
    const GLuint bindings[] = {kBindingPalette, kBindingFrame, kBindingLighting};
    for (int i = 0; i < 3; ++i)
    {
        const GLuint index = gl.GetUniformBlockIndex(program, blocks[i]);
        glCalls += 1;
        // GL reports GL_INVALID_INDEX for a block that is not active in the program; it then needs
        // no binding.
        if (index != GL_INVALID_INDEX)
        {
            gl.UniformBlockBinding(program, index, bindings[i]);
            glCalls += 1;
        }
    }
    // Uniform1i writes to the current program, so UseProgram has to come first. The sampler reads
    // unit 0, the unit the renderer binds its texture and sampler object to. Should the linker
    // have dropped texture0, its location is -1, which GL ignores.
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "texture0"), 0);
    glCalls += 3;
    return program;
}
