/*
 * Turns the bytes of one resource into something to show: text lines, a picture as a complete file
 * image, or a hex dump. previewResource is where it comes together: it looks up the node's type
 * ID, hands the bytes to the decoder for that type and falls back to the hex dump when no lines
 * result. Version resources are nested blocks, so both version readers walk them through
 * versionBlock, which cuts a block at its parent's end and says where the next one starts. Text
 * from UTF-16 sources passes through appendUtf8 before it becomes lines. Icon and cursor groups
 * hold only IDs, so their images are fetched from the tree.
 */
#include "core/directories/ResourcePreview.h"

#include <cctype>
#include <cstring>

#include "core/directories/CertificateDump.h"
#include "core/text/HexFormat.h"
#include "core/image/LoaderRva.h"

namespace vellumark {

namespace {

// The predefined resource type IDs of the Windows format. A group (12 or 14) lists images that are
// resources of their own, under type 1 for cursors and type 3 for icons.
constexpr std::uint32_t kRtCursor = 1;
constexpr std::uint32_t kRtBitmap = 2;
constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtString = 6;
constexpr std::uint32_t kRtGroupCursor = 12;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kRtHtml = 23;
constexpr std::uint32_t kRtManifest = 24;

// The parsers below lean on the view's reads giving no value past the end, so they can follow
// lengths and offsets taken from the data and stop at the first failed read.
ByteView viewOf(std::span<const std::uint8_t> data) { return ByteView(data.data(), data.size()); }

// Expects a code point up to 0x10FFFF that is no surrogate; appendUtf8 sees to both. Example:
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void appendCodePoint(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The UTF-16 units from `at` up to a zero unit or `end`; `next` is the
// offset past the zero (or `end`).
std::u16string unitsUntilZero(ByteView v, std::uint64_t at, std::uint64_t end, std::uint64_t* next = nullptr)
{
    std::u16string s;
    std::uint64_t p = at;
    // Whole units only: an odd byte before `end` is left unread. A start at or past `end` gives an
    // empty string.
    for (; p + 2 <= end; p += 2) {
        const auto u = v.u16(p);
        if (!u)
            break;
        if (*u == 0) {
            p += 2;
            break;
        }
        s.push_back(static_cast<char16_t>(*u));
    }
    if (next)
        *next = p;
    return s;
}

// Our choice: a line break inside one string shows as "\n" (and "\r"), so
// that each string stays on its own line.
std::string oneLine(std::u16string_view units)
{
    // Converting first is harmless to the search for breaks: in UTF-8 the bytes of '\n' and '\r'
    // never occur inside a longer sequence.
    std::string s;
    appendUtf8(s, units);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out.push_back(c);
    }
    return out;
}

// Rounds up to a multiple of 4: 38 becomes 40, 40 stays. Offsets count from the start of the
// resource's data, which is what the version format aligns to.
std::uint64_t align4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }

// One block of the version resource: wLength, wValueLength, wType, szKey,
// the value and the children, each aligned to 4 bytes.
struct VersionBlock {
    std::uint64_t end;      // past the block, cut at its parent's end
    std::uint64_t next;     // where the next sibling starts
    std::string key;
    std::uint64_t value;    // the value's offset
    std::uint16_t valueLength;
    std::uint16_t type;
    std::uint64_t children; // the first child's offset
};

// Reads the block at `at`, whose parent ends at `limit`. Example: a root with the key
// VS_VERSION_INFO has its key at 6; 15 units and the zero end at 38, so the value starts at 40,
// and with a binary value of 52 bytes the children start at 92.
std::optional<VersionBlock> versionBlock(ByteView v, std::uint64_t at, std::uint64_t limit)
{
    const auto length = v.u16(at);
    const auto valueLength = v.u16(at + 2);
    const auto type = v.u16(at + 4);
    // A block shorter than its own header would never advance.
    if (!length || !valueLength || !type || *length < 6 || at + 6 > limit)
        return std::nullopt;
    VersionBlock b;
    // The end is cut at the parent's, but `next` comes from the stored length and may lie past it,
    // as may `value` and `children`. Callers must therefore compare each offset with the enclosing
    // end before reading on. With a length of at least 6, `next` is always greater than `at`, so
    // the sibling loops finish.
    b.end = at + *length < limit ? at + *length : limit;
    b.next = align4(at + *length);
    std::uint64_t afterKey = 0;
    // The search for the key's zero stops at the block's end, so an unterminated key cannot run
    // into the next block.
    appendUtf8(b.key, unitsUntilZero(v, at + 6, b.end, &afterKey));
    b.value = align4(afterKey);
    b.valueLength = *valueLength;
    b.type = *type;
    // Text values count UTF-16 units, binary ones bytes.
    b.children = align4(b.value + (b.type == 1 ? 2ull * *valueLength : *valueLength));
    return b;
}

// Recognises a string table's key, language and code page as in "040904b0". The cast matters
// because the key is UTF-8: a byte from 0x80 up may be negative as a char, which isxdigit does not
// accept.
bool isHex8(const std::string& s)
{
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Each half holds two 16-bit parts, the high one first: 0x000A0000 and 0x4A610001 give
// "10.0.19041.1".
std::string version(std::uint32_t ms, std::uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

// Two levels below a StringFileInfo block: its tables, each with a heading line, and their strings
// as "name: value". An unreadable string ends only its own table, since the step to the next table
// uses the table's length; an unreadable table ends the walk.
void addStringTables(TextLines& out, ByteView v, const VersionBlock& info)
{
    for (std::uint64_t t = info.children; t < info.end;) {
        const auto table = versionBlock(v, t, info.end);
        if (!table)
            break;
        std::string key = table->key;
        // Our choice: a key of 8 hex digits shows upper-case, as every value here.
        if (isHex8(key))
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.add("StringFileInfo: " + key);
        for (std::uint64_t s = table->children; s < table->end;) {
            const auto str = versionBlock(v, s, table->end);
            if (!str)
                break;
            // The stored value length only tells whether there is a value. Where the text stops is
            // decided by its zero unit or the block's end.
            const std::u16string value =
                str->valueLength ? unitsUntilZero(v, str->value, str->end) : std::u16string();
            out.add(str->key + ": " + oneLine(value));
            s = str->next;
        }
        t = table->next;
    }
}

// The value of each child is an array of 4-byte pairs, language first, then code page. The bytes
// 09 04 B0 04 under the key Translation give "Translation: 0409 04B0".
void addTranslations(TextLines& out, ByteView v, const VersionBlock& info)
{
    for (std::uint64_t p = info.children; p < info.end;) {
        const auto var = versionBlock(v, p, info.end);
        if (!var)
            break;
        // The array ends with the value or with the block, whichever comes first; a rest of fewer
        // than 4 bytes is no pair.
        const std::uint64_t valueEnd = var->value + var->valueLength < var->end ? var->value + var->valueLength : var->end;
        for (std::uint64_t q = var->value; q + 4 <= valueEnd; q += 4) {
            const auto language = v.u16(q);
            const auto codePage = v.u16(q + 2);
            if (!language || !codePage)
                break;
            out.add(var->key + ": " + formatHex(*language, 4) + " " + formatHex(*codePage, 4));
        }
        p = var->next;
    }
}

// Strict check of the whole span; an empty one passes. The lead byte gives the number of following
// bytes, n, and its own low bits, and each following byte adds six more bits.
bool validUtf8(std::span<const std::uint8_t> d)
{
    std::size_t i = 0;
    while (i < d.size()) {
        const std::uint8_t c = d[i];
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs n bytes after the one at i. With one byte left and n = 1 the test is
        // 1 <= 1, so a sequence cut by the end is refused before anything past it is read.
        if (d.size() - i <= n)
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((d[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d[i + k] & 0x3F);
        }
        // The smallest code point that needs n following bytes. It refuses overlong forms: C0 80
        // decodes to 0, below the 0x80 a two-byte sequence must reach. Surrogates and values past
        // 0x10FFFF are refused as well.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n + 1;
    }
    return true;
}

// The UTF-16 text's units, or nothing when a surrogate is unpaired.
std::optional<std::u16string> utf16Units(std::span<const std::uint8_t> d, bool bigEndian)
{
    if (d.size() % 2)
        return std::nullopt;
    std::u16string s;
    s.reserve(d.size() / 2);
    for (std::size_t i = 0; i + 1 < d.size(); i += 2)
        s.push_back(static_cast<char16_t>(bigEndian ? (d[i] << 8) | d[i + 1] : d[i] | (d[i + 1] << 8)));
    // A high surrogate must be followed by a low one, and the pair is stepped over together;
    // otherwise its second half would be met alone on the next round and refused.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] < 0xDC00) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000)
                return std::nullopt;
            ++i;
        } else if (s[i] >= 0xDC00 && s[i] < 0xE000) {
            return std::nullopt;
        }
    }
    return s;
}

// Lines end at '\n' or "\r\n"; a '\r' elsewhere stays in the line. A break at the very end adds no
// empty line, but one in between does: "a\r\n\r\nb\n" gives "a", "" and "b".
TextLines splitLines(const std::string& text)
{
    TextLines out;
    // Our choice: zero bytes that pad the text to its size end it.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '\0')
        --end;
    std::size_t begin = 0;
    while (begin < end) {
        std::size_t nl = text.find('\n', begin);
        if (nl == std::string::npos || nl > end)
            nl = end;
        std::size_t lineEnd = nl;
        // The comparison with `begin` keeps an empty line from looking at the character before it.
        if (lineEnd > begin && text[lineEnd - 1] == '\r')
            --lineEnd;
        out.add(std::string_view(text).substr(begin, lineEnd - begin));
        begin = nl + 1;
    }
    return out;
}

// The tree's owner goes along with the span, because a span alone does not keep its bytes alive.
std::shared_ptr<const Listing> hexDump(const ResourceTree& tree, std::span<const std::uint8_t> bytes)
{
    return std::make_shared<const CertificateDump>(tree.owner, bytes);
}

std::shared_ptr<const Listing> oneLineListing(const std::string& text)
{
    auto lines = std::make_shared<TextLines>();
    lines->add(text);
    return lines;
}

} // namespace

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired
// surrogate becomes U+FFFD instead of failing, so damaged strings still show their readable part.
void appendUtf8(std::string& out, std::u16string_view units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendCodePoint(out, c);
    }
}

