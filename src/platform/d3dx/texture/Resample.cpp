// Box resampling works in exact integers: along an axis of `from` source texels scaled to `to`,
// target texel t covers [t·from, (t+1)·from) in units of 1/to, and source texel i covers
// [i·to, (i+1)·to); their overlap is the weight, and the weights of one target texel sum to `from`.

#include "platform/d3dx/texture/Resample.h"

#include <algorithm>
#include <cstdint>

namespace
{
// One source texel's share in a target texel along a single axis.
struct Tap
{
    UINT index;
    std::uint64_t weight;
};

struct AxisTaps
{
    std::vector<UINT> start; // per target texel, its first tap; one more entry ends the last
    std::vector<Tap> taps;
};

// Lists, for one axis, which source texels each target texel covers and by how much. From 3 to 2,
// target 0 takes texel 0 with weight 2 and texel 1 with weight 1; target 1 takes texel 1 with
// weight 1 and texel 2 with weight 2. The starts are then 0, 2, 4.
AxisTaps BoxTaps(UINT from, UINT to)
{
    AxisTaps axis;
    axis.start.reserve(to + 1);
    for (UINT t = 0; t < to; ++t)
    {
        axis.start.push_back(UINT(axis.taps.size()));
        const std::uint64_t begin = std::uint64_t(t) * from, end = begin + from;
        // The division finds the first source texel reaching into the range, so earlier ones are
        // never visited.
        for (UINT i = UINT(begin / to); i < from && std::uint64_t(i) * to < end; ++i)
        {
            const std::uint64_t low = std::max<std::uint64_t>(begin, std::uint64_t(i) * to);
            const std::uint64_t high = std::min<std::uint64_t>(end, std::uint64_t(i + 1) * to);
            if (high > low)
                axis.taps.push_back({i, high - low});
        }
    }
    axis.start.push_back(UINT(axis.taps.size()));
    return axis;
}

// The axes are independent, so a source texel's weight is the product of its two tap weights.
// These products sum to source width times height for every target texel, which is why one total
// serves as divisor throughout.
ArgbImage BoxResample(const ArgbImage& source, UINT width, UINT height)
{
    const AxisTaps across = BoxTaps(source.width, width), down = BoxTaps(source.height, height);
    const std::uint64_t total = std::uint64_t(source.width) * source.height;
    ArgbImage result(width, height);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
        {
            std::uint64_t sums[4] = {};
            for (UINT j = down.start[y]; j < down.start[y + 1]; ++j)
                for (UINT i = across.start[x]; i < across.start[x + 1]; ++i)
                {
                    const std::uint64_t weight = down.taps[j].weight * across.taps[i].weight;
                    const DWORD texel = source.At(across.taps[i].index, down.taps[j].index);
                    // Each channel is averaged on its own, so alpha does not influence how much a
                    // texel's colour counts.
                    for (int c = 0; c < 4; ++c)
                        sums[c] += weight * ((texel >> (8 * c)) & 0xFF);
                }
            DWORD texel = 0;
            // Adding half the total rounds to nearest: values 10 and 11 with equal weights sum to
            // 21, and (21 + 1) / 2 gives 11.
            for (int c = 0; c < 4; ++c)
                texel |= DWORD((sums[c] + total / 2) / total) << (8 * c);
            result.At(x, y) = texel;
        }
    return result;
}

// The 64-bit product avoids overflow, and x below width keeps the index inside the source. From 5
// texels to 2, targets 0 and 1 read texels 0 and 2.
ArgbImage PointResample(const ArgbImage& source, UINT width, UINT height)
{
    ArgbImage result(width, height);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            result.At(x, y) = source.At(UINT(std::uint64_t(x) * source.width / width),
                                        UINT(std::uint64_t(y) * source.height / height));
    return result;
}

// Stopping at the smaller of the two sizes keeps both images in bounds; texels beyond the source
// stay as the new image was created.
ArgbImage Crop(const ArgbImage& source, UINT width, UINT height)
{
    ArgbImage result(width, height);
    for (UINT y = 0; y < std::min(height, source.height); ++y)
        for (UINT x = 0; x < std::min(width, source.width); ++x)
            result.At(x, y) = source.At(x, y);
    return result;
}
} // namespace

ArgbImage ResampleImage(const ArgbImage& source, UINT width, UINT height, ResampleFilter filter)
{
    // An unchanged size needs no filter, so the source is returned as it is whichever one was
    // asked for.
    if (source.width == width && source.height == height)
        return source;
    switch (filter)
    {
    case ResampleFilter::None:
        return Crop(source, width, height);
    case ResampleFilter::Point:
        return PointResample(source, width, height);
    case ResampleFilter::Box:
        break;
    }
    return BoxResample(source, width, height);
}
