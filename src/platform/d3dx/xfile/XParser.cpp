// Builds the data tree from the token stream: one pass, with an explicit stack of open objects
// so that deep files cannot exhaust the call stack.

#include "platform/d3dx/xfile/MsZip.h"
#include "platform/d3dx/xfile/XFileTree.h"
#include "platform/d3dx/xfile/XTokenizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

namespace
{

// The tokenizer is given only the bytes after this header, so Problem adds the size back to name
// places in the whole file.
constexpr std::size_t kHeaderSize = 16;
// Views and value indices are 32-bit; no real file comes near this.
constexpr std::size_t kMaxFileSize = std::size_t(1) << 31;

// What the header decides about the bytes behind it: whether they are inflated first, how they are
// split into tokens and how wide binary floats are.
struct Header
{
    XFileForm form;
    bool doubles;
};

// Bytes of the file shown in a message: printable ASCII as it is, anything else as '?'.
std::string Shown(std::string_view bytes)
{
    std::string shown(bytes.substr(0, 40));
    // Where char is signed, bytes from 0x80 up are negative and fall under the first test; where
    // it is unsigned, the second test catches them.
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return shown;
}

// Why the file does not start with a header this reader takes; "" when it does.
std::string HeaderProblem(std::string_view file)
{
    // This has to come first, because the indexing and substr calls below rely on 16 bytes being
    // there.
    if (file.size() < kHeaderSize)
        return "too short for the 16-byte header (\"xof 0303txt 0032\")";
    if (file.substr(0, 4) != "xof ")
        return "does not start with \"xof \"";
    // Only the digits are checked and not their value, so 0302 and 0303 are both taken.
    for (std::size_t i = 4; i < 8; ++i)
        if (file[i] < '0' || file[i] > '9')
            return "the header's version \"" + Shown(file.substr(4, 4)) + "\" is not four digits";
    const std::string_view form = file.substr(8, 4);
    if (form != "txt " && form != "bin " && form != "tzip" && form != "bzip")
        return "the header's form \"" + Shown(form) +
               "\" is none of \"txt \", \"bin \", \"tzip\" and \"bzip\"";
    const std::string_view size = file.substr(12, 4);
    if (size != "0032" && size != "0064")
        return "the header's float size \"" + Shown(size) + "\" is neither 0032 nor 0064";
    return "";
}

// Decides through HeaderProblem, so a refused header has a message to go with it, and then maps
// the form and float size.
bool ReadHeader(std::string_view file, Header& header)
{
    if (!HeaderProblem(file).empty())
        return false;
    const std::string_view form = file.substr(8, 4);
    if (form == "txt ")
        header.form = XFileForm::Text;
    else if (form == "bin ")
        header.form = XFileForm::Binary;
    else if (form == "tzip")
        header.form = XFileForm::CompressedText;
    else if (form == "bzip")
        header.form = XFileForm::CompressedBinary;
    else
        return false;
    const std::string_view size = file.substr(12, 4);
    if (size != "0032" && size != "0064")
        return false;
    header.doubles = size == "0064";
    return true;
}

// Text numbers: decimal with optional exponent. The `1.#IND00` and `1.#QNAN0` forms some
// exporters print for broken values read as 0.
bool ParseTextNumber(std::string_view word, double& value)
{
    // The first character is read without a check, so `word` must not be empty. The test also
    // turns away `inf` and `nan`, which from_chars would accept, and most names before any further
    // work.
    const char first = word[0];
    if (!(first >= '0' && first <= '9') && first != '-' && first != '+' && first != '.')
        return false;
    // from_chars takes no leading plus sign, so it is dropped here.
    if (first == '+')
        word.remove_prefix(1);
    if (word.empty())
        return false;

    // Most numbers are short decimals without exponent: up to 15 digits make an integer a double
    // holds exactly, and dividing it by an exact power of ten rounds once, correctly.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = word[0] == '-' ? 1 : 0;
    std::uint64_t digits = 0;
    // `fraction` stays -1 until the point is seen and then counts the digits after it. For
    // `-12.50`, `digits` becomes 1250, `count` 4 and `fraction` 2, so the result is 1250 / 100 =
    // 12.5, negated at the end.
    int count = 0, fraction = -1;
    for (; i < word.size() && count <= 15; ++i)
    {
        const char c = word[i];
        if (c >= '0' && c <= '9')
        {
            digits = digits * 10 + std::uint64_t(c - '0');
            ++count;
            if (fraction >= 0)
                ++fraction;
        }
        else if (c == '.' && fraction < 0)
            fraction = 0;
        else
            break;
    }
    // An exponent, a second point or a sixteenth digit stops the loop and makes one of these tests
    // false, so the word goes on to the slower path below.
    if (i == word.size() && count > 0 && count <= 15)
    {
        value = double(digits) / kPowers[fraction < 0 ? 0 : fraction];
        if (word[0] == '-')
            value = -value;
        return true;
    }

    // In `-1.#IND00` the part before the hash is `-1.`, made of digits, signs and points only, so
    // the word reads as 0. Any other character there means the word is not a number.
    if (const std::size_t hash = word.find('#'); hash != std::string_view::npos)
    {
        for (std::size_t k = 0; k < hash; ++k)
            if (!(word[k] >= '0' && word[k] <= '9') && word[k] != '-' && word[k] != '.')
                return false;
        value = 0.0;
        return true;
    }
    // The whole word must be used up, so `12abc` does not pass as 12. A value out of range comes
    // back as an error code, and isfinite refuses `-inf`, which gets past the first-character
    // test.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(value);
}

// An object whose body is being read. Its numbers go straight to the end of the tree's value
// array while nothing else lands behind them; once a nested object's numbers do, the rest of them
// are gathered on the side (`detached`) and appended when the object closes, so each number is
// copied at most once more.
struct OpenObject
{
    // An index and not a pointer, because tree.objects may move its elements as nested objects are
    // added.
    std::uint32_t object;
    std::uint32_t lastChild;
    std::size_t valueStart;
    // The numbers are the run from valueStart up to, not including, valueEnd in the tree's array.
    // Once `detached` is set, `values` holds them all and the run no longer counts.
    std::size_t valueEnd;
    bool detached;
    std::vector<double> values;
    std::vector<XString> strings;
};

// Drives the tokenizer through the file once and fills the tree's objects, values and strings.
// Build is the entry point; its helpers return false to stop it, and `stop` and `last` then let
// Problem explain why. The tree and the tokenizer are held by reference and must outlive the
// builder, and tree.bytes must already hold the file, because line numbers are counted in it.
class TreeBuilder
{
public:
    TreeBuilder(XFileTree& tree, XTokenizer& tokens, bool text) : tree(tree), tokens(tokens), text(text) {}

