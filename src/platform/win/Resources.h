#pragma once
// The program's resources by id: menus and icons. The user-interface layer registers what each
// id builds; until then, loading an id yields null.

#include "platform/win/User.h"

using MenuBuilder = HMENU (*)();

// `builder` makes a fresh menu for every LoadMenuA of `id`; null forgets the id.
void RegisterMenuResource(WORD id, MenuBuilder builder);
// A new menu the caller destroys with DestroyMenu, or null when the id has no builder.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
void RegisterIconResource(WORD id);
// A shared icon handle that needs no freeing, or null when the id is not registered.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
