#pragma once
// The codes the world file library throws by value. Every failure of a load is one of these;
// nothing else leaves the library.

#include <cstdint>

using KscErrorCode = std::uint32_t;

// The header check failed, or the file's contents run out or do not fit where they must.
constexpr KscErrorCode KscErrorInvalidFile = 0x89671B58;
constexpr KscErrorCode KscErrorWrongMode = 0x89671B59;
// Framing: "HEAD" or "FOOT" missing, or chunk lengths that leave the enclosing chunk or file.
constexpr KscErrorCode KscErrorBadMarker = 0x89671B5B;
constexpr KscErrorCode KscErrorBadContext = 0x89671B5D;
constexpr KscErrorCode KscErrorNullBlock = 0x89671B5F;
constexpr KscErrorCode KscErrorOutOfMemory = 0x89671B60;
constexpr KscErrorCode KscErrorOpenFailed = 0x89671B61;
constexpr KscErrorCode KscErrorNoFile = 0x89671B62;

// The code's name ("KscErrorBadMarker"), or "unknown" for a value that is not a code.
const char* KscErrorName(KscErrorCode code);