// Nothing when the root block cannot be read. A readable root without known content gives an empty
// list instead, so callers that want something to show must test for both.
std::optional<TextLines> versionInfoLines(std::span<const std::uint8_t> data)
{
    const ByteView v = viewOf(data);
    const auto root = versionBlock(v, 0, v.size());
    if (!root)
        return std::nullopt;
    TextLines out;
    // VS_FIXEDFILEINFO: dwSignature, dwStrucVersion, then the fields below.
    // Our choice: shown whenever its 52 bytes are there, whatever dwSignature holds.
    if (root->valueLength >= 52) {
        // Field `index` of the fixed part, counted in 32-bit values; 52 bytes are 13 of them.
        // Fields 2 to 5 are the two versions, 6 to 10 the names listed below. Each is read on its
        // own, so a value cut off by the end of the data leaves the earlier ones shown.
        const auto f = [&](int index) { return v.u32(root->value + 4ull * static_cast<unsigned>(index)); };
        if (f(2) && f(3))
            out.add("FileVersion: " + version(*f(2), *f(3)));
        if (f(4) && f(5))
            out.add("ProductVersion: " + version(*f(4), *f(5)));
        const char* const names[] = {"FileFlagsMask", "FileFlags", "FileOS", "FileType", "FileSubtype"};
        for (int k = 0; k < 5; ++k)
            if (const auto value = f(6 + k))
                out.add(std::string(names[k]) + ": " + formatHex(*value, 8));
    }
    // Collected first and printed afterwards, so the strings come before the translations whatever
    // order the file has them in. Children with other keys are passed over.
    std::vector<VersionBlock> strings, vars;
    for (std::uint64_t p = root->children; p < root->end;) {
        const auto child = versionBlock(v, p, root->end);
        if (!child)
            break;
        if (child->key == "StringFileInfo")
            strings.push_back(*child);
        else if (child->key == "VarFileInfo")
            vars.push_back(*child);
        p = child->next;
    }
    for (const VersionBlock& b : strings)
        addStringTables(out, v, b);
    for (const VersionBlock& b : vars)
        addTranslations(out, v, b);
    return out;
}