    // Why Build failed, in words, with where for a text file ("at line 3") or a binary one.
    std::string Problem() const
    {
        const std::size_t offset = kHeaderSize + tokens.Position();
        std::string where;
        if (text)
            where = " at line " +
                    std::to_string(1 + std::count(tree.bytes.begin(),
                                                  tree.bytes.begin() + std::ptrdiff_t(offset), '\n'));
        else
            where = " at byte " + std::to_string(offset);
        switch (stop)
        {
        case Stop::Nesting:
            return "objects nested deeper than " + std::to_string(kMaxXNesting) + where;
        case Stop::Unreadable:
            return std::string(text ? "a string that is never closed"
                                    : "a token that cannot be read or runs past the end") +
                   where;
        case Stop::EndInside:
            return "the file ends inside an object";
        case Stop::Misplaced:
            break;
        }
        // Reached when the input runs out while a helper still wants a token, for example after a
        // type name with no brace behind it.
        if (last.kind == XTokenKind::End)
            return "the file ends where more was expected" + where;
        if (!text)
            return "a token out of place" + where;
        // Appended rather than prefixed: GCC 12's release build warns of an overlap that cannot
        // happen when a literal is put before a temporary string.
        std::string token = "a token";
        if (last.kind == XTokenKind::Word || last.kind == XTokenKind::String)
        {
            token = "\"";
            token += Shown(last.text);
            token += '"';
        }
        return token + " out of place" + where;
    }

