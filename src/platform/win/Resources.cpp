/*
 * Keeps menus, dialogs and icons and finds them by number. Menus come from builder functions or a
 * text script, dialogs from scripts, and icons from a script or by direct registration.
 * RegisterResourceScript parses into a fresh ScriptResources, with Tokenizer feeding ScriptParser
 * one token at a time, and merges it into the shared Script() only when the whole text was good.
 * Id 0 means no resource, so the lookups refuse it. LoadMenuA builds script menus anew on each
 * call, while LoadIconA and FindDialogTemplate hand out pointers into the storage here.
 */
#include "platform/win/Resources.h"

#include "platform/win/Menu.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

// What an HICON points to. It lives in a fixed array and its slot is never given to another id, so
// handles stay valid as more icons come. An empty `rgba` means a number without a picture.
struct IconObject
{
    WORD id;
    bool registered;
    int width;
    int height;
    std::vector<BYTE> rgba;
};

namespace
{
constexpr std::size_t kResourceCapacity = 16;

struct MenuResource
{
    // A slot is free while `builder` is null, whatever `id` says.
    WORD id;
    MenuBuilder builder;
};

MenuResource menuResources[kResourceCapacity];
// Built on first use: the application object registers its icon while statics are being made.
IconObject (&Icons())[kResourceCapacity]
{
    static IconObject icons[kResourceCapacity];
    return icons;
}

// An integer resource name is a number stored in the pointer itself: MAKEINTRESOURCEA(101) gives
// 101 back here. A real string gives 0.
WORD ResourceId(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
}

// A menu of a script: items in order, popups holding their own items.
struct MenuNode
{
    std::string text;
    UINT id = 0;
    bool separator = false;
    std::vector<MenuNode> children;
    bool popup = false;
};

struct ScriptMenu
{
    WORD id;
    std::vector<MenuNode> items;
};

struct ScriptResources
{
    std::vector<ScriptMenu> menus;
    std::vector<DialogTemplate> dialogs;
    std::vector<WORD> icons;
};

ScriptResources& Script()
{
    static ScriptResources resources;
    return resources;
}

enum class TokenKind
{
    End,
    Word,
    Number,
    Text,
    Comma,
};

struct Token
{
    TokenKind kind;
    std::string text;
    long number;
    int line;
};

// Reads the script in place, so the text must end in NUL and outlive the tokenizer. Next returns
// false for text that forms no token; the end of the script is a token of its own, not a failure.
class Tokenizer
{
public:
    explicit Tokenizer(const char* script) : cursor(script) {}

    bool Next(Token* token)
    {
        SkipBlank();
        // Set before reading, so a token that fails still carries its line for ErrorLine.
        token->line = line;
        token->text.clear();
        token->number = 0;
        const char c = *cursor;
        if (c == '\0')
        {
            token->kind = TokenKind::End;
            return true;
        }
        if (c == ',')
        {
            ++cursor;
            token->kind = TokenKind::Comma;
            return true;
        }
        if (c == '"')
            return ReadText(token);
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c)))
        {
            char* end = nullptr;
            // Base 0 takes the C prefixes: 0x10 is 16 and 010 is 8. A lone '-' is no number and
            // leaves `end` at `cursor`.
            token->number = std::strtol(cursor, &end, 0);
            if (end == cursor)
                return false;
            cursor = end;
            token->kind = TokenKind::Number;
            return true;
        }
        if (c == '{' || c == '}')
        {
            // Braces become the words BEGIN and END, so the parser has one form to check.
            token->kind = TokenKind::Word;
            token->text = c == '{' ? "BEGIN" : "END";
            ++cursor;
            return true;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            while (std::isalnum(static_cast<unsigned char>(*cursor)) || *cursor == '_')
                token->text += static_cast<char>(std::toupper(static_cast<unsigned char>(*cursor++)));
            token->kind = TokenKind::Word;
            return true;
        }
        return false;
    }

    int Line() const { return line; }

private:
    void SkipBlank()
    {
        for (;;)
        {
            if (*cursor == '\n')
                ++line;
            if (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n')
                ++cursor;
            else if (cursor[0] == '/' && cursor[1] == '/')
            {
                // Stops at the newline and leaves it for the next round, which counts it.
                while (*cursor && *cursor != '\n')
                    ++cursor;
            }
            else
                return;
        }
    }

    // A quoted text; "" inside it is one quote.
    bool ReadText(Token* token)
    {
        ++cursor;
        for (;;)
        {
            if (*cursor == '\0' || *cursor == '\n')
                return false;
            if (*cursor == '"')
            {
                // At a doubled quote the first is skipped and the second added, so "Say ""hi"""
                // reads as Say "hi".
                if (cursor[1] != '"')
                    break;
                ++cursor;
            }
            token->text += *cursor++;
        }
        ++cursor;
        token->kind = TokenKind::Text;
        return true;
    }

    const char* cursor;
    int line = 1;
};

