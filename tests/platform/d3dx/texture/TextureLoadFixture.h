#pragma once
// A recording device, a folder for the test's image files and one texture slot to load into.

#include "TextureFiles.h"

#include "platform/d3dx/texture/D3DXTexture.h"
#include "support/RecordingFixture.h"

struct LoadArgs
{
    UINT width = D3DX_DEFAULT;
    UINT height = D3DX_DEFAULT;
    UINT mipLevels = 1;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_FROM_FILE;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD filter = D3DX_DEFAULT;
    DWORD mipFilter = D3DX_DEFAULT;
    D3DCOLOR colorKey = 0;
};

class TextureLoadFixture : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        deviceReferences = RefCount(device);
    }

    void TearDown() override
    {
        SafeRelease(texture);
        RecordingFixture::TearDown();
    }

    HRESULT Load(const std::string& path, const LoadArgs& args = {})
    {
        SafeRelease(texture);
        return D3DXCreateTextureFromFileExA(device, path.c_str(), args.width, args.height, args.mipLevels,
                                            args.usage, args.format, args.pool, args.filter, args.mipFilter,
                                            args.colorKey, &info, nullptr, &texture);
    }

    // A failed load left no texture behind: none handed out, none asked of the device, and the
    // device's references as they were.
    testing::AssertionResult NothingCreated() const
    {
        if (texture)
            return testing::AssertionFailure() << "a texture was handed out";
        if (device->CountCalls("CreateTexture") != 0)
            return testing::AssertionFailure() << "the device was asked for a texture";
        if (RefCount(device) != deviceReferences)
            return testing::AssertionFailure()
                   << "device references " << RefCount(device) << ", were " << deviceReferences;
        return testing::AssertionSuccess();
    }

    D3DFORMAT TextureFormat() const
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        return desc.Format;
    }

    TextureFiles files;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ULONG deviceReferences = 0;
};
