/*
 * Lists the IDs of the rows that old preset streams carry, sorted by their place in the stream.
 */
#include "shared/frame/ParameterTable.h"

#include <algorithm>

namespace vornel
{
std::vector<juce::String> legacyStreamOrder (const ParameterTable& table)
{
    std::vector<const ParameterRow*> carried;
    for (const auto& row : table)
        if (row.legacyPosition != notInLegacyStream)
            carried.push_back (&row);
    // Only pointers are sorted, so the table keeps the order that hosts see; positions 2, -1, 0
    // give the third row, then the first.
    std::sort (carried.begin(), carried.end(),
               [] (const ParameterRow* a, const ParameterRow* b) { return a->legacyPosition < b->legacyPosition; });

    std::vector<juce::String> ids;
    for (const auto* row : carried)
    {
        // The positions count the stream's floats: 0, 1, 2 ... without a gap or a repeat.
        jassert (row->legacyPosition == (int) ids.size());
        ids.push_back (row->id);
    }
    return ids;
}
} // namespace vornel
