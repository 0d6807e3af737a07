#pragma once
// The command ids of the viewer's menu, shared by the window procedure that handles them, the
// capability check that greys them out and the start-up that sets the first marks.

#include "platform/core/WinTypes.h"

#include <iterator>

enum MenuCommand : UINT
{
    CommandExit = 40006,
    CommandChangeDevice = 40009,
    CommandSolid = 40013,
    CommandWireframe = 40014,
    CommandMipNone = 40015,
    CommandMipPoint = 40016,
    CommandMipLinear = 40017,
    CommandMinNone = 40018,
    CommandMinPoint = 40019,
    CommandMinLinear = 40020,
    CommandMinAnisotropic = 40021,
    CommandMagNone = 40022,
    CommandMagPoint = 40023,
    CommandMagLinear = 40024,
    CommandMagAnisotropic = 40025,
    CommandAnisotropy1 = 40026,
    CommandAnisotropy64 = 40032,
    CommandOpen = 40035,
    CommandFirstPerson = 40036,
    CommandOrbit = 40037,
    CommandDebugInfo = 40038,
    CommandFrameStatistics = 40039,
    CommandTreeDetail = 40040,
    CommandTreeLab = 40050,
    CommandSave = 40051,
    CommandSaveAs = 40052,
    CommandNewTree = 40053,
    CommandExport = 40060,
};

// The anisotropy of each item from CommandAnisotropy1 to CommandAnisotropy64.
inline constexpr DWORD kAnisotropyLevels[] = {1, 2, 4, 8, 16, 32, 64};
static_assert(CommandAnisotropy1 + std::size(kAnisotropyLevels) - 1 == CommandAnisotropy64);
