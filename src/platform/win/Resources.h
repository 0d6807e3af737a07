#pragma once
// The program's resources by id: menus, dialog templates and icons. Resources come from a resource
// script (RegisterResourceScript) or, for menus, from a function that builds one; until an id is
// registered, loading it yields null.
//
// The script is a small part of the usual resource-script language:
//   <id> MENU BEGIN items END, where an item is  MENUITEM "text", <command>  or  MENUITEM SEPARATOR
//   or  POPUP "text" BEGIN items END;
//   <id> DIALOG <x>, <y>, <width>, <height>  then  CAPTION "text"  and  FONT <points>, "face"
//   and BEGIN controls END, where a control is  <KIND> ["text",] <id>, <x>, <y>, <width>, <height>
//   with KIND one of DEFPUSHBUTTON PUSHBUTTON GROUPBOX LTEXT COMBOBOX AUTORADIOBUTTON (COMBOBOX
//   has no text); sizes are dialog units;
//   <id> ICON  (its picture comes from RegisterIconImage).
// `//` starts a comment; BEGIN/END may be written { and }; numbers may be negative (-1 for "no id").

#include "platform/win/User.h"

#include <string>
#include <vector>

using MenuBuilder = HMENU (*)();

// `builder` makes a fresh menu for every LoadMenuA of `id`; null forgets the id.
void RegisterMenuResource(WORD id, MenuBuilder builder);
// A new menu the caller destroys with DestroyMenu, or null when the id has no builder.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
void RegisterIconResource(WORD id);
// Registers `id` with a picture of `width` × `height` RGBA pixels, top row first (copied), which
// a window whose class carries the icon shows as its icon.
void RegisterIconImage(WORD id, int width, int height, const BYTE* rgba);
// The picture of an icon; false for an icon without one.
bool GetIconImage(HICON icon, int* width, int* height, const BYTE** rgba);
// A shared icon handle that needs no freeing, or null when the id is not registered.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

struct DialogControlTemplate
{
    std::string kind; // DEFPUSHBUTTON, PUSHBUTTON, GROUPBOX, LTEXT, COMBOBOX, AUTORADIOBUTTON
    std::string text;
    int id;
    int x, y, width, height; // dialog units
};

struct DialogTemplate
{
    WORD id;
    std::string caption;
    int pointSize;
    std::string font;
    int x, y, width, height; // dialog units
    std::vector<DialogControlTemplate> controls;
};

// Parses `script` and registers every resource in it, replacing earlier ones of the same ids. On
// a syntax error nothing is registered, false comes back and `errorLine` (if given) names the
// line.
bool RegisterResourceScript(const char* script, int* errorLine = nullptr);
// The registered dialog template of an integer id, or null.
const DialogTemplate* FindDialogTemplate(LPCSTR name);
