#include "platform/win/Resources.h"

struct IconObject
{
    WORD id;
    bool registered;
};

namespace
{
constexpr std::size_t kResourceCapacity = 16;

struct MenuResource
{
    WORD id;
    MenuBuilder builder;
};

MenuResource menuResources[kResourceCapacity];
IconObject iconResources[kResourceCapacity];

WORD ResourceId(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
}
} // namespace

void RegisterMenuResource(WORD id, MenuBuilder builder)
{
    MenuResource* freeSlot = nullptr;
    for (MenuResource& resource : menuResources)
    {
        if (resource.builder && resource.id == id)
        {
            resource.builder = builder;
            return;
        }
        if (!resource.builder && !freeSlot)
            freeSlot = &resource;
    }
    if (freeSlot && builder)
        *freeSlot = {id, builder};
}

HMENU LoadMenuA(HINSTANCE, LPCSTR name)
{
    const WORD id = ResourceId(name);
    for (const MenuResource& resource : menuResources)
    {
        if (id != 0 && resource.builder && resource.id == id)
            return resource.builder();
    }
    return nullptr;
}

void RegisterIconResource(WORD id)
{
    for (IconObject& icon : iconResources)
    {
        if (icon.registered && icon.id == id)
            return;
    }
    for (IconObject& icon : iconResources)
    {
        if (!icon.registered)
        {
            icon = {id, true};
            return;
        }
    }
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    const WORD id = ResourceId(name);
    for (IconObject& icon : iconResources)
    {
        if (id != 0 && icon.registered && icon.id == id)
            return &icon;
    }
    return nullptr;
}