    bool Build()
    {
        // The file's own entry takes index 0 and stays at the bottom of the stack. EndObject does
        // not run for it, so its value and string counts remain 0.
        tree.objects.push_back(XObject{});
        open.resize(1);
        open[0].object = 0;
        open[0].lastChild = kNoXObject;
        open[0].valueStart = open[0].valueEnd = 0;
        open[0].detached = false;
        std::size_t depth = 0;
        XToken token;
        for (;;)
        {
            if (!Next(token))
                return false;
            // Fetched anew for each token, because BeginObject may grow `open` and move its
            // elements, which would leave an older reference dangling.
            OpenObject& current = open[depth];
            switch (token.kind)
            {
            case XTokenKind::End:
                stop = depth == 0 ? stop : Stop::EndInside;
                return depth == 0;
            case XTokenKind::Separator:
            case XTokenKind::Guid:
                break;
            case XTokenKind::Template:
                if (depth != 0 || !SkipTemplate())
                    return false;
                break;
            case XTokenKind::Word:
            {
                double number;
                // Text numbers arrive as words, so inside an object a word is tried as a number
                // first, and one that fails is taken as the type name of a nested object. Binary
                // numbers have token kinds of their own, so a binary word goes straight to
                // BeginObject.
                if (depth > 0 && text && ParseTextNumber(token.text, number))
                    AppendValue(current, number);
                else if (!BeginObject(token.text, depth))
                    return false;
                break;
            }
            case XTokenKind::String:
                if (depth == 0)
                    return false;
                // The position is the count of numbers so far: in `5; "a"; 7;` the string gets
                // position 1, which XObjectReader::String later compares with the numbers already
                // read.
                current.strings.push_back(XString{std::uint32_t(ValueCount(current)), token.text});
                break;
            case XTokenKind::Integer:
                if (depth == 0)
                    return false;
                AppendValue(current, double(token.integer));
                break;
            case XTokenKind::IntegerList:
            case XTokenKind::FloatList:
                if (depth == 0)
                    return false;
                AppendList(token, current);
                break;
            case XTokenKind::OpenBrace:
                // A brace with no type name before it opens a reference, which is accepted only
                // inside an object.
                if (depth == 0 || !ReadReference(current))
                    return false;
                break;
            case XTokenKind::OpenAngle:
                if (!SkipTextGuid())
                    return false;
                break;
            case XTokenKind::CloseBrace:
                if (depth == 0)
                    return false;
                EndObject(current);
                --depth;
                break;
            case XTokenKind::CloseAngle:
            case XTokenKind::Other:
                return false;
            }
        }
    }

private:
    // Adds the child at the end of the parent's sibling chain. Remembering lastChild keeps file
    // order without walking the chain.
    void Link(OpenObject& parent, std::uint32_t child)
    {
        if (parent.lastChild == kNoXObject)
            tree.objects[parent.object].firstChild = child;
        else
            tree.objects[parent.lastChild].nextSibling = child;
        parent.lastChild = child;
    }

    // `type` [name] `{`; the body follows on the next tokens.
    bool BeginObject(std::string_view type, std::size_t& depth)
    {
        // The file sits at depth 0, so objects can occupy depths 1 to 256, and `open` never holds
        // more than 257 entries.
        if (depth >= kMaxXNesting)
        {
            stop = Stop::Nesting;
            return false;
        }
        XToken token;
        if (!Next(token))
            return false;
        std::string_view name;
        // The name is optional: after this step both `Frame Root {` and `Frame {` must have the
        // brace as the current token.
        if (token.kind == XTokenKind::Word)
        {
            name = token.text;
            if (!Next(token))
                return false;
        }
        if (token.kind != XTokenKind::OpenBrace)
            return false;
        const auto index = std::uint32_t(tree.objects.size());
        XObject object;
        object.type = type;
        object.name = name;
        tree.objects.push_back(object);
        // The parent is open[depth] only until the next line, so the child has to be linked before
        // depth moves on.
        Link(open[depth], index);
        ++depth;
        // Entries stay in `open` after their object closes and serve later objects at the same
        // depth. Their vectors keep their capacity that way, but every field has to be reset
        // below.
        if (open.size() <= depth)
            open.emplace_back();
        OpenObject& child = open[depth];
        child.object = index;
        child.lastChild = kNoXObject;
        child.valueStart = child.valueEnd = tree.values.size();
        child.detached = false;
        child.values.clear();
        child.strings.clear();
        return true;
    }