// The same walk as versionInfoLines, but for callers that want values: strings stay UTF-16 with
// their line breaks unescaped, and each carries its table's key. A change to how blocks are walked
// or keys are spelled has to be made in both.
std::optional<VersionInfo> versionInfo(std::span<const std::uint8_t> data)
{
    const ByteView v = viewOf(data);
    const auto root = versionBlock(v, 0, v.size());
    if (!root)
        return std::nullopt;
    VersionInfo out;
    if (root->valueLength >= 52) {
        std::uint32_t f[13] = {};
        // All or nothing here: one unreadable field leaves `fixed` unset, so the zeros filled in
        // for missing values never reach the caller.
        bool whole = true;
        for (int k = 0; k < 13; ++k) {
            const auto value = v.u32(root->value + 4ull * static_cast<unsigned>(k));
            whole = whole && value.has_value();
            f[k] = value.value_or(0);
        }
        if (whole)
            out.fixed = VersionInfo::Fixed{f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]};
    }
    for (std::uint64_t p = root->children; p < root->end;) {
        const auto child = versionBlock(v, p, root->end);
        if (!child)
            break;
        if (child->key == "StringFileInfo") {
            for (std::uint64_t t = child->children; t < child->end;) {
                const auto table = versionBlock(v, t, child->end);
                if (!table)
                    break;
                // Upper-cased like the headings of addStringTables, so that both readers name a
                // table alike.
                std::string key = table->key;
                if (isHex8(key))
                    for (char& c : key)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                for (std::uint64_t q = table->children; q < table->end;) {
                    const auto str = versionBlock(v, q, table->end);
                    if (!str)
                        break;
                    out.strings.push_back({key, str->key,
                                           str->valueLength ? unitsUntilZero(v, str->value, str->end) : std::u16string()});
                    q = str->next;
                }
                t = table->next;
            }
        } else if (child->key == "VarFileInfo") {
            for (std::uint64_t q = child->children; q < child->end;) {
                const auto var = versionBlock(v, q, child->end);
                if (!var)
                    break;
                const std::uint64_t valueEnd =
                    var->value + var->valueLength < var->end ? var->value + var->valueLength : var->end;
                for (std::uint64_t r = var->value; r + 4 <= valueEnd; r += 4) {
                    const auto language = v.u16(r);
                    const auto codePage = v.u16(r + 2);
                    if (!language || !codePage)
                        break;
                    out.translations.push_back({*language, *codePage});
                }
                q = var->next;
            }
        }
        p = child->next;
    }
    return out;
}

