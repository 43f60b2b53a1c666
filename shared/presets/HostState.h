#pragma once

#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The host state blob ("VC2!", a 32-bit length, single-line XML, a 0 byte) and the checks that
// keep untrusted XML away from parsers that cannot take it.
namespace vornel::state
{
// Larger states than this are refused: a plug-in's state is a few kilobytes.
constexpr int maxXmlBytes = 4 * 1024 * 1024;
// Deeper XML than this is refused, before parsing by the text and after it by the elements, so
// that whatever is taken is saved in a form that comes back.
constexpr int maxXmlDepth = 32;
// The parser recurses once per nested element, each of which needs a '<' of its own; with no
// more than this many in the text the recursion stays shallow however the text is read. (The
// depth count before parsing reads malformed attributes otherwise than JUCE's parser does.) A
// state holds one element per parameter.
constexpr int maxXmlTags = 512;

// The little-endian value of the bytes "Kelv" that starts a legacy preset stream.
extern const juce::int32 legacyPresetMagic;

// The blob exactly as JUCE's AudioProcessor::copyXmlToBinary writes it.
void writeStateBlob (const juce::XmlElement& xml, juce::MemoryBlock& destData);

// The XML element of a "VC2!" blob, or null when the envelope or the text is not sound.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// Parses UTF-8 XML text of the given length (it may end early at a 0 byte); null when the
// text is too long, not valid UTF-8, nested too deep, holds too many tags, a processing
// instruction after the declaration, a document type or a malformed hexadecimal character
// reference, or is not XML.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const char* text, size_t numBytes);

// The most bytes an XML file from outside may hold: UTF-16 takes twice the bytes of the same text.
constexpr juce::int64 maxXmlFileBytes = 2 * (juce::int64) maxXmlBytes + 2;

// The text of an XML file's bytes as UTF-8, in the forms JUCE's own file reader takes: UTF-8
// with or without a byte-order mark, and UTF-16 of either byte order with one. False for broken UTF-16.
bool xmlTextOf (const juce::MemoryBlock& data, std::string& utf8);

// Reads a whole file through parseXmlSafely (null for a missing or oversized file, and for
// anything but a regular file), in the text forms of xmlTextOf.
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file);

// True when the file begins with a UTF-8 or UTF-16 byte-order mark: text, never a legacy stream.
bool startsWithByteOrderMark (const juce::File& file);

// The UTF-8 form of UTF-16 text (without its mark); false for an odd length or a broken pair.
bool utf8FromUtf16 (const unsigned char* text, size_t numBytes, bool littleEndian, std::string& utf8);

// The tree of a parsed element, or an invalid tree when an element repeats an attribute (not
// well-formed XML; the tree would read one value and write the other).
juce::ValueTree treeFromXml (const juce::XmlElement& xml);

bool isValidUtf8 (const char* text, size_t numBytes);
bool isNestingWithin (const char* text, size_t numBytes, int maxDepth);
// True when no processing instruction follows the leading declaration: inside an element, one
// followed by text sends JUCE's parser round in circles for ever.
bool hasNoInnerProcessingInstruction (const char* text, size_t numBytes);
// True when the text declares no document type. JUCE's parser would read a "SYSTEM" file named
// by it from the disk and expand its entities without bound (one that names itself recurses
// until the stack is gone; some never finish). No state or preset of ours has one.
bool hasNoDocumentType (const char* text, size_t numBytes);
// True when every "&#x" reference has one to eight hex digits and its ';'. JUCE's parser skips
// the character after a bad one, past the end of the text when the text ends there.
bool hasWellFormedHexReferences (const char* text, size_t numBytes);
} // namespace vornel::state
