// The walk follows the decoder's reading step by step: markers found the way it finds them (fill
// bytes skipped, stray bytes before the frame header passed over, entropy-coded data ended at the
// first marker that is not a restart), segments consumed as far as it consumes them, and missing
// bytes read as zero as it reads them. It stops where the decoder would give up.

#include "platform/d3dx/texture/JpegTables.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int kNoMarker = 0xFF;
constexpr int kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA, kLineCount = 0xDC;
constexpr int kRestartInterval = 0xDD, kQuantTable = 0xDB, kHuffmanTable = 0xC4, kComment = 0xFE;
constexpr int kMaxCodes = 256;

bool IsFrameHeader(int marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}

bool IsRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

enum class Step
{
    Go,           // the decoder reads on
    DecoderStops, // the decoder gives up here before any harm
    Unsafe,       // the decoder would overrun its Huffman arrays or decode with one never filled
};

class JpegWalk
{
public:
    explicit JpegWalk(const std::vector<BYTE>& file) : file(file) {}

    Step Walk()
    {
        if (NextMarker() != kStartOfImage)
            return Step::DecoderStops;
        const Step header = WalkToFrame();
        if (header != Step::Go)
            return header;
        return WalkScans();
    }

    // After Walk: whether the scans ended at an end-of-image marker and their entropy-coded data
    // holds at least the fewest bits the frame's blocks can be coded in. Every block of a baseline
    // frame takes a DC code and an end-of-block code, one bit each at the least; a progressive
    // frame's first DC pass takes one bit per block.
    bool ScansCoverFrame() const
    {
        const std::uint64_t bitsPerBlock = progressive ? 1 : 2;
        return reachedEnd && frameBlocks > 0 && entropyBytes * 8 >= frameBlocks * bitsPerBlock;
    }

private:
    BYTE Byte() { return at < file.size() ? file[at++] : 0; }
    int Word()
    {
        const int high = Byte();
        return high << 8 | Byte();
    }
    void Skip(size_t count) { at = count < file.size() - at ? at + count : file.size(); }
    bool AtEnd() const { return at >= file.size(); }

    int NextMarker()
    {
        if (pending != kNoMarker)
        {
            const int marker = pending;
            pending = kNoMarker;
            return marker;
        }
        BYTE x = Byte();
        if (x != 0xFF)
            return kNoMarker;
        while (x == 0xFF)
            x = Byte();
        return x;
    }

    // Before the frame header the decoder passes over stray bytes between segments.
    Step WalkToFrame()
    {
        int marker = NextMarker();
        while (!IsFrameHeader(marker))
        {
            const Step step = Segment(marker);
            if (step != Step::Go)
                return step;
            marker = NextMarker();
            while (marker == kNoMarker)
            {
                if (AtEnd())
                    return Step::DecoderStops;
                marker = NextMarker();
            }
        }
        progressive = marker == 0xC2;
        return FrameHeader();
    }

    // The blocks the scans must code: each component's samples, ceil(width · h / hmax) by
    // ceil(height · v / vmax), in blocks of 8 × 8.
    Step FrameHeader()
    {
        const size_t start = at;
        const int length = Word();
        Byte(); // precision
        const std::uint64_t height = std::uint64_t(Word()), width = std::uint64_t(Word());
        const unsigned components = Byte();
        if (length != 8 + 3 * static_cast<int>(components) || components < 1 || components > 4 ||
            width == 0 || height == 0)
            return Step::DecoderStops;
        unsigned horizontal[4] = {}, vertical[4] = {}, largestH = 1, largestV = 1;
        for (unsigned i = 0; i < components; ++i)
        {
            Byte();
            const BYTE sampling = Byte();
            Byte();
            horizontal[i] = sampling >> 4;
            vertical[i] = sampling & 15;
            if (horizontal[i] < 1 || horizontal[i] > 4 || vertical[i] < 1 || vertical[i] > 4)
                return Step::DecoderStops;
            largestH = std::max(largestH, horizontal[i]);
            largestV = std::max(largestV, vertical[i]);
        }
        for (unsigned i = 0; i < components; ++i)
        {
            const std::uint64_t columns = (width * horizontal[i] + largestH - 1) / largestH;
            const std::uint64_t rows = (height * vertical[i] + largestV - 1) / largestV;
            frameBlocks += ((columns + 7) / 8) * ((rows + 7) / 8);
        }
        at = start;
        return SkipLength();
    }

