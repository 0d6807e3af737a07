// Reads the standard templates out of the data tree. Every count is checked against the values
// its object still holds before storage is reserved, so a forged count fails before allocating.

#include "platform/d3dx/xfile/XScene.h"

#include <algorithm>
#include <new>

// Turns the parsed object tree into plain scene structures, giving up on the whole scene when an
// object it reads breaks its layout. ReadXScene empties the scene and runs one SceneReader over
// the root's children, which descends by object type: frames to meshes to their normals, colours,
// materials and weights, and animation sets to animations to keys. An object's own values are
// consumed in order through an XObjectReader, while nested objects are walked along the sibling
// links. A false result travels up through Within, which remembers the innermost object to blame,
// and ReadXScene turns it into an HRESULT and a message.
XFrameData::XFrameData()
{
    // A frame without a FrameTransformMatrix, and the frame made to hold a top-level mesh, keep
    // this matrix, since nothing else sets it.
    D3DXMatrixIdentity(&matrix);
}

namespace
{

bool ReadVector(XObjectReader& reader, D3DXVECTOR3& v)
{
    return reader.Float(v.x) && reader.Float(v.y) && reader.Float(v.z);
}

// Takes the 16 values row by row: value 6 lands in m[1][2]. A false return leaves the matrix
// partly overwritten, so callers give up on the object.
bool ReadMatrix(XObjectReader& reader, D3DXMATRIX& m)
{
    for (int i = 0; i < 16; ++i)
        if (!reader.Float(m.m[i / 4][i % 4]))
            return false;
    return true;
}

// Reads four values with `alpha` and three without. In the three-value case alpha stays at 1, and
// a caller that wants another value must set it afterwards.
bool ReadColor(XObjectReader& reader, D3DCOLORVALUE& color, bool alpha)
{
    color.a = 1.0f;
    return reader.Float(color.r) && reader.Float(color.g) && reader.Float(color.b) &&
           (!alpha || reader.Float(color.a));
}

D3DCOLOR PackColor(const D3DCOLORVALUE& c)
{
    // Clamping comes first so that a channel cannot spill into its neighbour's byte; adding 0.5
    // rounds to nearest. 0.5 gives 127.5 + 0.5 = 128, and anything from 1.0 up gives 255.
    auto channel = [](float v) { return DWORD(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return D3DCOLOR_ARGB(channel(c.a), channel(c.r), channel(c.g), channel(c.b));
}

// A count of items of `valuesEach` values that the reader can still hold.
bool ReadCount(XObjectReader& reader, std::size_t valuesEach, std::uint32_t& count)
{
    // The count itself is consumed before Remaining is asked, so only the values after it are
    // weighed. Dividing rather than multiplying keeps a huge count from overflowing: with 10
    // values left and 3 per item, at most 3 items pass.
    return reader.Dword(count) && count <= reader.Remaining() / valuesEach;
}

// Holds the tree by reference and later points into it, so the tree must outlive the reader and
// stay unchanged. `failed` is not reset, so one instance serves one Read.
class SceneReader
{
public:
    explicit SceneReader(const XFileTree& tree) : tree(tree) {}

    bool Read(XSceneData& scene)
    {
        // Object 0 is the root, whose children are the file's top-level objects. The caller must
        // have made sure that the object list is not empty.
        for (std::uint32_t i = tree.objects[0].firstChild; i != kNoXObject; i = tree.objects[i].nextSibling)
        {
            const XObject& object = tree.objects[i];
            if (IsXType(object, "Frame"))
            {
                scene.frames.emplace_back();
                if (!Within(object, ReadFrame(object, scene.frames.back())))
                    return false;
            }
            else if (IsXType(object, "Mesh"))
            {
                scene.frames.emplace_back();
                scene.frames.back().meshes.emplace_back();
                if (!Within(object, ReadMesh(object, scene.frames.back().meshes.back())))
                    return false;
            }
            else if (IsXType(object, "AnimationSet"))
            {
                scene.sets.emplace_back();
                if (!Within(object, ReadAnimationSet(object, scene.sets.back())))
                    return false;
            }
            else if (IsXType(object, "AnimTicksPerSecond"))
            {
                XObjectReader reader(tree, object);
                // A rate of zero is refused along with a missing or extra value. If the object
                // occurs more than once, the last one counts.
                if (!Within(object, reader.Dword(scene.ticksPerSecond) && scene.ticksPerSecond != 0 &&
                                        reader.AtEnd()))
                    return false;
                scene.hasTicksPerSecond = true;
            }
        }
        return true;
    }

    // The object that failed, in words; called after Read returned false.
    std::string Problem() const
    {
        if (!failed)
            return "its objects cannot be read";
        // Type and name come from the file, so each is cut to 40 characters to keep the message
        // short.
        std::string shown = std::string(failed->type.substr(0, 40));
        if (!failed->name.empty())
            shown += " \"" + std::string(failed->name.substr(0, 40)) + "\"";
        // Bytes outside printable ASCII become '?'. This holds whether char is signed or not: a
        // byte above 0x7F is either negative, so below 0x20, or greater than 0x7E.
        for (char& c : shown)
            if (c < 0x20 || c > 0x7E)
                c = '?';
        return shown + " holds what its template does not allow (a count past its values, an index past what "
                       "it names, "
                       "lists of different lengths, values left over, or a reference to nothing of the kind "
                       "it needs)";
    }

private:
    // `ok`, noting `object` as the one that failed unless an object inside it already was.
    bool Within(const XObject& object, bool ok)
    {
        // The argument `ok` is worked out before this body runs, so nested objects report first.
        // If a MeshNormals inside a Mesh inside a Frame fails, MeshNormals is noted and the two
        // outer calls leave it in place.
        if (!ok && !failed)
            failed = &object;
        return ok;
    }

    const XObject& At(std::uint32_t index) const { return tree.objects[index]; }

    // The object a child slot stands for: the child itself, or what a reference names (null for
    // a reference that names nothing).
    const XObject* Resolve(const XObject& child) const
    {
        if (!child.reference)
            return &child;
        return child.target == kNoXObject ? nullptr : &At(child.target);
    }

    // Calls itself for each nested Frame, filling the child in place. The recursion adds only to
    // the child's own vectors, so the reference to children.back() stays valid while it runs.
    bool ReadFrame(const XObject& object, XFrameData& frame)
    {
        frame.name = object.name;
        for (std::uint32_t i = object.firstChild; i != kNoXObject; i = At(i).nextSibling)
        {
            const XObject& child = At(i);
            if (child.reference)
            {
                // A frame may place a mesh defined elsewhere; references to frames are not
                // followed, which keeps the hierarchy a tree.
                const XObject* target = Resolve(child);
                // A reference that names nothing, or something other than a mesh, is passed over
                // without an error. Each reference reads the mesh anew, so two frames naming the
                // same mesh get separate copies.
                if (target && IsXType(*target, "Mesh"))
                {
                    frame.meshes.emplace_back();
                    if (!Within(*target, ReadMesh(*target, frame.meshes.back())))
                        return false;
                }
            }
            else if (IsXType(child, "FrameTransformMatrix"))
            {
                XObjectReader reader(tree, child);
                // Exactly 16 values are accepted. A second matrix in the same frame would
                // overwrite the first.
                if (!Within(child, ReadMatrix(reader, frame.matrix) && reader.AtEnd()))
                    return false;
            }
            else if (IsXType(child, "Frame"))
            {
                frame.children.emplace_back();
                if (!Within(child, ReadFrame(child, frame.children.back())))
                    return false;
            }
            else if (IsXType(child, "Mesh"))
            {
                frame.meshes.emplace_back();
                if (!Within(child, ReadMesh(child, frame.meshes.back())))
                    return false;
            }
        }
        return true;
    }

    // Reads the mesh's own positions and polygons first, then its child objects. The order matters
    // because the children are checked against positions, polygonSizes and corners.
    bool ReadMesh(const XObject& object, XMeshData& mesh)
    {
        mesh.name = object.name;
        XObjectReader reader(tree, object);
        std::uint32_t vertexCount, faceCount;
        if (!ReadCount(reader, 3, vertexCount))
            return false;
        mesh.positions.resize(vertexCount);
        for (D3DXVECTOR3& p : mesh.positions)
            if (!ReadVector(reader, p))
                return false;
        // Each polygon takes at least one value, its corner count, which is the bound used here.
        if (!ReadCount(reader, 1, faceCount))
            return false;
        mesh.polygonSizes.resize(faceCount);
        // Three corners per polygon is only an estimate, capped by the values left. Two quads
        // leave 2 + 8 = 10 values, so 6 corners are reserved and the vector grows to 8.
        mesh.corners.reserve(std::min<std::size_t>(reader.Remaining(), std::size_t(faceCount) * 3));
        for (std::uint32_t& size : mesh.polygonSizes)
        {
            if (!ReadCount(reader, 1, size))
                return false;
            for (std::uint32_t c = 0; c < size; ++c)
            {
                std::uint32_t index;
                // Later code can index positions with any stored corner, because an index equal to
                // or past the vertex count fails here.
                if (!reader.Dword(index) || index >= vertexCount)
                    return false;
                mesh.corners.push_back(index);
            }
        }
        if (!reader.AtEnd())
            return false;

        for (std::uint32_t i = object.firstChild; i != kNoXObject; i = At(i).nextSibling)
        {
            const XObject& child = At(i);
            if (child.reference)
                continue;
            // Stays true for a child of an unknown type, which is thereby skipped rather than
            // refused.
            bool ok = true;
            if (IsXType(child, "MeshNormals"))
                ok = ReadNormals(child, mesh);
            else if (IsXType(child, "MeshTextureCoords"))
                ok = ReadTextureCoords(child, mesh);
            else if (IsXType(child, "MeshVertexColors"))
                ok = ReadVertexColors(child, mesh);
            else if (IsXType(child, "MeshMaterialList"))
                ok = ReadMaterialList(child, mesh);
            else if (IsXType(child, "XSkinMeshHeader"))
                ok = ReadSkinHeader(child, mesh);
            else if (IsXType(child, "SkinWeights"))
                ok = ReadSkinWeights(child, mesh);
            if (!Within(child, ok))
                return false;
        }
        return true;
    }

    // Relies on the polygons already being in the mesh. The values after the normals must be one
    // size per polygon plus one index per corner, in the same polygon order: two triangles need 2
    // + 6 = 8.
    bool ReadNormals(const XObject& object, XMeshData& mesh)
    {
        XObjectReader reader(tree, object);
        std::uint32_t normalCount, faceCount;
        if (!ReadCount(reader, 3, normalCount))
            return false;
        mesh.normals.resize(normalCount);
        for (D3DXVECTOR3& n : mesh.normals)
            if (!ReadVector(reader, n))
                return false;
        // Every polygon names as many normals as it has corners.
        if (!reader.Dword(faceCount) || faceCount != mesh.polygonSizes.size() ||
            reader.Remaining() != mesh.polygonSizes.size() + mesh.corners.size())
            return false;
        // Sized once to match `corners`, so the same position in both vectors describes the same
        // corner. The running `corner` below cannot pass the end, since each size must equal the
        // mesh's own.
        mesh.normalCorners.resize(mesh.corners.size());
        std::size_t corner = 0;
        for (const std::uint32_t size : mesh.polygonSizes)
        {
            std::uint32_t n;
            if (!reader.Dword(n) || n != size)
                return false;
            // The increment happens inside the read, so `corner - 1` in the second test is the
            // index just stored.
            for (std::uint32_t c = 0; c < size; ++c)
                if (!reader.Dword(mesh.normalCorners[corner++]) ||
                    mesh.normalCorners[corner - 1] >= normalCount)
                    return false;
        }
        mesh.hasNormals = true;
        return reader.AtEnd();
    }

    // The pairs are matched to positions by order alone, so the count has to equal the number of
    // positions exactly.
    bool ReadTextureCoords(const XObject& object, XMeshData& mesh)
    {
        XObjectReader reader(tree, object);
        std::uint32_t count;
        if (!ReadCount(reader, 2, count) || count != mesh.positions.size())
            return false;
        mesh.textureCoords.resize(count);
        for (D3DXVECTOR2& uv : mesh.textureCoords)
            if (!reader.Float(uv.x) || !reader.Float(uv.y))
                return false;
        mesh.hasTextureCoords = true;
        return reader.AtEnd();
    }

    // Each entry is five values: a vertex index and four colour channels. Entries may cover only
    // some vertices and come in any order; a vertex listed twice takes the later colour.
    bool ReadVertexColors(const XObject& object, XMeshData& mesh)
    {
        XObjectReader reader(tree, object);
        std::uint32_t count;
        if (!ReadCount(reader, 5, count))
            return false;
        // Filling with white first gives vertices without an entry a defined colour and keeps the
        // vector as long as positions.
        mesh.colors.assign(mesh.positions.size(), D3DCOLOR_ARGB(255, 255, 255, 255));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint32_t vertex;
            D3DCOLORVALUE color;
            if (!reader.Dword(vertex) || vertex >= mesh.positions.size() || !ReadColor(reader, color, true))
                return false;
            mesh.colors[vertex] = PackColor(color);
        }
        mesh.hasColors = true;
        return reader.AtEnd();
    }

    // The material count is read without a bound because the materials are child objects, not
    // values here. It is instead held against the children found at the end.
    bool ReadMaterialList(const XObject& object, XMeshData& mesh)
    {
        XObjectReader reader(tree, object);
        std::uint32_t materialCount, idCount;
        if (!reader.Dword(materialCount) || !ReadCount(reader, 1, idCount))
            return false;
        const std::size_t faceCount = mesh.polygonSizes.size();
        // One id per polygon, or a single id for all of them.
        if (idCount != faceCount && idCount != 1)
            return false;
        // A single id may come for a mesh without faces, so the ids are read before they are
        // spread over the faces.
        mesh.polygonMaterials.resize(idCount);
        for (std::uint32_t& id : mesh.polygonMaterials)
            if (!reader.Dword(id) || id >= materialCount)
                return false;
        if (idCount == 1)
            mesh.polygonMaterials.assign(faceCount, mesh.polygonMaterials[0]);
        if (!reader.AtEnd())
            return false;

        for (std::uint32_t i = object.firstChild; i != kNoXObject; i = At(i).nextSibling)
        {
            // A material may be nested here or defined elsewhere and referenced. A reference that
            // names nothing fails, while a child of another type is passed over.
            const XObject* material = Resolve(At(i));
            if (!material)
                return false;
            if (!IsXType(*material, "Material"))
                continue;
            // Stops at the first material beyond the declared count, before storing it.
            if (mesh.materials.size() == materialCount)
                return false;
            mesh.materials.emplace_back();
            if (!Within(*material, ReadMaterial(*material, mesh.materials.back())))
                return false;
        }
        mesh.hasMaterialList = true;
        // Equality is what makes the ids usable: they were checked against materialCount, so they
        // are valid indices into `materials` only if that many were read.
        return mesh.materials.size() == materialCount;
    }

    // Expects 11 values in this order: four for diffuse, one for power, three for specular and
    // three for emissive.
    bool ReadMaterial(const XObject& object, XMaterialData& material)
    {
        XObjectReader reader(tree, object);
        D3DMATERIAL9& m = material.material;
        if (!ReadColor(reader, m.Diffuse, true) || !reader.Float(m.Power) ||
            !ReadColor(reader, m.Specular, false) || !ReadColor(reader, m.Emissive, false) || !reader.AtEnd())
            return false;
        m.Ambient = D3DCOLORVALUE{0, 0, 0, 0};
        // ReadColor left these two alphas at 1 because the file gives them no fourth value; they
        // are cleared here.
        m.Specular.a = m.Emissive.a = 0.0f;
        for (std::uint32_t i = object.firstChild; i != kNoXObject; i = At(i).nextSibling)
        {
            const XObject& child = At(i);
            if (child.reference || !IsXType(child, "TextureFilename"))
                continue;
            XObjectReader name(tree, child);
            std::string_view text;
            if (!name.String(text) || !name.AtEnd())
                return false;
            // Assigning the view copies the characters, so the scene does not depend on the tree.
            // With several TextureFilename children the last one wins.
            material.textureFileName = text;
        }
        return true;
    }

    // The three figures are stored as stated, not compared with the weights; the number of bones
    // actually read is the size of `bones`.
    bool ReadSkinHeader(const XObject& object, XMeshData& mesh)
    {
        XObjectReader reader(tree, object);
        if (!reader.Dword(mesh.maxWeightsPerVertex) || !reader.Dword(mesh.maxWeightsPerFace) ||
            !reader.Dword(mesh.boneCount) || !reader.AtEnd())
            return false;
        mesh.hasSkinHeader = true;
        return true;
    }

    // The layout is all indices, then all weights in the same order, then the matrix. Three
    // vertices therefore need 3 + 3 + 16 = 22 values after the count. Each SkinWeights object adds
    // one bone to the mesh.
    bool ReadSkinWeights(const XObject& object, XMeshData& mesh)
    {
        XObjectReader reader(tree, object);
        XSkinWeightsData bone;
        std::string_view name;
        std::uint32_t count;
        // A weight for every vertex index, then the 16 numbers of the offset matrix.
        if (!reader.String(name) || !reader.Dword(count) || reader.Remaining() != std::size_t(count) * 2 + 16)
            return false;
        bone.boneName = name;
        bone.vertices.resize(count);
        bone.weights.resize(count);
        for (std::uint32_t& v : bone.vertices)
            if (!reader.Dword(v) || v >= mesh.positions.size())
                return false;
        for (float& w : bone.weights)
            if (!reader.Float(w))
                return false;
        if (!ReadMatrix(reader, bone.offset) || !reader.AtEnd())
            return false;
        // The bone is built in a local and added only once complete, so `bones` has no half-read
        // entry.
        mesh.bones.push_back(std::move(bone));
        return true;
    }

    bool ReadAnimationSet(const XObject& object, XAnimationSetData& set)
    {
        set.name = object.name;
        for (std::uint32_t i = object.firstChild; i != kNoXObject; i = At(i).nextSibling)
        {
            const XObject& child = At(i);
            if (child.reference || !IsXType(child, "Animation"))
                continue;
            XAnimationData animation;
            bool targeted = false;
            // Every animation is read and checked, but one without a frame reference has nothing
            // to move and is dropped below.
            if (!Within(child, ReadAnimation(child, animation, targeted)))
                return false;
            if (targeted)
                set.animations.push_back(std::move(animation));
        }
        return true;
    }

    // `targeted` is reported apart from the name because a referenced frame may be unnamed,
    // leaving `target` empty though a target exists. If there are several references, the last one
    // decides.
    bool ReadAnimation(const XObject& object, XAnimationData& animation, bool& targeted)
    {
        for (std::uint32_t i = object.firstChild; i != kNoXObject; i = At(i).nextSibling)
        {
            const XObject& child = At(i);
            if (child.reference)
            {
                // The frame the keys move, which must exist.
                const XObject* frame = Resolve(child);
                if (!frame || !IsXType(*frame, "Frame"))
                    return false;
                animation.target = frame->name;
                targeted = true;
            }
            else if (IsXType(child, "AnimationKey"))
            {
                if (!Within(child, ReadKeys(child, animation)))
                    return false;
            }
            else if (IsXType(child, "AnimationOptions"))
            {
                XObjectReader reader(tree, child);
                std::uint32_t openClosed, quality;
                if (!Within(child, reader.Dword(openClosed) && reader.Dword(quality) && reader.AtEnd()))
                    return false;
                // Only the value 1 means open; any other number counts as closed. `quality` is
                // read just to check that the object holds two values.
                animation.open = openClosed == 1;
            }
        }
        return true;
    }

    // Appends to the list chosen by the kind, so several AnimationKey objects of one kind in an
    // animation add up. Keys are neither sorted nor checked for repeated times.
    bool ReadKeys(const XObject& object, XAnimationData& animation)
    {
        XObjectReader reader(tree, object);
        std::uint32_t kind, count;
        // Each key is at least a time and a value count.
        if (!reader.Dword(kind) || !ReadCount(reader, 2, count))
            return false;
        std::uint32_t size;
        // `size` is the number of floats per key: four for a rotation, three for a scale (1) or
        // position (2), sixteen for a matrix. Kinds 3 and 4 are treated alike.
        switch (kind)
        {
        case 0:
            size = 4;
            break;
        case 1:
        case 2:
            size = 3;
            break;
        case 3:
        case 4:
            size = 16;
            break;
        default:
            return false;
        }
        // Repeats the count check now that the key size is known: a rotation key takes 2 + 4 = 6
        // values, so 10 keys need 60.
        if (count > reader.Remaining() / (2 + size))
            return false;
        for (std::uint32_t k = 0; k < count; ++k)
        {
            std::uint32_t time, n;
            // Each key states its own value count, which must agree with the kind, or the reads
            // that follow would fall out of step.
            if (!reader.Dword(time) || !reader.Dword(n) || n != size)
                return false;
            // A float holds whole ticks exactly up to 16777216; beyond that, neighbouring times
            // may round to the same value.
            const float ticks = float(time);
            if (kind == 0)
            {
                D3DXKEY_QUATERNION key{ticks, {}};
                // The file puts w first, while the D3DX quaternion stores it last, so the members
                // are filled by name.
                if (!reader.Float(key.Value.w) || !reader.Float(key.Value.x) || !reader.Float(key.Value.y) ||
                    !reader.Float(key.Value.z))
                    return false;
                animation.rotationKeys.push_back(key);
            }
            else if (kind == 1 || kind == 2)
            {
                D3DXKEY_VECTOR3 key{ticks, {}};
                if (!ReadVector(reader, key.Value))
                    return false;
                (kind == 1 ? animation.scaleKeys : animation.positionKeys).push_back(key);
            }
            else
            {
                XMatrixKey key{ticks, {}};
                if (!ReadMatrix(reader, key.value))
                    return false;
                animation.matrixKeys.push_back(key);
            }
        }
        return reader.AtEnd();
    }

    const XFileTree& tree;
    // Points into tree.objects, not into the scene, so it still holds after the partly read scene
    // is thrown away.
    const XObject* failed = nullptr;
};

} // namespace

// The caller's scene is replaced in every case: filled on S_OK, empty on a reported failure.
// `*problem` is written only on failure, so an earlier text survives a success.
HRESULT ReadXScene(const XFileTree& tree, XSceneData& scene, std::string* problem)
{
    scene = XSceneData{};
    const auto failure = [&](HRESULT result, std::string why)
    {
        // Drops whatever was read before the error, so a caller does not see half a scene.
        scene = XSceneData{};
        if (problem)
            *problem = std::move(why);
        return result;
    };
    // Read starts from object 0, so an empty list has to be turned away first.
    if (tree.objects.empty())
        return failure(D3DXERR_INVALIDDATA, "nothing was parsed");
    // The vectors and strings grow while reading and can run out of memory; bad_alloc becomes a
    // result code here, while other exceptions pass through to the caller.
    try
    {
        SceneReader reader(tree);
        if (reader.Read(scene))
            return S_OK;
        return failure(D3DXERR_INVALIDDATA, reader.Problem());
    }
    catch (const std::bad_alloc&)
    {
        return failure(E_OUTOFMEMORY, "out of memory");
    }
}
