// Texture loading as the scene does it (D3DX_DEFAULT size, 3 levels, DXT3, managed) on the
// recording device, from a 512 × 512 PNG and from a 1024 × 1024 DXT3 DDS with its chain, beside
// the parts of the PNG load: stb_image's decoding alone, and the DXT3 encoding and box filtering
// of the full chain into A8R8G8B8 (no encoder) for comparison.

#include "platform/d3d9/MemoryTexture.h"
#include "platform/d3dx/texture/D3DXTexture.h"
#include "platform/d3dx/texture/SourceImage.h"
#include "support/RecordingSetup.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Writes a generated PNG and a DDS into a temporary folder once per process, then times loads from
// them. TheFiles makes both on first use and also holds the PNG's bytes in memory for the
// decode-only run. The other benchmarks pass a path, a level count and a format to Load, which
// creates and releases one texture per iteration on a device made before the loop.
constexpr int kPictureSize = 512;
constexpr UINT kDdsSize = 1024;

// A bark-like picture: smooth bands with fine noise, so the PNG compresses as real textures do.
std::vector<unsigned char> BarkPixels()
{
    std::vector<unsigned char> rgb;
    unsigned state = 12345;
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
        {
            // A generator with a fixed seed, relying on unsigned wrap-around, gives the same
            // picture in each run. Its top four bits make noise from -8 to 7.
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const int band = int(60 + 40 * std::sin(x * 0.09) + 20 * std::sin(y * 0.02));
            rgb.push_back((unsigned char)std::clamp(band + 40 + noise, 0, 255));
            rgb.push_back((unsigned char)std::clamp(band + 10 + noise, 0, 255));
            // Blue is the channel that needs the clamp: where band is near 0, the noise would take
            // it below zero and the cast would wrap it to a bright value.
            rgb.push_back((unsigned char)std::clamp(band / 2 + noise, 0, 255));
        }
    return rgb;
}

// Owns the folder, which the destructor removes with its contents. The process id in the name
// keeps benchmark processes running at the same time apart.
struct Files
{
    std::string folder;
    std::string png;
    std::string dds;
    std::vector<BYTE> pngBytes;

    Files()
    {
        folder =
            (std::filesystem::temp_directory_path() / ("verdaloom-texture-bench-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(folder);
        png = folder + "/Bark.png";
        const std::vector<unsigned char> pixels = BarkPixels();
        stbi_write_png(png.c_str(), kPictureSize, kPictureSize, 3, pixels.data(), kPictureSize * 3);
        // Reads the encoded file back, so PngDecodeOnly decodes the same bytes as the PNG loads
        // without touching the disk.
        std::ifstream in(png, std::ios::binary);
        pngBytes.assign(std::istreambuf_iterator<char>(in), {});
        dds = folder + "/Bark.dds";
        WriteDds();
    }

    ~Files() { std::filesystem::remove_all(folder); }

    void WriteDds() const
    {
        // 32 DWORDs, 128 bytes; entries not set here stay zero. Entry 7 is the level count, which
        // also drives the size loop below, so header and payload agree.
        DWORD header[32] = {0x20534444, 124, 0x21007, kDdsSize,
                            kDdsSize,   0,   0,       FullMipLevelCount(kDdsSize, kDdsSize)};
        header[19] = 32;
        header[20] = 0x4;
        header[21] = D3DFMT_DXT3;
        header[27] = 0x401008;
        size_t size = 0;
        for (UINT level = 0; level < header[7]; ++level)
        {
            // Sides halve from 1024 down to 1. Sizes come from block rows, not texels, because
            // DXT3 stores whole 4 × 4 blocks of 16 bytes: the levels of side 4, 2 and 1 take one
            // block each.
            const UINT side = std::max(1u, kDdsSize >> level);
            size += size_t(TextureRowPitch(D3DFMT_DXT3, side)) * TextureRowCount(D3DFMT_DXT3, side);
        }
        std::vector<char> payload(size, 0x5A);
        std::ofstream out(dds, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(payload.data(), std::streamsize(payload.size()));
    }
};

const Files& TheFiles()
{
    static const Files files;
    return files;
}

// Both source pictures have power-of-two sides, so D3DX_DEFAULT for width and height keeps their
// size.
void Load(benchmark::State& state, const std::string& path, UINT levels, D3DFORMAT format)
{
    RecordingSetup device{D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (auto _ : state)
    {
        IDirect3DTexture9* texture = nullptr;
        const HRESULT result = D3DXCreateTextureFromFileExA(
            device.device.Get(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0, format, D3DPOOL_MANAGED,
            D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
        if (FAILED(result))
        {
            state.SkipWithError("load failed");
            break;
        }
        texture->Release();
        // Drops the calls recorded for this load, so the device's record does not grow with the
        // iteration count.
        device.device->ClearCalls();
    }
}

void ScenePngToDxt3(benchmark::State& state)
{
    // The path argument is evaluated before Load starts its loop, so making the files is not timed
    // here. The three levels have sides 512, 256 and 128.
    Load(state, TheFiles().png, 3, D3DFMT_DXT3);
    // Counts the 262 144 texels of the top level only; a load of 10 ms would show about 26 million
    // texels/s.
    state.counters["texels/s"] = benchmark::Counter(double(kPictureSize) * kPictureSize,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void PngFullChainArgb(benchmark::State& state)
{
    Load(state, TheFiles().png, D3DX_DEFAULT, D3DFMT_A8R8G8B8);
}

void PngDecodeOnly(benchmark::State& state)
{
    for (auto _ : state)
    {
        SourceImage image;
        benchmark::DoNotOptimize(DecodeImageFile(TheFiles().pngBytes, image));
    }
}

void SceneDdsDxt3(benchmark::State& state)
{
    // The file already holds DXT3, and only three levels of its chain are asked for.
    Load(state, TheFiles().dds, 3, D3DFMT_DXT3);
}

BENCHMARK(ScenePngToDxt3)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(PngFullChainArgb)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneDdsDxt3)->Unit(benchmark::kMillisecond);
} // namespace
