#pragma once

#include <juce_core/juce_core.h>

// Reading and replacing the user's files as outside input: only regular files are read, never
// more bytes than asked for, and a link is written through to the file it names.
namespace vornel::files
{
// True when the path names a regular file, after links (no folder, device, pipe or socket).
bool isRegularFile (const juce::File& file);

// Reads a whole regular file of at most maxBytes into data. False, with data empty, for a
// missing file, anything that is not a regular file, a larger file, or a read error. A pipe is
// opened without waiting for a writer, and the cap counts the bytes actually read.
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// The file a path names once its links are followed (a relative link counts from its own
// folder); the path itself when it is no link. An empty File for a chain of links that does not end.
juce::File followLinks (const juce::File& file);

// Replaces the file with the bytes: written to a temporary file beside the file that a link
// names, which then takes its place, so a link stays a link. False, with the file untouched,
// when any step fails.
bool replaceWithData (const juce::File& file, const void* data, size_t numBytes);
} // namespace vornel::files