    // The object's value and string ranges are written only here and read as empty until its brace
    // closes. Strings are gathered per object and appended now, so a nested object's strings come
    // before its parent's and each object's strings form one run.
    void EndObject(OpenObject& current)
    {
        XObject& object = tree.objects[current.object];
        if (current.detached)
        {
            // The numbers that ValuesOf copied aside are still in the array at their old place;
            // firstValue points to the complete copy appended here.
            object.firstValue = std::uint32_t(tree.values.size());
            tree.values.insert(tree.values.end(), current.values.begin(), current.values.end());
        }
        else
            object.firstValue = std::uint32_t(current.valueStart);
        object.valueCount = std::uint32_t(ValueCount(current));
        object.firstString = std::uint32_t(tree.strings.size());
        object.stringCount = std::uint32_t(current.strings.size());
        tree.strings.insert(tree.strings.end(), current.strings.begin(), current.strings.end());
    }

    static std::size_t ValueCount(const OpenObject& current)
    {
        return current.detached ? current.values.size() : current.valueEnd - current.valueStart;
    }

    // Where the next numbers of `current` go; Appended() must follow the appending.
    std::vector<double>& ValuesOf(OpenObject& current)
    {
        if (current.detached)
            return current.values;
        // An object without numbers so far can start its run wherever the array ends now, so
        // children that come before its first number cost no copying.
        if (current.valueEnd == current.valueStart)
            current.valueStart = current.valueEnd = tree.values.size();
        if (current.valueEnd == tree.values.size())
            return tree.values;
        // Another object's numbers now lie behind this run. Take 1, 2, a child holding 3, and then
        // 4: the run ends at 2 but the array has 3 entries, so 1 and 2 are copied aside and 4
        // joins them. When the object closes, 1, 2, 4 are appended at index 3.
        current.values.assign(tree.values.begin() + std::ptrdiff_t(current.valueStart),
                              tree.values.begin() + std::ptrdiff_t(current.valueEnd));
        current.detached = true;
        return current.values;
    }

    // Moves the end of the run to the end of the array. Without this the new numbers would not be
    // counted, and the next ValuesOf would take them for another object's and detach needlessly.
    void Appended(OpenObject& current)
    {
        if (!current.detached)
            current.valueEnd = tree.values.size();
    }

    void AppendValue(OpenObject& current, double value)
    {
        ValuesOf(current).push_back(value);
        Appended(current);
    }

    void AppendList(const XToken& token, OpenObject& current)
    {
        AppendNumbers(token, ValuesOf(current));
        Appended(current);
    }

    void AppendNumbers(const XToken& token, std::vector<double>& values)
    {
        // The list is raw bytes that need not be aligned for their type, so each number is copied
        // out with memcpy and not read through a cast pointer. The bytes are taken in the
        // machine's own order.
        const char* at = token.list;
        if (token.kind == XTokenKind::IntegerList)
        {
            for (std::uint32_t i = 0; i < token.count; ++i, at += 4)
            {
                std::uint32_t v;
                std::memcpy(&v, at, 4);
                // A double holds every 32-bit integer exactly, so integers and floats can share
                // one array without loss.
                values.push_back(double(v));
            }
        }
        else if (tokens.FloatSize() == 8)
        {
            for (std::uint32_t i = 0; i < token.count; ++i, at += 8)
            {
                double v;
                std::memcpy(&v, at, 8);
                // Infinities and NaN become 0, the same value the text form gives to its broken
                // numbers.
                values.push_back(std::isfinite(v) ? v : 0.0);
            }
        }
        else
        {
            for (std::uint32_t i = 0; i < token.count; ++i, at += 4)
            {
                float v;
                std::memcpy(&v, at, 4);
                values.push_back(std::isfinite(v) ? double(v) : 0.0);
            }
        }
    }

