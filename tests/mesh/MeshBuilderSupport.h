#pragma once
// What the mesh-half tests share: the common vertex, quads staged into a builder, reading a built
// mesh back, the draws a recording device saw, and an effect that logs its calls.

#include "mesh/MeshBuilder.h"
#include "support/RecordingFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
inline constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Texture coordinates of a quad's corners: (u0, v0) at its top left, (u1, v1) at its bottom right.
struct QuadUv
{
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Two clockwise triangles (a b c, a c d) over the corners a (x0, y0), b (x0, y1), c (x1, y1),
// d (x1, y0), facing -z, with four vertices of their own; u and v run 0 to 1 across by default.
inline void StageQuad(MeshBuilder& builder, float x0, float y0, float x1, float y1, DWORD attributeId,
                      QuadUv uv = {})
{
    const Vertex corners[4] = {{x0, y0, 0, 0, 0, -1, uv.u0, uv.v1},
                               {x0, y1, 0, 0, 0, -1, uv.u0, uv.v0},
                               {x1, y1, 0, 0, 0, -1, uv.u1, uv.v0},
                               {x1, y0, 0, 0, 0, -1, uv.u1, uv.v1}};
    const DWORD first = static_cast<DWORD>(builder.AddVertices(4, corners));
    const DWORD indices[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
    if (builder.GetIndexSize() == 4)
        builder.AddFaces(2, indices, attributeId);
    else
    {
        WORD narrow[6];
        for (int i = 0; i < 6; ++i)
            narrow[i] = static_cast<WORD>(indices[i]);
        builder.AddFaces(2, narrow, attributeId);
    }
}

// What a mesh holds, read back through its locks; indices widened to 32 bits.
struct MeshContents
{
    std::vector<Vertex> vertices;
    std::vector<DWORD> indices;
    std::vector<DWORD> attributes; // ordinary meshes only
};

inline MeshContents ReadContents(ID3DXBaseMesh* mesh)
{
    MeshContents contents;
    void* data = nullptr;
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), sizeof(Vertex));
    if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
    {
        const Vertex* vertices = static_cast<const Vertex*>(data);
        contents.vertices.assign(vertices, vertices + mesh->GetNumVertices());
        mesh->UnlockVertexBuffer();
    }
    const std::size_t corners = std::size_t{mesh->GetNumFaces()} * 3;
    if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)))
    {
        for (std::size_t i = 0; i < corners; ++i)
            contents.indices.push_back((mesh->GetOptions() & D3DXMESH_32BIT)
                                           ? static_cast<const DWORD*>(data)[i]
                                           : static_cast<const WORD*>(data)[i]);
        mesh->UnlockIndexBuffer();
    }
    ID3DXMesh* plain = nullptr;
    if (SUCCEEDED(mesh->QueryInterface(IID_ID3DXMesh, reinterpret_cast<void**>(&plain))))
    {
        DWORD* ids = nullptr;
        if (SUCCEEDED(plain->LockAttributeBuffer(D3DLOCK_READONLY, &ids)))
        {
            contents.attributes.assign(ids, ids + mesh->GetNumFaces());
            plain->UnlockAttributeBuffer();
        }
        plain->Release();
    }
    return contents;
}

// One indexed draw the device went ahead with, and the state it was drawn with.
struct SeenDraw
{
    DWORD startIndex;
    DWORD primitives;
    float materialRed; // tags the table entry whose material was in force
    IDirect3DBaseTexture9* texture;
};

inline std::vector<SeenDraw> SeenDraws(const RecordingDevice& device)
{
    std::vector<SeenDraw> draws;
    for (const RecordedCall& call : device.Calls())
        if (std::strcmp(call.name, "DrawIndexedPrimitive") == 0 && call.drawIndex != RecordedCall::kNoDraw)
        {
            const DeviceState& state = device.DrawState(call);
            draws.push_back({call.args[4], call.args[5], state.material.Diffuse.r, state.textures[0]});
        }
    return draws;
}

// An effect with a set number of passes that writes each call, with the draws seen so far, into
// a log ("Begin", "BeginPass 1 @3" …). Begin and one chosen pass can be made to fail.
class LoggingEffect final : public RefCounted<ID3DXEffect>
{
public:
    LoggingEffect(const RecordingDevice& device, UINT passes) : device(device), passes(passes) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return QueryAmong(riid, object, {&IID_ID3DXEffect});
    }
    HRESULT Begin(UINT* passCount, DWORD flags) override
    {
        Log("Begin " + std::to_string(flags));
        if (FAILED(beginResult))
            return beginResult;
        *passCount = passes;
        return S_OK;
    }
    HRESULT BeginPass(UINT pass) override
    {
        Log("BeginPass " + std::to_string(pass));
        return pass == failingPass ? E_FAIL : S_OK;
    }
    HRESULT EndPass() override
    {
        Log("EndPass");
        return S_OK;
    }
    HRESULT End() override
    {
        Log("End");
        return S_OK;
    }

    std::vector<std::string> log;
    HRESULT beginResult = S_OK;
    UINT failingPass = ~0u;

private:
    void Log(const std::string& entry)
    {
        log.push_back(entry + " @" + std::to_string(device.CountCalls("DrawIndexedPrimitive")));
    }

    const RecordingDevice& device;
    UINT passes;
};

// The recording device with a builder to try things on.
class MeshBuilderFixture : public RecordingFixture
{
protected:
    // The builder's meshes hold the device; they go before the device and its Direct3D object.
    void TearDown() override
    {
        builder.Reset();
        RecordingFixture::TearDown();
    }

    // A material whose diffuse red tags it.
    static D3DMATERIAL9 TaggedMaterial(float red)
    {
        D3DMATERIAL9 material{};
        material.Diffuse = {red, 0, 0, 1};
        return material;
    }

    // A 1 × 1 texture of the recording device, released by the caller.
    IDirect3DTexture9* MakeTexture()
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  S_OK);
        return texture;
    }

    MeshBuilder builder;
};
