// libFuzzer entry: any bytes through the scene reader, flat and keeping groups, and the data of
// every entity it reads through every entity record. A load may fail with a code and a decoder
// may refuse the data; neither may crash, leak or read bytes it was not given, and what a record
// decodes must encode back to the very bytes it came from.

#include "worldfile/KscEntityRecords.h"
#include "worldfile/KscSceneReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
template <class Record> void RoundTrip(const std::vector<uint8_t>& data)
{
    // An exact-size copy, so that a read past the data is caught.
    const std::vector<uint8_t> exact(data);
    const std::optional<Record> record = Record::Decode(exact);
    if (!record)
        return;
    const std::optional<std::vector<uint8_t>> encoded = record->Encode();
    if (!encoded || *encoded != exact)
        std::abort();
}

// Every decoder sees every entity, whatever its class, so each meets data made for the others.
void DecodeEntity(const KscEntity& entity)
{
    RoundTrip<KscLightRecord>(entity.data);
    RoundTrip<KscSkyBoxRecord>(entity.data);
    RoundTrip<KscMeshReferenceRecord>(entity.data);
    RoundTrip<KscTreeRecord>(entity.data);
}

void DecodeGroup(const KscGroup& group)
{
    for (const auto& child : group.children)
    {
        if (const auto* entity = dynamic_cast<const KscEntity*>(child.get()))
            DecodeEntity(*entity);
        else if (const auto* inner = dynamic_cast<const KscGroup*>(child.get()))
            DecodeGroup(*inner);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint32_t options : {0u, KscSceneReader::KeepGroups})
    {
        KscSceneReader reader;
        try
        {
            reader.LoadMemory(data, size, options);
        }
        catch (KscErrorCode)
        {
        }
        // What a failed load read before it stopped is decoded as well.
        for (const auto& entity : reader.entities)
            DecodeEntity(*entity);
        for (const auto& group : reader.groups)
            DecodeGroup(*group);
    }
    return 0;
}
