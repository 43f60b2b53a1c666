#pragma once

// The product record that vornel_add_plugin gives each plug-in target, for its editor's version
// line: the same title and version the wrappers tell hosts. Include it only from a plug-in's own
// sources (the values are that target's compile definitions).

#include "shared/frame/EditorFrame.h"

#if ! defined(JucePlugin_Name) || ! defined(JucePlugin_VersionString) || ! defined(VORNEL_BUILD_NUMBER)
 #error "ProductInfo.h is for a plug-in target made by vornel_add_plugin"
#endif

namespace vornel
{
inline EditorFrame::VersionInfo productVersionInfo()
{
    return { JucePlugin_Name, JucePlugin_VersionString, VORNEL_BUILD_NUMBER, VORNEL_BUILD_HASH };
}
} // namespace vornel