std::string versionText(std::uint32_t ms, std::uint32_t ls) { return version(ms, ls); }

// A string resource holds 16 strings in a row, each a 16-bit length and that many units without a
// closing zero. The string's ID is (block - 1) * 16 + its place: block 7, place 3 is string 99.
// The sum is made in 64 bits, so a large block ID does not wrap.
TextLines stringTableLines(std::span<const std::uint8_t> data, std::optional<std::uint32_t> blockId)
{
    const ByteView v = viewOf(data);
    TextLines out;
    // Our choice: a block with a name instead of an ID counts its strings from 0.
    const std::uint64_t first = blockId && *blockId > 0 ? (std::uint64_t{*blockId} - 1) * 16 : 0;
    std::uint64_t p = 0;
    for (int index = 0; index < 16; ++index) {
        const auto length = v.u16(p);
        if (!length)
            break;
        p += 2;
        // An empty slot prints nothing but still uses up its index; the numbers of the strings
        // after it depend on that.
        if (*length == 0)
            continue;
        // The length was just read, so p is not past the end and the subtraction cannot wrap.
        // Units are limited to those present, which is why the reads in the loop below need no
        // test.
        const std::uint64_t fit = (v.size() - p) / 2;
        const std::uint64_t n = *length < fit ? *length : fit;
        std::u16string s;
        s.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t k = 0; k < n; ++k)
            s.push_back(static_cast<char16_t>(*v.u16(p + 2 * k)));
        out.add(std::to_string(first + static_cast<std::uint64_t>(index)) + ": " + oneLine(s));
        // Advances by the stored length, not the units shown. After a string cut by the end, p
        // lies past the data, the next length read fails and the loop ends.
        p += 2ull * *length;
    }
    return out;
}

