#pragma once
// The block compression of the `tzip` and `bzip` forms of .x files.

#include "platform/core/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

// Inflates the blocks that follow a compressed file's 16-byte header into `out`, which receives
// the header again (so the result reads as an uncompressed file) followed by every block's bytes.
// `blocks` starts at the u32 total size (header included) and runs to the end of the file. Each
// block is u16 inflated size (at most 32768), u16 stored size, the bytes "CK" and raw deflate data
// that may refer back into the previous 32 KB of output. Refuses with D3DXERR_INVALIDDATA a cut
// or corrupt block, a block that inflates to another size than it says, and a total other than the
// one stated; output never grows past the stated total or what the blocks present inflate to, so
// a forged total allocates nothing. E_OUTOFMEMORY when the output cannot be held.
HRESULT InflateMsZip(std::string_view header, std::string_view blocks, std::string& out);