    Step WalkScans()
    {
        for (int marker = NextMarker();; marker = NextMarker())
        {
            if (marker == kEndOfImage)
            {
                reachedEnd = true;
                return Step::Go;
            }
            Step step = Step::Go;
            if (marker == kStartOfScan)
            {
                step = ScanHeader();
                entropyBytes += SkipEntropyCodedData();
            }
            else if (marker == kLineCount)
                step = FourByteSegment();
            else
                step = Segment(marker);
            if (step != Step::Go)
                return step;
        }
    }

    // A length of 4 and one 16-bit value.
    Step FourByteSegment()
    {
        const bool sound = Word() == 4;
        Word();
        return sound ? Step::Go : Step::DecoderStops;
    }

    Step SkipLength()
    {
        const int length = Word();
        if (length < 2)
            return Step::DecoderStops;
        Skip(size_t(length - 2));
        return Step::Go;
    }

    // A baseline scan decodes with the DC and AC tables of each of its components; a progressive one
    // with the DC tables on its first DC pass, with the AC tables on an AC pass, and with none on a
    // DC refinement.
    Step ScanHeader()
    {
        const int length = Word();
        const unsigned components = Byte();
        if (components < 1 || components > 4 || length != 6 + 2 * static_cast<int>(components))
            return Step::DecoderStops;
        BYTE tables[4] = {};
        for (unsigned i = 0; i < components; ++i)
        {
            Byte();
            tables[i] = Byte();
            if ((tables[i] >> 4) > 3 || (tables[i] & 15) > 3)
                return Step::DecoderStops;
        }
        const int spectralStart = Byte();
        Byte();
        const int approximationHigh = Byte() >> 4;
        const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
        const bool usesAc = !progressive || spectralStart != 0;
        for (unsigned i = 0; i < components; ++i)
            if ((usesDc && !defined[0][tables[i] >> 4]) || (usesAc && !defined[1][tables[i] & 15]))
                return Step::Unsafe;
        return Step::Go;
    }

    // Ends at the first marker other than a restart; stuffed zeros and fill bytes belong to the data.
    // Answers the bytes before that marker.
    size_t SkipEntropyCodedData()
    {
        const size_t start = at;
        while (at < file.size())
        {
            if (file[at++] != 0xFF)
                continue;
            const size_t markerStart = at - 1;
            while (at < file.size() && file[at] == 0xFF)
                ++at;
            if (at >= file.size())
                return markerStart - start;
            const BYTE next = file[at++];
            if (next != 0 && !IsRestart(next))
            {
                pending = next;
                return markerStart - start;
            }
        }
        return at - start;
    }

    Step Segment(int marker)
    {
        switch (marker)
        {
        case kRestartInterval:
            return FourByteSegment();
        case kQuantTable:
            return QuantTables();
        case kHuffmanTable:
            return HuffmanTables();
        default:
            if ((marker >= 0xE0 && marker <= 0xEF) || marker == kComment)
                return SkipLength();
            return Step::DecoderStops;
        }
    }

    Step QuantTables()
    {
        int left = Word() - 2;
        while (left > 0)
        {
            const int kind = Byte();
            const int precision = kind >> 4;
            if (precision > 1 || (kind & 15) > 3)
                return Step::DecoderStops;
            Skip(precision ? 128 : 64);
            left -= precision ? 129 : 65;
        }
        return left == 0 ? Step::Go : Step::DecoderStops;
    }

    // Each table's code counts are summed before the decoder stores a code of it.
    Step HuffmanTables()
    {
        int left = Word() - 2;
        while (left > 0)
        {
            const int kind = Byte();
            if ((kind >> 4) > 1 || (kind & 15) > 3)
                return Step::DecoderStops;
            int codes = 0;
            for (int length = 0; length < 16; ++length)
                codes += Byte();
            if (codes > kMaxCodes)
                return Step::Unsafe;
            defined[kind >> 4][kind & 15] = true;
            Skip(size_t(codes));
            left -= 17 + codes;
        }
        return left == 0 ? Step::Go : Step::DecoderStops;
    }

    const std::vector<BYTE>& file;
    size_t at = 0;
    int pending = kNoMarker;
    bool progressive = false;
    bool defined[2][4] = {}; // Huffman tables filled so far: DC and AC, four slots each
    std::uint64_t frameBlocks = 0;
    std::uint64_t entropyBytes = 0; // restarts, stuffing and fill bytes included: a bound from above
    bool reachedEnd = false;
};
} // namespace

bool JpegTablesFit(const std::vector<BYTE>& file)
{
    return JpegWalk(file).Walk() != Step::Unsafe;
}

bool JpegScansCoverFrame(const std::vector<BYTE>& file)
{
    JpegWalk walk(file);
    return walk.Walk() == Step::Go && walk.ScansCoverFrame();
}