// Recursive descent with one token of look-ahead: `current` is the first token not yet used. A
// parse method that succeeds leaves `current` just past its last token. A failure ends the whole
// parse, and what `out` holds by then is incomplete.
class ScriptParser
{
public:
    explicit ScriptParser(const char* script) : tokens(script) {}

    bool Parse(ScriptResources* out)
    {
        if (!Advance())
            return false;
        while (current.kind != TokenKind::End)
        {
            // The range is checked on the long, before the cast to WORD could cut 65537 down to 1.
            if (current.kind != TokenKind::Number || current.number < 1 || current.number > 0xFFFF)
                return false;
            const WORD id = static_cast<WORD>(current.number);
            if (!Advance() || current.kind != TokenKind::Word)
                return false;
            // Copied because Advance overwrites `current`.
            const std::string kind = current.text;
            if (!Advance())
                return false;
            bool parsed = false;
            if (kind == "MENU")
            {
                out->menus.push_back({id, {}});
                parsed = ParseMenuItems(&out->menus.back().items);
            }
            else if (kind == "DIALOG")
            {
                out->dialogs.push_back({});
                out->dialogs.back().id = id;
                parsed = ParseDialog(&out->dialogs.back());
            }
            else if (kind == "ICON")
            {
                out->icons.push_back(id);
                parsed = true;
            }
            if (!parsed)
                return false;
        }
        return true;
    }

    int ErrorLine() const { return current.line; }

private:
    bool Advance() { return tokens.Next(&current); }

    bool IsWord(const char* word) const { return current.kind == TokenKind::Word && current.text == word; }

    bool Expect(const char* word)
    {
        if (!IsWord(word))
            return false;
        return Advance();
    }

    // Commas between values are optional: "10, 20" and "10 20" read the same.
    bool SkipComma()
    {
        if (current.kind == TokenKind::Comma)
            return Advance();
        return true;
    }

    bool ReadNumber(int* value)
    {
        if (current.kind != TokenKind::Number)
            return false;
        *value = static_cast<int>(current.number);
        return Advance() && SkipComma();
    }

    bool ReadText(std::string* text)
    {
        if (current.kind != TokenKind::Text)
            return false;
        *text = current.text;
        return Advance() && SkipComma();
    }

    bool ParseMenuItems(std::vector<MenuNode>* items)
    {
        if (!Expect("BEGIN"))
            return false;
        // The end of the script is neither MENUITEM nor POPUP, so a missing END fails instead of
        // looping.
        while (!IsWord("END"))
        {
            MenuNode node;
            if (IsWord("MENUITEM"))
            {
                if (!Advance())
                    return false;
                if (IsWord("SEPARATOR"))
                {
                    node.separator = true;
                    if (!Advance())
                        return false;
                }
                else
                {
                    int command = 0;
                    if (!ReadText(&node.text) || !ReadNumber(&command) || command < 0 || command > 0xFFFF)
                        return false;
                    node.id = static_cast<UINT>(command);
                }
            }
            else if (IsWord("POPUP"))
            {
                node.popup = true;
                // Nested popups recurse into `node.children`; `node` joins the list only once it
                // is complete.
                if (!Advance() || !ReadText(&node.text) || !ParseMenuItems(&node.children))
                    return false;
            }
            else
                return false;
            items->push_back(std::move(node));
        }
        return Advance();
    }

    bool ParseDialog(DialogTemplate* dialog)
    {
        if (!ReadNumber(&dialog->x) || !ReadNumber(&dialog->y) || !ReadNumber(&dialog->width) ||
            !ReadNumber(&dialog->height))
            return false;
        // Stays when the script has no FONT. CAPTION and FONT may come in either order before
        // BEGIN.
        dialog->pointSize = 8;
        while (!IsWord("BEGIN"))
        {
            if (IsWord("CAPTION"))
            {
                if (!Advance() || !ReadText(&dialog->caption))
                    return false;
            }
            else if (IsWord("FONT"))
            {
                if (!Advance() || !ReadNumber(&dialog->pointSize) || !ReadText(&dialog->font))
                    return false;
            }
            else
                return false;
        }
        if (!Advance())
            return false;
        static const char* const kKinds[] = {"DEFPUSHBUTTON", "PUSHBUTTON", "GROUPBOX",
                                             "LTEXT",         "COMBOBOX",   "AUTORADIOBUTTON"};
        while (!IsWord("END"))
        {
            if (current.kind != TokenKind::Word ||
                std::none_of(std::begin(kKinds), std::end(kKinds),
                             [this](const char* kind) { return current.text == kind; }))
                return false;
            DialogControlTemplate control{current.text, "", 0, 0, 0, 0, 0};
            if (!Advance())
                return false;
            // A COMBOBOX has no text. LTEXT "Name", 5, 10, 12, 40, 8 gives id 5 at (10, 12), 40
            // wide and 8 high.
            if (control.kind != "COMBOBOX" && !ReadText(&control.text))
                return false;
            if (!ReadNumber(&control.id) || !ReadNumber(&control.x) || !ReadNumber(&control.y) ||
                !ReadNumber(&control.width) || !ReadNumber(&control.height))
                return false;
            dialog->controls.push_back(std::move(control));
        }
        return Advance();
    }

