#pragma once
// Whether stb_image may be given a JPEG file. Its Huffman table reader fills fixed arrays of 256
// codes from the counts a DHT segment declares before it checks them, so a table claiming more
// writes past its arrays; and a scan that decodes with a table no DHT filled indexes with whatever
// the memory held. The loader walks the segments the way the decoder will and refuses such a file
// first.

#include "platform/core/WinTypes.h"

#include <vector>

// False when some DHT table the decoder would read declares more than 256 codes, or a scan would
// decode with a Huffman table no DHT before it defined. True for every other file, including those
// the decoder refuses by itself.
bool JpegTablesFit(const std::vector<BYTE>& file);
