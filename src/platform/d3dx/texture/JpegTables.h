#pragma once
// Whether stb_image may be given a JPEG file. Its Huffman table reader fills fixed arrays of 256
// codes from the counts a DHT segment declares before it checks them, so a table claiming more
// writes past its arrays; and a scan that decodes with a table no DHT filled indexes with whatever
// the memory held. It also reads missing entropy-coded data as zeros and reports success, so a
// small file whose frame claims a large picture allocates all of it and yields blank texels. The
// loader walks the segments the way the decoder will and refuses such files first.

#include "platform/core/WinTypes.h"

#include <vector>

// False when some DHT table the decoder would read declares more than 256 codes, or a scan would
// decode with a Huffman table no DHT before it defined. True for every other file, including those
// the decoder refuses by itself.
bool JpegTablesFit(const std::vector<BYTE>& file);

// True when the walk reaches an end-of-image marker after the last scan and the scans' entropy-
// coded data could code every block of the frame (at least one bit per block, two for a baseline
// frame). False for a file cut short or without a frame, and for one whose frame is larger than
// its data can describe.
bool JpegScansCoverFrame(const std::vector<BYTE>& file);
