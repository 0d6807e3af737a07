/*
 * Maps the library's error codes to string literals, which the caller must not free. A code added
 * to the header needs its own case here, or it is reported as "unknown".
 */
#include "worldfile/KscError.h"

const char* KscErrorName(KscErrorCode code)
{
    switch (code)
    {
    case KscErrorInvalidFile:
        return "KscErrorInvalidFile";
    case KscErrorWrongMode:
        return "KscErrorWrongMode";
    case KscErrorBadMarker:
        return "KscErrorBadMarker";
    case KscErrorBadContext:
        return "KscErrorBadContext";
    case KscErrorNullBlock:
        return "KscErrorNullBlock";
    case KscErrorOutOfMemory:
        return "KscErrorOutOfMemory";
    case KscErrorOpenFailed:
        return "KscErrorOpenFailed";
    case KscErrorNoFile:
        return "KscErrorNoFile";
    default:
        return "unknown";
    }
}