// Looks for a byte order mark first, UTF-8 and then UTF-16; data without one is text only if the
// caller says so. With assumeUtf8 every path returns lines, and previewResource relies on this
// when it dereferences the result unchecked.
std::optional<TextLines> textLines(std::span<const std::uint8_t> data, bool assumeUtf8)
{
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        const auto rest = data.subspan(3);
        if (!validUtf8(rest) && !assumeUtf8)
            return std::nullopt;
        return splitLines(std::string(rest.begin(), rest.end()));
    }
    if (data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        // FE FF is the big-endian mark, FF FE the little-endian one. Units that do not decode are
        // left to the test of assumeUtf8 below.
        if (const auto units = utf16Units(data.subspan(2), data[0] == 0xFE)) {
            std::string text;
            appendUtf8(text, *units);
            return splitLines(text);
        }
        if (!assumeUtf8)
            return std::nullopt;
    }
    if (!assumeUtf8)
        return std::nullopt;
    // Reached for unmarked data and for marked UTF-16 that did not decode. The bytes are passed on
    // as they stand, mark included.
    return splitLines(std::string(data.begin(), data.end()));
}

// One line per image: width x height, bits per pixel, size in bytes and ID. The group has a 6-byte
// header with the count at 4, then entries of 14 bytes, so the second entry starts at 20. Data too
// short for the count gives no lines.
TextLines groupLines(const ResourceTree& tree, std::span<const std::uint8_t> data, bool cursor)
{
    const ByteView v = viewOf(data);
    TextLines out;
    const auto count = v.u16(4);
    if (!count)
        return out;
    for (std::uint64_t k = 0; k < *count; ++k) {
        const std::uint64_t at = 6 + 14 * k;
        // One check for the whole entry makes all the unchecked reads below valid. A count larger
        // than the data ends the list at the last complete entry.
        if (!v.contains(at, 14))
            break;
        std::uint32_t width, height;
        if (cursor) {
            // Cursor entries store width and height as 16-bit values, icon entries as single
            // bytes. From offset 4 on, both layouts agree.
            width = *v.u16(at);
            // The stored height counts the image and its mask.
            height = *v.u16(at + 2) / 2u;
        } else {
            // A byte of 0 stands for 256.
            width = *v.u8(at) ? *v.u8(at) : 256u;
            height = *v.u8(at + 1) ? *v.u8(at + 1) : 256u;
        }
        const std::uint16_t bits = *v.u16(at + 6);
        const std::uint32_t size = *v.u32(at + 8);
        const std::uint16_t id = *v.u16(at + 12);
        std::string line = std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(bits) +
                           ", " + std::to_string(size) + ", " + std::to_string(id);
        // Our choice: an image that is not in the file is marked on its line.
        const auto image = tree.findData(cursor ? kRtCursor : kRtIcon, id);
        if (!image || tree.dataBytes(*image).empty())
            line += std::string(" ") + kNotInFileText;
        out.add(line);
    }
    return out;
}