    // `{` name [GUID] `}`, or a GUID alone; the opening brace is read.
    bool ReadReference(OpenObject& parent)
    {
        // A reference is stored as an object without type, values or children, so it keeps its
        // place among its siblings. ResolveReferences fills in its target later.
        XObject reference;
        reference.reference = true;
        bool named = false;
        XToken token;
        for (;;)
        {
            if (!Next(token))
                return false;
            if (token.kind == XTokenKind::CloseBrace)
                break;
            // A second name falls through to the last branch and is refused. No name at all is
            // accepted, and such a reference keeps kNoXObject as its target.
            if (token.kind == XTokenKind::Word && !named)
            {
                reference.name = token.text;
                named = true;
            }
            else if (token.kind == XTokenKind::OpenAngle)
            {
                if (!SkipTextGuid())
                    return false;
            }
            else if (token.kind != XTokenKind::Guid && token.kind != XTokenKind::Separator)
                return false;
        }
        const auto index = std::uint32_t(tree.objects.size());
        tree.objects.push_back(reference);
        Link(parent, index);
        return true;
    }

    // After `<`: words up to `>`.
    bool SkipTextGuid()
    {
        XToken token;
        for (;;)
        {
            if (!Next(token))
                return false;
            if (token.kind == XTokenKind::CloseAngle)
                return true;
            // The end of the input is not a word either, so a GUID that is never closed ends the
            // loop here.
            if (token.kind != XTokenKind::Word)
                return false;
        }
    }

    // After `template`: its name, then everything up to the brace that closes it.
    bool SkipTemplate()
    {
        XToken token;
        if (!Next(token) || token.kind != XTokenKind::Word)
            return false;
        if (!Next(token) || token.kind != XTokenKind::OpenBrace)
            return false;
        // Starts at 1 for the brace just read. The End test in the loop is what stops a template
        // that never closes, since no closing brace would bring the count to 0.
        std::size_t depth = 1;
        while (depth > 0)
        {
            if (!Next(token) || token.kind == XTokenKind::End)
                return false;
            if (token.kind == XTokenKind::OpenBrace)
            {
                if (++depth > kMaxXNesting)
                {
                    stop = Stop::Nesting;
                    return false;
                }
            }
            else if (token.kind == XTokenKind::CloseBrace)
                --depth;
        }
        return true;
    }

    // The next token, kept as the last one read for Problem().
    bool Next(XToken& token)
    {
        if (!tokens.Next(token))
        {
            stop = Stop::Unreadable;
            return false;
        }
        // Copied because the helpers read into local tokens that are gone by the time Problem
        // quotes the text.
        last = token;
        return true;
    }

    // Misplaced is the starting value, so a helper that merely returns false reports a token out
    // of place; the other causes are set where they are found.
    enum class Stop : std::uint8_t
    {
        Misplaced,
        Nesting,
        Unreadable,
        EndInside,
    };

