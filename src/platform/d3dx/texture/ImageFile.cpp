// Reading an image file whole and deciding which reader decodes it. The stb_image formats are told
// apart by their signatures; TGA has none, so only a plausible TGA header goes to stb_image, which
// keeps the other formats it knows (GIF, PSD, HDR, …) out.

#include "platform/core/FilePath.h"
#include "platform/d3dx/texture/JpegTables.h"
#include "platform/d3dx/texture/PictureLength.h"
#include "platform/d3dx/texture/SourceImage.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace
{
bool StartsWith(const std::vector<BYTE>& file, const char* signature, size_t length)
{
    return file.size() >= length && std::memcmp(file.data(), signature, length) == 0;
}

bool LooksLikeTga(const std::vector<BYTE>& file)
{
    if (file.size() < 18)
        return false;
    const BYTE colourMapType = file[1], imageType = file[2], bitsPerPixel = file[16];
    const UINT width = file[12] | file[13] << 8, height = file[14] | file[15] << 8;
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                           imageType == 10 || imageType == 11;
    const bool knownDepth = bitsPerPixel == 8 || bitsPerPixel == 15 || bitsPerPixel == 16 ||
                            bitsPerPixel == 24 || bitsPerPixel == 32;
    return colourMapType <= 1 && knownType && knownDepth && width > 0 && height > 0;
}

bool FindPictureFormat(const std::vector<BYTE>& file, D3DXIMAGE_FILEFORMAT& format)
{
    if (StartsWith(file, "\x89PNG\r\n\x1a\n", 8))
        format = D3DXIFF_PNG;
    else if (StartsWith(file, "\xFF\xD8\xFF", 3))
        format = D3DXIFF_JPG;
    else if (StartsWith(file, "BM", 2))
        format = D3DXIFF_BMP;
    else if (LooksLikeTga(file))
        format = D3DXIFF_TGA;
    else
        return false;
    return true;
}

// RGBA bytes from stb_image to A8R8G8B8 as a locked level holds it (B, G, R, A in memory).
void StoreAsArgb(const stbi_uc* rgba, size_t texels, bool hasAlpha, std::vector<BYTE>& out)
{
    out.resize(texels * 4);
    for (size_t i = 0; i < texels; ++i)
    {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = hasAlpha ? rgba[i * 4 + 3] : 0xFF;
    }
}

// Checks that go before any stb_image call, stbi_info included: what the decoders take on trust.
bool SafeForDecoder(D3DXIMAGE_FILEFORMAT format, const std::vector<BYTE>& file)
{
    return file.size() <= size_t(INT_MAX) && PictureDataFits(format, file) &&
           (format != D3DXIFF_JPG || (JpegTablesFit(file) && JpegScansCoverFrame(file)));
}

HRESULT DecodePicture(SourceImage& image, UINT largestSide)
{
    D3DXIMAGE_FILEFORMAT fileFormat;
    if (!FindPictureFormat(image.storage, fileFormat) || !SafeForDecoder(fileFormat, image.storage))
        return D3DXERR_INVALIDDATA;
    const auto* bytes = reinterpret_cast<const stbi_uc*>(image.storage.data());
    const int length = int(image.storage.size());
    int width = 0, height = 0, channels = 0;
    // The size is checked before decoding so a small file cannot ask for a huge image.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels) || width <= 0 || height <= 0 ||
        UINT(width) > largestSide || UINT(height) > largestSide)
        return D3DXERR_INVALIDDATA;
    stbi_uc* rgba = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!rgba)
        return D3DXERR_INVALIDDATA;
    const bool hasAlpha = channels == 2 || channels == 4;
    std::vector<BYTE> texels;
    try
    {
        StoreAsArgb(rgba, size_t(width) * size_t(height), hasAlpha, texels);
    }
    catch (const std::bad_alloc&)
    {
        stbi_image_free(rgba);
        return E_OUTOFMEMORY;
    }
    stbi_image_free(rgba);
    image.storage = std::move(texels);
    image.fileFormat = fileFormat;
    image.format = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image.levels = {SourceLevel{UINT(width), UINT(height), image.storage.data()}};
    return S_OK;
}

HRESULT ReadOpenFile(FILE* file, std::vector<BYTE>& bytes)
{
    struct stat status
    {
    };
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return D3DERR_NOTFOUND;
    try
    {
        bytes.resize(size_t(status.st_size));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? S_OK : D3DERR_NOTFOUND;
}
} // namespace

HRESULT ReadImageFile(const char* path, SourceImage& image)
{
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return D3DERR_NOTFOUND;
    std::vector<BYTE> bytes;
    const HRESULT result = ReadOpenFile(file, bytes);
    std::fclose(file);
    if (FAILED(result))
        return result;
    return DecodeImageFile(std::move(bytes), image);
}

HRESULT DecodeImageFile(std::vector<BYTE> file, SourceImage& image, UINT largestSide)
{
    image.storage = std::move(file);
    image.levels.clear();
    try
    {
        return StartsWith(image.storage, "DDS ", 4) ? ReadDds(image, largestSide)
                                                    : DecodePicture(image, largestSide);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