// Makes a picture file with a single image from an icon's or cursor's data. The result is empty
// when the data is neither a PNG nor starts with a bitmap header of at least 40 bytes.
std::vector<std::uint8_t> iconFile(std::span<const std::uint8_t> data, bool cursor)
{
    // A cursor's image follows its hot spot's two coordinates.
    if (cursor)
        data = data.size() >= 4 ? data.subspan(4) : std::span<const std::uint8_t>();
    // An image that begins with the PNG signature is already a complete file and is returned
    // unchanged, without an icon header.
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= sizeof kPng && std::memcmp(data.data(), kPng, sizeof kPng) == 0)
        return std::vector<std::uint8_t>(data.begin(), data.end());
    const ByteView v = viewOf(data);
    const auto headerSize = v.u32(0);
    const auto width = v.u32(4);
    const auto height = v.u32(8);
    const auto bits = v.u16(14);
    if (!headerSize || *headerSize < 40 || !width || !height || !bits)
        return {};
    // ICONDIR and one ICONDIRENTRY; the DIB's height counts image and mask.
    std::vector<std::uint8_t> out(22);
    // Both writers store little-endian, as the icon format requires, whatever the machine's own
    // order.
    const auto put16 = [&](std::size_t at, std::uint32_t x) {
        out[at] = static_cast<std::uint8_t>(x);
        out[at + 1] = static_cast<std::uint8_t>(x >> 8);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t x) {
        put16(at, x & 0xFFFF);
        put16(at + 2, x >> 16);
    };
    // Type 1, icon, and one image. Cursors are written as icons too, their hot spot having been
    // removed above.
    put16(2, 1);
    put16(4, 1);
    // The fields are one byte wide, and 256 turns into 0, which the format reads as 256 again. A
    // 48 x 48 image has a stored height of 96 and gets 48 here.
    out[6] = static_cast<std::uint8_t>(*width);
    out[7] = static_cast<std::uint8_t>(*height / 2);
    put16(10, 1);
    put16(12, *bits);
    put32(14, static_cast<std::uint32_t>(data.size()));
    // The image follows the 6-byte header and the one 16-byte entry, hence offset 22.
    put32(18, 22);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A bitmap resource lacks the 14-byte file header, so one is put in front. It must say where the