    Tokenizer tokens;
    Token current{};
};

void AppendNodes(HMENU menu, const std::vector<MenuNode>& nodes)
{
    for (const MenuNode& node : nodes)
    {
        if (node.separator)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else if (node.popup)
        {
            HMENU popup = CreatePopupMenu();
            // The popup is filled before it is appended. With MF_POPUP the id argument carries the
            // popup's handle instead of a command.
            AppendNodes(popup, node.children);
            AppendMenuA(menu, MF_POPUP, reinterpret_cast<ULONG_PTR>(popup), node.text.c_str());
        }
        else
            AppendMenuA(menu, MF_STRING, node.id, node.text.c_str());
    }
}

// Keeps ids unique in the list: a later entry takes the place of an earlier one, also when both
// come from the same script.
template <class Entry> void ReplaceById(std::vector<Entry>* entries, Entry entry)
{
    for (Entry& existing : *entries)
    {
        if (existing.id == entry.id)
        {
            existing = std::move(entry);
            return;
        }
    }
    entries->push_back(std::move(entry));
}
} // namespace

void RegisterMenuResource(WORD id, MenuBuilder builder)
{
    // The whole table is searched before a free slot is used, since the id may sit behind a gap. A
    // null builder frees the slot of a known id and does nothing for a new one. With all 16 slots
    // taken, a new id is not stored.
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
    // Builders are asked first, so one hides a script menu with the same id.
    for (const MenuResource& resource : menuResources)
    {
        if (id != 0 && resource.builder && resource.id == id)
            return resource.builder();
    }
    for (const ScriptMenu& menu : Script().menus)
    {
        if (id != 0 && menu.id == id)
        {
            HMENU bar = CreateMenu();
            AppendNodes(bar, menu.items);
            return bar;
        }
    }
    return nullptr;
}

void RegisterIconResource(WORD id)
{
    // A known icon is left as it is, so registering it again keeps its picture.
    for (IconObject& icon : Icons())
    {
        if (icon.registered && icon.id == id)
            return;
    }
    for (IconObject& icon : Icons())
    {
        if (!icon.registered)
        {
            icon = {id, true, 0, 0, {}};
            return;
        }
    }
}

void RegisterIconImage(WORD id, int width, int height, const BYTE* rgba)
{
    RegisterIconResource(id);
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(id));
    if (!icon || width <= 0 || height <= 0 || !rgba)
        return;
    icon->width = width;
    icon->height = height;
    // Copies four bytes per pixel, 1024 for 16 x 16, so the caller keeps its own buffer. The
    // size_t casts come before the multiplication so that it is not done in int. A second call
    // replaces the picture behind the same handle.
    icon->rgba.assign(rgba, rgba + std::size_t(width) * std::size_t(height) * 4);
}

// The pixels are lent, not copied, and stay valid until RegisterIconImage replaces them. For an
// icon without a picture the outputs are left untouched.
bool GetIconImage(HICON icon, int* width, int* height, const BYTE** rgba)
{
    if (!icon || icon->rgba.empty())
        return false;
    *width = icon->width;
    *height = icon->height;
    *rgba = icon->rgba.data();
    return true;
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    const WORD id = ResourceId(name);
    for (IconObject& icon : Icons())
    {
        if (id != 0 && icon.registered && icon.id == id)
            return &icon;
    }
    return nullptr;
}

bool RegisterResourceScript(const char* script, int* errorLine)
{
    if (!script)
        return false;
    ScriptResources parsed;
    ScriptParser parser(script);
    if (!parser.Parse(&parsed))
    {
        if (errorLine)
            *errorLine = parser.ErrorLine();
        return false;
    }
    for (ScriptMenu& menu : parsed.menus)
        ReplaceById(&Script().menus, std::move(menu));
    for (DialogTemplate& dialog : parsed.dialogs)
        ReplaceById(&Script().dialogs, std::move(dialog));
    for (WORD icon : parsed.icons)
        RegisterIconResource(icon);
    return true;
}

// The pointer leads into a vector that RegisterResourceScript may grow or overwrite, so it must
// not be kept across the next registration.
const DialogTemplate* FindDialogTemplate(LPCSTR name)
{
    const WORD id = ResourceId(name);
    for (const DialogTemplate& dialog : Script().dialogs)
    {
        if (id != 0 && dialog.id == id)
            return &dialog;
    }
    return nullptr;
}
