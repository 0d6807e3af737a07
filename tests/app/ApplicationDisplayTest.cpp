// Start-up's display choice and the resets of size changes, on the recording device.

#include "ApplicationFixture.h"
#include "app/MenuCommands.h"
#include "defaultworld/DefaultWorld.h"
#include "platform/win/Menu.h"

#include <map>
#include <string>

namespace
{
using ApplicationDisplayTest = RecordingApplicationTest;

// Looks the item up by command id, so callers need not know which popup holds it. The result is a
// set of MF_ flags, hence the mask instead of a comparison.
bool Greyed(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// Hands out a reference into the fake adapter, so a test edits the HAL capabilities in place.
// value() throws if the adapter has none for that device type.
D3DCAPS9& HalCaps(RecordingDirect3D* direct3D)
{
    return direct3D->Adapter(0).CapsOf(D3DDEVTYPE_HAL)->value();
}

TEST_F(ApplicationDisplayTest, WithoutAWindowedConfigurationStartsFullScreenAt640By480)
{
    // A desktop in a format no mode is listed in: no window can be made on it.
    direct3D->Adapter(0).desktop.Format = D3DFMT_X1R5G5B5;
    // SetUp has constructed the application but not initialized it, so the changed desktop format
    // is in place before start-up looks at the adapter.
    Start();
    const Application& app = *application;
    EXPECT_FALSE(app.deviceSettings.windowed);
    EXPECT_EQ(app.deviceSettings.fullscreenSettings.width, 640u);
    EXPECT_EQ(app.deviceSettings.fullscreenSettings.height, 480u);
    // WS_POPUP is the top bit, which makes the LONG negative; both sides are cast to DWORD to
    // compare them unsigned.
    EXPECT_EQ(DWORD(GetWindowLongA(app.window, GWL_STYLE)) & WS_POPUP, DWORD(WS_POPUP));
    EXPECT_EQ(GetMenu(app.window), nullptr) << "a full-screen window has no menu";
    EXPECT_EQ(device->PresentParameters().Windowed, FALSE);
    EXPECT_EQ(device->PresentParameters().BackBufferWidth, 640u);
}

TEST_F(ApplicationDisplayTest, AResizeResetsTheDeviceOnceWithTheNewClientArea)
{
    Start();
    // The windowed device takes its size from this value, so it has to change before the window
    // moves.
    direct3D->SetClientSize(640, 480);
    device->ClearCalls();
    // No messages are pumped between the move and the count, so the reset must happen inside
    // MoveWindow itself.
    ASSERT_TRUE(MoveWindow(application->window, 10, 10, 640, 480, TRUE));
    EXPECT_EQ(device->CountCalls("Reset"), 1u);
    EXPECT_EQ(application->viewport.width, 640);
    // Minimising does not reset; restoring resets once.
    device->ClearCalls();
    ShowWindow(application->window, SW_MINIMIZE);
    EXPECT_EQ(device->CountCalls("Reset"), 0u);
    // The calls are not cleared after minimising, so the single Reset expected below covers the
    // minimise and the restore together.
    ShowWindow(application->window, SW_RESTORE);
    EXPECT_EQ(device->CountCalls("Reset"), 1u);
}

TEST_F(ApplicationDisplayTest, TextureFormatsAreTheFirstTheDeviceAcceptsOrStartUpFailsWithItsBox)
{
    // One start-up per row. In rows that name a box the two formats are not compared, because the
    // loop moves on before those checks.
    struct Case
    {
        const char* name;
        std::vector<D3DFORMAT> accepted;
        D3DFORMAT texture;
        D3DFORMAT alpha;
        const char* box; // null when start-up succeeds
    };
    // The order within `accepted` does not matter, since the application's own preference decides:
    // the 16-bit row lists X1R5G5B5 before R5G6B5, yet R5G6B5 is expected.
    const Case cases[] = {
        {"DXT3 for both", {D3DFMT_DXT3, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_DXT3, D3DFMT_DXT3, nullptr},
        {"16-bit only",
         {D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5},
         D3DFMT_R5G6B5,
         D3DFMT_A4R4G4B4,
         nullptr},
        {"no opaque format",
         {D3DFMT_A8R8G8B8},
         D3DFMT_UNKNOWN,
         D3DFMT_UNKNOWN,
         "No valid texture formats could be found."},
        {"no alpha format",
         {D3DFMT_X8R8G8B8},
         D3DFMT_X8R8G8B8,
         D3DFMT_UNKNOWN,
         "No valid alpha texture formats could be found."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        direct3D->Adapter(0).textureFormats = test.accepted;
        ClearRecordedMessageBoxes();
        // The assignment destroys the application left by SetUp or by a failed row, after the new
        // one is constructed but before it is initialized.
        application = std::make_unique<Application>(counter);
        // Initialize is called directly because Start asserts success, and two of the rows must
        // fail.
        EXPECT_EQ(application->Initialize(), test.box == nullptr);
        const std::vector<RecordedMessageBox>& boxes = GetRecordedMessageBoxes();
        if (test.box)
        {
            // An assertion, not an expectation: the lines below index the first box.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, test.box);
            EXPECT_EQ(boxes[0].caption, "Error.");
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(application->textureFormat, test.texture);
        EXPECT_EQ(application->alphaTextureFormat, test.alpha);
        application.reset();
        // Destroying the window posts WM_QUIT, which would otherwise still be queued when the next
        // row starts its application.
        DrainMessages();
    }
}

// A device without DXT3 gets opaque images as X8R8G8B8 and images with alpha (the leaf atlas) in
// its alpha format, so leaves keep their holes; with DXT3 both are DXT3 as before.
TEST_F(ApplicationDisplayTest, ImagesWithAlphaAreMadeInTheAlphaFormat)
{
    struct Case
    {
        const char* name;
        std::vector<D3DFORMAT> accepted;
        D3DFORMAT bark;
        D3DFORMAT leaves;
    };
    const Case cases[] = {
        {"with DXT3", {D3DFMT_DXT3, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_DXT3, D3DFMT_DXT3},
        {"without DXT3", {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
        {"16-bit only", {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4}, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        direct3D->Adapter(0).textureFormats = test.accepted;
        application = std::make_unique<Application>(counter);
        ASSERT_TRUE(application->Initialize());
        std::map<std::string, D3DFORMAT> formats;
        const WorldScene& scene = application->scene;
        // Slots without an entry or without a texture are skipped; the rest are recorded by name
        // with the format of their top level.
        for (DWORD i = 0; i < scene.GetTextureCount(); ++i)
            if (const TextureEntry* entry = scene.GetTextureEntry(i); entry && entry->texture)
            {
                D3DSURFACE_DESC desc{};
                ASSERT_EQ(entry->texture->GetLevelDesc(0, &desc), S_OK);
                formats[entry->name] = desc.Format;
            }
        // Checked before the lookup because operator[] would insert a missing name with a zero
        // format, hiding the real cause of the failure.
        ASSERT_TRUE(formats.count(kLeafTextureName)) << "the default world draws its leaf atlas";
        EXPECT_EQ(formats[kLeafTextureName], test.leaves);
        ASSERT_TRUE(formats.count(kBarkTextureName));
        EXPECT_EQ(formats[kBarkTextureName], test.bark);
        application.reset();
        DrainMessages();
    }
}

TEST_F(ApplicationDisplayTest, FilterChoicesTheDeviceCannotDoFallBackAndTheirItemsAreGreyed)
{
    DWORD& filters = HalCaps(direct3D).TextureFilterCaps;
    // Cleared before Start so that start-up already sees the reduced set. The magnification bits
    // stay, which is why that filter keeps its linear choice and its anisotropic item.
    filters &= ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFLINEAR);
    Start();
    Application& app = *application;
    EXPECT_TRUE(Greyed(app.menu, CommandMinAnisotropic));
    EXPECT_TRUE(Greyed(app.menu, CommandMinLinear));
    EXPECT_FALSE(Greyed(app.menu, CommandMinPoint));
    EXPECT_TRUE(Greyed(app.menu, CommandMipLinear));
    EXPECT_FALSE(Greyed(app.menu, CommandMagAnisotropic));
    for (UINT none : {CommandMinNone, CommandMagNone, CommandMipNone})
        EXPECT_FALSE(Greyed(app.menu, none));
    // The linear start-up choices the device lacks become point; magnification keeps linear.
    EXPECT_EQ(app.minFilter, DWORD(D3DTEXF_POINT));
    EXPECT_EQ(app.mipFilter, DWORD(D3DTEXF_POINT));
    EXPECT_EQ(app.magFilter, DWORD(D3DTEXF_LINEAR));
    // The support table is indexed by the D3DTEXF_ value itself.
    EXPECT_FALSE(app.minFilterSupported[D3DTEXF_LINEAR]);
    EXPECT_TRUE(app.minFilterSupported[D3DTEXF_NONE]);

    // An anisotropic choice on a device without it comes down to linear when that is there.
    app.magFilter = D3DTEXF_ANISOTROPIC;
    // `filters` still refers to the adapter's capabilities, so this edit takes effect while the
    // application is running.
    filters &= ~D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // Run directly, with no reset or restart, to make the application check its filter choice
    // again.
    app.SetupRenderStates();
    EXPECT_EQ(app.magFilter, DWORD(D3DTEXF_LINEAR));
    // The member alone would not show that the fallback reached the device, so the sampler state
    // is read back too.
    DWORD sampled = 0;
    ASSERT_EQ(app.device->GetSamplerState(0, D3DSAMP_MAGFILTER, &sampled), S_OK);
    EXPECT_EQ(sampled, DWORD(D3DTEXF_LINEAR));
}

TEST_F(ApplicationDisplayTest, RenderStatesAfterCreationAreTheFixedOnesAndTheMenuChoices)
{
    Start();
    IDirect3DDevice9* created = application->device;
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},   {D3DRS_DITHERENABLE, TRUE},      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_LIGHTING, TRUE},          {D3DRS_SPECULARENABLE, TRUE},
        {D3DRS_AMBIENT, 0x000D0D0D},   {D3DRS_FILLMODE, D3DFILL_SOLID},
    };
    for (const auto& [state, expected] : states)
    {
        // Every expected value in the table is non-zero, so a state the call left unwritten could
        // not pass as correct.
        DWORD value = 0;
        ASSERT_EQ(created->GetRenderState(state, &value), S_OK);
        EXPECT_EQ(value, expected) << "state " << state;
    }
    DWORD fvf = 0;
    ASSERT_EQ(created->GetFVF(&fvf), S_OK);
    // Position, normal and one set of texture coordinates per vertex.
    EXPECT_EQ(fvf, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    DWORD anisotropy = 0;
    ASSERT_EQ(created->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &anisotropy), S_OK);
    EXPECT_EQ(anisotropy, 1u);

    // A reset returns the device to its defaults; the reset paths apply the states again.
    ASSERT_TRUE(MoveWindow(application->window, 0, 0, 700, 500, TRUE));
    // Ambient is a telling state to probe: its Direct3D default is 0, so 0x000D0D0D after the
    // reset means it was set again. Lighting, which defaults to TRUE, would prove nothing.
    DWORD ambient = 0;
    ASSERT_EQ(created->GetRenderState(D3DRS_AMBIENT, &ambient), S_OK);
    EXPECT_EQ(ambient, 0x000D0D0Du);
}
} // namespace