// pixels start, which means working out the size of everything between the header and them. Empty
// when the header is unreadable or that offset lies past the data.
std::vector<std::uint8_t> bitmapFile(std::span<const std::uint8_t> data)
{
    const ByteView v = viewOf(data);
    const auto headerSize = v.u32(0);
    if (!headerSize || *headerSize < 12)
        return {};
    std::uint64_t palette = 0, masks = 0;
    if (*headerSize == 12) {
        // BITMAPCOREHEADER: three-byte palette entries.
        const auto bits = v.u16(10);
        if (bits && *bits <= 8)
            palette = 3ull << *bits;
    } else {
        const auto bits = v.u16(14);
        const auto compression = v.u32(16);
        const auto used = v.u32(32);
        if (!bits || !compression)
            return {};
        // A stored colour count takes precedence at any depth. A count of 0 means the full palette
        // up to 8 bits per pixel, 4 << 8 = 1024 bytes at 8 bits, and none above.
        if (used && *used)
            palette = 4ull * *used;
        else if (*bits <= 8)
            palette = 4ull << *bits;
        // Only the 40-byte header is followed by separate colour masks, three or four of 4 bytes
        // each; longer headers contain them, so adding them there would move the pixel offset too
        // far.
        if (*headerSize == 40 && *compression == 3)
            masks = 12;
        else if (*headerSize == 40 && *compression == 6)
            masks = 16;
    }
    // Example: a 40-byte header at 8 bits per pixel with a colour count of 0 gives 14 + 40 + 1024
    // = 1078. The 64-bit sum keeps huge header sizes from wrapping and passing the test below.
    const std::uint64_t offBits = 14 + std::uint64_t{*headerSize} + palette + masks;
    const std::uint64_t fileSize = 14 + data.size();
    if (offBits > fileSize)
        return {};
    std::vector<std::uint8_t> out(14);
    out[0] = 'B';
    out[1] = 'M';
    // File size at 2 and pixel offset at 10, both little-endian; the four reserved bytes between
    // them stay 0.
    for (int k = 0; k < 4; ++k) {
        out[2 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(fileSize >> (8 * k));
        out[10 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(offBits >> (8 * k));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An empty preview for a node that does not exist or is not data. For every other node `lines` is
// set on return, while `picture` may stay empty.
ResourcePreview previewResource(const ResourceTree& tree, std::uint32_t node)
{
    ResourcePreview p;
    if (node >= tree.nodes.size() || tree.nodes[node].kind != ResourceNodeKind::Data)
        return p;
    const ResourceNode& n = tree.nodes[node];
    // Without a place in the file there are no bytes to decode or dump, so the single line gives
    // the stored RVA instead.
    if (!n.dataOffset) {
        p.lines = oneLineListing(std::string("OffsetToData: ") + formatHex(n.data.OffsetToData, 8) + " " +
                                 kNotInFileText);
        return p;
    }
    const auto bytes = tree.dataBytes(node);
    const auto type = tree.typeOf(node);
    const auto stored = [](TextLines lines) { return std::make_shared<const TextLines>(std::move(lines)); };
    // A resource without a type ID counts as 0, which no case uses, and so takes the default
    // branch.
    switch (type.value_or(0)) {
    case kRtVersion:
        // A version resource that yields no line at all is treated like an unreadable one and gets
        // the hex dump.
        if (auto lines = versionInfoLines(bytes); lines && lines->size())
            p.lines = stored(std::move(*lines));
        break;
    case kRtString:
        p.lines = stored(stringTableLines(bytes, tree.nameIdOf(node)));
        break;
    case kRtManifest:
    case kRtHtml:
        p.lines = stored(*textLines(bytes, true));
        break;
    case kRtGroupIcon:
    case kRtGroupCursor: {
        const bool cursor = *type == kRtGroupCursor;
        p.lines = stored(groupLines(tree, bytes, cursor));
        // Our choice: the group's picture is its first image in the file.
        const ByteView v = viewOf(bytes);
        const auto count = v.u16(4);
        // Goes on until a picture results: an image that is missing from the tree or that iconFile
        // cannot use leaves it empty, and the next entry is tried. The ID lies 12 bytes into the
        // entry, at 18 for the first.
        for (std::uint64_t k = 0; count && k < *count && p.picture.empty(); ++k) {
            const auto id = v.u16(6 + 14 * k + 12);
            if (!id)
                break;
            if (const auto image = tree.findData(cursor ? kRtCursor : kRtIcon, *id))
                p.picture = iconFile(tree.dataBytes(*image), cursor);
        }
        break;
    }
    case kRtIcon:
    case kRtCursor:
        p.picture = iconFile(bytes, *type == kRtCursor);
        break;
    case kRtBitmap:
        p.picture = bitmapFile(bytes);
        break;
    default:
        // Unknown types are shown as text only when a byte order mark announces it and the text
        // decodes.
        if (auto lines = textLines(bytes, false))
            p.lines = stored(std::move(*lines));
        break;
    }
    // Single icons, cursors and bitmaps also arrive here, since they set only the picture; their
    // bytes appear as a dump beside it.
    if (!p.lines)
        p.lines = hexDump(tree, bytes);
    return p;
}

} // namespace vellumark