    XFileTree& tree;
    XTokenizer& tokens;
    bool text;
    std::vector<OpenObject> open; // open[0] is the file, open[d] the object at depth d
    XToken last;
    Stop stop = Stop::Misplaced;
};

// Runs once the whole tree is built, so a reference may stand before the object it names.
void ResolveReferences(XFileTree& tree)
{
    std::unordered_map<std::string_view, std::uint32_t> named;
    for (std::uint32_t i = 1; i < tree.objects.size(); ++i)
    {
        const XObject& object = tree.objects[i];
        // emplace keeps an existing entry, so when several objects share a name, references go to
        // the one the file opens first. Names are compared with their exact letter case.
        if (!object.reference && !object.name.empty())
            named.emplace(object.name, i);
    }
    for (XObject& object : tree.objects)
        if (object.reference && !object.name.empty())
            if (const auto found = named.find(object.name); found != named.end())
                object.target = found->second;
}

HRESULT Failure(HRESULT result, const std::string& why, std::string* problem)
{
    if (problem)
        *problem = why;
    return result;
}

// The objects and strings have to go together with the bytes, because their names and texts are
// views that would otherwise dangle.
void Clear(XFileTree& tree)
{
    tree.bytes = {};
    tree.objects = {};
    tree.values = {};
    tree.strings = {};
}

} // namespace

HRESULT ParseXFile(std::string_view file, XFileTree& tree, std::string* problem)
{
    // Done before the copy, so the tree is empty even when copying the bytes runs out of memory.
    Clear(tree);
    try
    {
        return ParseXFileBytes(std::vector<char>(file.begin(), file.end()), tree, problem);
    }
    catch (const std::bad_alloc&)
    {
        return Failure(E_OUTOFMEMORY, "out of memory", problem);
    }
}

HRESULT ParseXFileBytes(std::vector<char> file, XFileTree& tree, std::string* problem)
{
    Clear(tree);
    Header header;
    if (file.size() > kMaxFileSize)
        return Failure(D3DXERR_INVALIDDATA, "larger than 2 GiB", problem);
    if (!ReadHeader(std::string_view(file.data(), file.size()), header))
        return Failure(D3DXERR_INVALIDDATA, HeaderProblem(std::string_view(file.data(), file.size())),
                       problem);
    try
    {
        const bool compressed =
            header.form == XFileForm::CompressedText || header.form == XFileForm::CompressedBinary;
        if (compressed)
        {
            // This view points into `file`, so `file` may be given up only after inflating is
            // done.
            const std::string_view whole(file.data(), file.size());
            std::string inflated;
            const HRESULT result =
                InflateMsZip(whole.substr(0, kHeaderSize), whole.substr(kHeaderSize), inflated);
            if (FAILED(result))
                return Failure(result,
                               result == E_OUTOFMEMORY ? "out of memory"
                                                       : "its compressed data is damaged or cut",
                               problem);
            // A compressed file within the size limit can still inflate past it, so the limit is
            // applied again to the result.
            if (inflated.size() > kMaxFileSize)
                return Failure(D3DXERR_INVALIDDATA, "inflates to more than 2 GiB", problem);
            file = {};
            tree.bytes.assign(inflated.begin(), inflated.end());
        }
        else
            tree.bytes = std::move(file);
        tree.form = header.form;
        tree.doubles = header.doubles;

        const bool text = header.form == XFileForm::Text || header.form == XFileForm::CompressedText;
        // The header is its 16 bytes and no more: whatever follows on its line is data, so a
        // line of junk after it is refused rather than read as an empty file.
        const std::string_view body(tree.bytes.data() + kHeaderSize, tree.bytes.size() - kHeaderSize);
        // Binary numbers take at least 4 bytes each, so this bounds their count without growing
        // the array step by step; text numbers are left to grow it.
        if (!text)
            tree.values.reserve(body.size() / 4);
        // Tokens view `body`, and the tree's names and strings are taken from them, so tree.bytes
        // must not be changed or reallocated from here on while the tree is in use.
        XTokenizer tokens(body, !text, header.doubles);
        TreeBuilder builder(tree, tokens, text);
        if (!builder.Build())
        {
            // The message is built before Clear, because Problem counts lines in tree.bytes and
            // quotes token text that points into it.
            const std::string why = builder.Problem();
            Clear(tree);
            return Failure(D3DXERR_INVALIDDATA, why, problem);
        }
        ResolveReferences(tree);
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        // Memory can run out with the tree half built, and the objects still open would then have
        // no ranges; the caller gets an empty tree, as after a parse failure.
        Clear(tree);
        return Failure(E_OUTOFMEMORY, "out of memory", problem);
    }
}
