#pragma once

namespace conformance
{
// True when an X display is there and ready for JUCE's windows (see ConformanceDisplay.cpp).
bool displayAvailable();
} // namespace conformance
