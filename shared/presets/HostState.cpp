/*
 * Moves plug-in state between XML and bytes, and screens incoming text before JUCE parses it. Host
 * blobs and files take separate routes, one stripping an 8-byte header and the other converting by
 * byte order mark, and meet in parseXmlSafely. That runs several scans over the raw bytes, parses,
 * then measures the resulting tree. A refusal comes back as null, false or an invalid tree, with
 * no reason given. Turning the parsed element into a ValueTree is a further step for the caller,
 * with its own check.
 */
#include "shared/presets/HostState.h"

#include "shared/platform/FileAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vornel::state
{
// The first character is the low byte, so the value is 0x766c654b; compare it with an integer read
// little-endian.
const juce::int32 legacyPresetMagic = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt ("Kelv"));

void writeStateBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    destData.reset();
    // Writes the layout that readStateBlob takes apart: four magic bytes, a little-endian length,
    // then the text.
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < numBytes)
    {
        const unsigned c = p[i];
        if (c < 0x80) { ++i; continue; }

        size_t extra = 0;
        unsigned codePoint = 0;
        if ((c & 0xe0) == 0xc0)      { extra = 1; codePoint = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; codePoint = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; codePoint = c & 0x07; }
        else return false;

        // The lead byte needs extra more bytes after it. With 0xe2 and one byte left after it, 2
        // <= 2 refuses the text before the loop can read past the end.
        if (numBytes - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i + k] & 0x3f);
        }
        static constexpr unsigned minimum[] = { 0, 0x80, 0x800, 0x10000 };
        // Refuses overlong forms, values past the Unicode range and surrogates. For example, c0 af
        // decodes to 0x2f, below the two-byte minimum of 0x80, so a slash cannot hide in two
        // bytes.
        if (codePoint < minimum[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace
{
bool startsAt (const char* text, size_t numBytes, size_t at, const char* prefix)
{
    const auto len = std::strlen (prefix);
    // The length test must come first, as it keeps memcmp inside the text.
    return at + len <= numBytes && std::memcmp (text + at, prefix, len) == 0;
}

// The index just past the next terminator from a position on, or the end of the text.
size_t indexPast (const char* text, size_t numBytes, size_t from, const char* terminator)
{
    const auto len = std::strlen (terminator);
    for (size_t k = from; k + len <= numBytes; ++k)
        if (std::memcmp (text + k, terminator, len) == 0)
            return k + len;
    return numBytes;
}
} // namespace

// Counts open levels without building a tree. In <a><b/></a> the depth goes 1, 2, back to 1 at
// "/>" and 0 at the end tag, so a limit of 2 passes and 1 fails.
bool isNestingWithin (const char* text, size_t numBytes, int maxDepth)
{
    auto skipPast = [&] (size_t from, const char* terminator) { return indexPast (text, numBytes, from, terminator); };
    auto startsWith = [&] (size_t at, const char* prefix) { return startsAt (text, numBytes, at, prefix); };

    int depth = 0;
    size_t i = 0;
    while (i < numBytes)
    {
        if (text[i] != '<') { ++i; continue; }

        // Comments and CDATA must be tested before the plain "<!", which is a prefix of both.
        // Their content is skipped whole, so a '<' inside adds no level; an unclosed one runs to
        // the end of the text.
        if (startsWith (i, "<!--"))       { i = skipPast (i + 4, "-->"); continue; }
        if (startsWith (i, "<![CDATA["))  { i = skipPast (i + 9, "]]>"); continue; }
        if (startsWith (i, "<?"))         { i = skipPast (i + 2, "?>"); continue; }
        if (startsWith (i, "<!"))
        {
            // A document type may hold bracketed declarations, each a level for the parser.
            int brackets = 0;
            for (++i; i < numBytes; ++i)
            {
                if (text[i] == '[' && ++brackets > maxDepth) return false;
                if (text[i] == ']') --brackets;
                if (text[i] == '>' && brackets <= 0) { ++i; break; }
            }
            continue;
        }
        // Never below the root: a stray end tag must not let deeper nesting pass unseen.
        if (startsWith (i, "</"))         { depth = std::max (0, depth - 1); i = skipPast (i + 2, ">"); continue; }

        // Checked as the tag opens, so a self-closing element at one level too deep is refused as
        // well.
        if (++depth > maxDepth)
            return false;

        char quote = 0;
        for (++i; i < numBytes; ++i)
        {
            const char c = text[i];
            // Inside quotes a '>' or "/>" is part of an attribute value and must not end the tag
            // or lower the depth.
            if (quote != 0) { if (c == quote) quote = 0; continue; }
            if (c == '"' || c == '\'') { quote = c; continue; }
            if (c == '>')
            {
                if (text[i - 1] == '/')
                    depth = std::max (0, depth - 1);
                ++i;
                break;
            }
        }
    }
    return true;
}

bool hasNoInnerProcessingInstruction (const char* text, size_t numBytes)
{
    size_t i = 0;
    while (i < numBytes && juce::CharacterFunctions::isWhitespace (text[i]))
        ++i;

    // The declaration itself, up to its "?>".
    if (i + 1 < numBytes && text[i] == '<' && text[i + 1] == '?')
    {
        for (i += 2; i + 1 < numBytes; ++i)
            if (text[i] == '?' && text[i + 1] == '>')
                break;
        // Without a closing "?>" this puts i past the end, so the search below does not run and
        // the result is true.
        i += 2;
    }

    // A plain byte search: a "<?" inside a comment, CDATA or an attribute value is refused too.
    for (; i + 1 < numBytes; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return false;
    return true;
}

bool hasNoDocumentType (const char* text, size_t numBytes)
{
    auto startsWith = [&] (size_t at, const char* prefix) { return startsAt (text, numBytes, at, prefix); };
    auto skipPast = [&] (size_t from, const char* terminator) { return indexPast (text, numBytes, from, terminator); };

    for (size_t i = 0; i + 1 < numBytes;)
    {
        // Comments and CDATA are stepped over because they also start with "<!". What remains is
        // refused whatever word follows, not just DOCTYPE.
        if (startsWith (i, "<!--"))           i = skipPast (i + 4, "-->");
        else if (startsWith (i, "<![CDATA[")) i = skipPast (i + 9, "]]>");
        else if (startsWith (i, "<!"))        return false;
        else                                  ++i;
    }
    return true;
}

bool hasWellFormedHexReferences (const char* text, size_t numBytes)
{
    for (size_t i = 0; i + 2 < numBytes; ++i)
    {
        if (text[i] != '&' || text[i + 1] != '#' || (text[i + 2] != 'x' && text[i + 2] != 'X'))
            continue;
        size_t k = i + 3, digits = 0;
        // Counting stops at nine digits, enough to tell that eight, the most that fit 32 bits, was
        // exceeded. "&#x41;" passes with two digits, while "&#x;" fails with none. The unsigned
        // char cast keeps bytes above 0x7f from turning negative.
        while (k < numBytes && digits <= 8 && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[k]) >= 0)
            ++k, ++digits;
        if (digits == 0 || digits > 8 || k >= numBytes || text[k] != ';')
            return false;
        i = k;
    }
    return true;
}

namespace
{
// Levels of elements (text is no level); bounded by the tag count, so the recursion is shallow.
int elementDepth (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, elementDepth (*child));
    // A childless element gives 1, so the result counts on the same scale as isNestingWithin.
    return deepest + 1;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlSafely (const char* text, size_t numBytes)
{
    if (text == nullptr)
        return {};
    // Cut at the first null before the checks, so that they cover exactly the text that gets
    // parsed. Whatever follows the null is ignored.
    if (const void* end = std::memchr (text, 0, numBytes))
        numBytes = static_cast<size_t> (static_cast<const char*> (end) - text);
    if (numBytes == 0 || numBytes > static_cast<size_t> (maxXmlBytes))
        return {};
    // These run on the raw bytes so the parser never receives refused text. Counting '<' bounds
    // the number of elements from above, since each needs at least one; end tags and comments use
    // up the same allowance.
    if (! isValidUtf8 (text, numBytes) || ! isNestingWithin (text, numBytes, maxXmlDepth)
        || ! hasNoInnerProcessingInstruction (text, numBytes) || ! hasNoDocumentType (text, numBytes)
        || ! hasWellFormedHexReferences (text, numBytes)
        || std::count (text, text + numBytes, '<') > maxXmlTags)
        return {};
    auto xml = juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (numBytes)));
    // Measured again on the real tree, in case the parser saw nesting differently from the byte
    // scan.
    if (xml == nullptr || elementDepth (*xml) > maxXmlDepth)
        return {};
    return xml;
}

namespace
{
enum class TextMark { none, utf8, utf16LittleEndian, utf16BigEndian };

TextMark markOf (const unsigned char* bytes, size_t numBytes)
{
    // Each length test precedes the byte reads, so short or empty data gives none without being
    // touched.
    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return TextMark::utf8;
    if (numBytes >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe)
        return TextMark::utf16LittleEndian;
    if (numBytes >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff)
        return TextMark::utf16BigEndian;
    return TextMark::none;
}
} // namespace

// A false result may leave utf8 holding the part converted so far, so callers must go by the
// return value.
bool utf8FromUtf16 (const unsigned char* text, size_t numBytes, bool littleEndian, std::string& utf8)
{
    if (numBytes % 2 != 0)
        return false;
    auto unitAt = [&] (size_t i) -> unsigned
    {
        return littleEndian ? (unsigned) text[i] | ((unsigned) text[i + 1] << 8)
                            : ((unsigned) text[i] << 8) | (unsigned) text[i + 1];
    };

    utf8.clear();
    utf8.reserve (numBytes);
    for (size_t i = 0; i < numBytes; i += 2)
    {
        unsigned codePoint = unitAt (i);
        // A low surrogate here has no high one before it; proper pairs are consumed together
        // below.
        if (codePoint >= 0xdc00 && codePoint <= 0xdfff)
            return false;
        if (codePoint >= 0xd800 && codePoint <= 0xdbff)
        {
            if (i + 3 >= numBytes)
                return false;
            const unsigned low = unitAt (i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return false;
            // Each half carries ten bits: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
            // 0x1f600. The extra step of 2 then skips the low half.
            codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }

        if (codePoint < 0x80)
            utf8 += (char) codePoint;
        else if (codePoint < 0x800)
        {
            // Six bits go in the last byte and the rest in the lead byte: 0xe9 becomes c3 a9. The
            // longer forms below follow the same scheme.
            utf8 += (char) (0xc0 | (codePoint >> 6));
            utf8 += (char) (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            utf8 += (char) (0xe0 | (codePoint >> 12));
            utf8 += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            utf8 += (char) (0x80 | (codePoint & 0x3f));
        }
        else
        {
            utf8 += (char) (0xf0 | (codePoint >> 18));
            utf8 += (char) (0x80 | ((codePoint >> 12) & 0x3f));
            utf8 += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            utf8 += (char) (0x80 | (codePoint & 0x3f));
        }
    }
    return true;
}

bool xmlTextOf (const juce::MemoryBlock& data, std::string& utf8)
{
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const auto size = data.getSize();
    switch (markOf (bytes, size))
    {
        case TextMark::utf8:
            utf8.assign (reinterpret_cast<const char*> (bytes) + 3, size - 3);
            return true;
        case TextMark::utf16LittleEndian:
        case TextMark::utf16BigEndian:
            return utf8FromUtf16 (bytes + 2, size - 2, markOf (bytes, size) == TextMark::utf16LittleEndian, utf8);
        case TextMark::none:
            break;
    }
    // Without a mark the bytes pass unchanged; parseXmlSafely later refuses them if they are not
    // UTF-8.
    utf8.assign (reinterpret_cast<const char*> (bytes), size);
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file)
{
    juce::MemoryBlock data;
    std::string utf8;
    // This cap is on the bytes in the file. parseXmlSafely applies its own after conversion, which
    // changes the size: ASCII text in UTF-16 shrinks to half.
    if (! vornel::files::readRegularFile (file, maxXmlFileBytes, data) || ! xmlTextOf (data, utf8))
        return {};
    return parseXmlSafely (utf8.data(), utf8.size());
}

bool startsWithByteOrderMark (const juce::File& file)
{
    // Tested before opening, since opening a pipe could wait for a writer.
    if (! vornel::files::isRegularFile (file))
        return false;
    juce::FileInputStream in (file);
    unsigned char head[3] = {};
    const auto got = in.openedOk() ? in.read (head, 3) : 0;
    // Passing the count actually read lets a two-byte file still match a UTF-16 mark.
    return got > 0 && markOf (head, (size_t) got) != TextMark::none;
}

namespace
{
bool hasUniquePropertyNames (const juce::ValueTree& tree)
{
    std::vector<juce::String> names;
    names.reserve ((size_t) tree.getNumProperties());
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).toString());
    // Sorting brings equal names together, so comparing neighbours finds every duplicate.
    std::sort (names.begin(), names.end());
    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return false;

    for (const auto& child : tree)
        if (! hasUniquePropertyNames (child))
            return false;
    return true;
}
} // namespace

juce::ValueTree treeFromXml (const juce::XmlElement& xml)
{
    auto tree = juce::ValueTree::fromXml (xml);
    // One repeated name at any level refuses the whole tree, not just the node that holds it.
    if (! tree.isValid() || ! hasUniquePropertyNames (tree))
        return {};
    return tree;
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};
    // Read as signed, so a length of 0x80000000 or more turns negative and is refused before the
    // cast to size_t could make it huge.
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return {};
    // The stated length may exceed what arrived: 500 in a 108-byte blob reads the 100 bytes after
    // the header.
    const auto available = std::min (static_cast<size_t> (length), static_cast<size_t> (sizeInBytes - 8));
    return parseXmlSafely (bytes + 8, available);
}
} // namespace vornel::state
