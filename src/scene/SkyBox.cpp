/*
 * Stages six faces of four vertices and two triangles, gives them one attribute entry per face,
 * and has MeshBuilder make the mesh that Draw later moves to the eye. Build numbers its vertices
 * and attributes from 0, so it needs an empty mesh. The face textures join the shared table in
 * SceneMaterials.
 */
#include "scene/SkyBox.h"

#include "camera/Camera.h"
#include "scene/SceneMaterials.h"
#include "scene/SceneVertex.h"

#include <cstring>

namespace
{
// The cube's centre stands this far above the eye.
constexpr float kSkyBoxLift = 1.3f;
} // namespace

void SkyBox::Build(const std::array<std::string, 6>& faceTextures, SceneMaterials& materials,
                   IDirect3DDevice9* device)
{
    // Each face as four corners with (u, v) = (0, 0), (1, 0), (1, 1), (0, 1), seen from inside.
    static constexpr float kCorners[6][4][3] = {
        {{-10, 10, 10}, {10, 10, 10}, {10, -10, 10}, {-10, -10, 10}},
        {{10, 10, -10}, {-10, 10, -10}, {-10, -10, -10}, {10, -10, -10}},
        {{-10, 10, -10}, {-10, 10, 10}, {-10, -10, 10}, {-10, -10, -10}},
        {{10, 10, 10}, {10, 10, -10}, {10, -10, -10}, {10, -10, 10}},
        {{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}},
        {{-10, -10, 10}, {10, -10, 10}, {10, -10, -10}, {-10, -10, -10}},
    };
    static constexpr float kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    mesh.SetVertexFormat(kSceneVertexFormat, 2);
    for (WORD face = 0; face < 6; ++face)
    {
        // The normals stay zero; Draw turns lighting off, so they are not used.
        SceneVertex vertices[4] = {};
        for (int corner = 0; corner < 4; ++corner)
        {
            std::memcpy(vertices[corner].position, kCorners[face][corner], sizeof vertices[corner].position);
            vertices[corner].u = kCornerUV[corner][0];
            vertices[corner].v = kCornerUV[corner][1];
        }
        // Faces share no vertices, since a cube corner has a different (u, v) on different faces.
        // Face 1 starts at vertex 4 and gets the triangles 4, 5, 7 and 5, 6, 7.
        const WORD first = WORD(4 * face);
        const WORD indices[6] = {first,           WORD(first + 1), WORD(first + 3),
                                 WORD(first + 1), WORD(first + 2), WORD(first + 3)};
        mesh.AddVertices(4, vertices);
        mesh.AddFaces(2, indices, face);
    }
    // The face number given to AddFaces above selects its entry here, so kCorners and faceTextures
    // must keep the same order.
    const int firstEntry = mesh.AddAttributes(6);
    if (firstEntry >= 0)
    {
        MeshAttribute* table = mesh.GetAttributeTable();
        for (int face = 0; face < 6; ++face)
        {
            MeshAttribute& entry = table[firstEntry + face];
            entry.material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
            entry.material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
            // The table holds a reference of its own, released with the sky box.
            entry.texture = AddedRef(materials.LookupTexture(faceTextures[face].c_str()));
        }
    }
    mesh.CreateMesh(D3DXMESH_MANAGED, device, true);
}

void SkyBox::Draw(IDirect3DDevice9* target, const Camera* camera)
{
    if (mesh.GetFaceCount() == 0)
        return;
    D3DXMATRIX world;
    const D3DXVECTOR3 eye = camera ? camera->position : D3DXVECTOR3(0, 0, 0);
    D3DXMatrixTranslation(&world, eye.x, eye.y + kSkyBoxLift, eye.z);
    target->SetTransform(D3DTS_WORLD, &world);
    target->SetRenderState(D3DRS_LIGHTING, FALSE);
    target->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Clamping keeps filtering at a face's border from blending in the opposite edge of the
    // texture, which would show as seams along the cube.
    target->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    target->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    mesh.Draw();
    // Fixed values go back, not the ones found on entry, so a caller that uses other settings must
    // set them again.
    target->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    target->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    target->SetRenderState(D3DRS_LIGHTING, TRUE);
    target->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    target->SetTransform(D3DTS_WORLD, &identity);
}
