// libFuzzer entry: any bytes through the scene reader, flat and keeping groups. A load may fail
// with a code; it must never crash, leak or read bytes it was not given.

#include "worldfile/KscSceneReader.h"

#include <cstddef>
#include <cstdint>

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
    }
    return 0;
}
