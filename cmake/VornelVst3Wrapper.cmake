# JUCE 7.0.5's VST3 wrapper, which every VST3 plug-in compiles in, appends a trailer to the
# plug-in's state (int64 0, private data, int64 size of the private data, "JUCEPrivateData") and
# on restore trusts that size field: a damaged session makes it read outside the data, or hand
# the plug-in a bogus size, before the plug-in's own setStateInformation can refuse anything.
#
# The VST3 builds therefore compile a corrected copy of Debian's wrapper, made at configure time
# from the installed file by the edits below; nothing of JUCE is kept in this repository. The
# corrected wrapper checks the size against the data (a size that does not fit leaves the
# trailer unread and gives the plug-in the whole state to judge), compares the identifier as
# bytes, and reads the private data only when it is the small property list the wrapper writes.
# It also reports to the host a parameter that another parameter's change has moved.
# Each edit must match Debian's file exactly once, or configuration stops: a changed JUCE
# package needs a new look at this fix.

set(VORNEL_VST3_WRAPPER_DIR "${CMAKE_BINARY_DIR}/juce-fixed/juce_audio_plugin_client")

function(_vornel_replace_once text_var what with description)
    string(FIND "${${text_var}}" "${what}" first)
    string(FIND "${${text_var}}" "${what}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "The JUCE wrapper does not have the expected ${description}; "
                            "its fix in cmake/ must be reviewed for this JUCE version.")
    endif()
    string(REPLACE "${what}" "${with}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Replaces the text from the line `from` up to (not including) the line `to`, each found once.
function(_vornel_replace_between text_var from to with description)
    string(FIND "${${text_var}}" "${from}" begin)
    string(FIND "${${text_var}}" "${from}" begin_last REVERSE)
    string(FIND "${${text_var}}" "${to}" end)
    string(FIND "${${text_var}}" "${to}" end_last REVERSE)
    if(begin EQUAL -1 OR end EQUAL -1 OR NOT begin EQUAL begin_last OR NOT end EQUAL end_last OR end LESS begin)
        message(FATAL_ERROR "The JUCE VST3 wrapper does not have the expected ${description}; "
                            "cmake/VornelVst3Wrapper.cmake must be reviewed for this JUCE version.")
    endif()
    string(SUBSTRING "${${text_var}}" 0 ${begin} head)
    string(SUBSTRING "${${text_var}}" ${end} -1 tail)
    set(${text_var} "${head}${with}${tail}" PARENT_SCOPE)
endfunction()

function(_vornel_generate_vst3_wrapper)
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(client "${module_path}/juce_audio_plugin_client")
    set(original "${client}/VST3/juce_VST3_Wrapper.cpp")
    set(fixed "${VORNEL_VST3_WRAPPER_DIR}/VST3/juce_VST3_Wrapper.cpp")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${original}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")

    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")

    # The copy lives outside the module folder, so its own relative includes point back there.
    _vornel_replace_once(text [[#include "../utility/juce_CheckSettingMacros.h"]]
        "#include \"${client}/utility/juce_CheckSettingMacros.h\"" "settings include")
    _vornel_replace_once(text [[#include "../utility/juce_IncludeSystemHeaders.h"]]
        "#include \"${client}/utility/juce_IncludeSystemHeaders.h\"" "system headers include")
    _vornel_replace_once(text [[#include "../utility/juce_IncludeModuleHeaders.h"]]
        "#include \"${client}/utility/juce_IncludeModuleHeaders.h\"" "module headers include")
    _vornel_replace_once(text [[#include "../utility/juce_WindowsHooks.h"]]
        "#include \"${client}/utility/juce_WindowsHooks.h\"" "Windows hooks include")
    _vornel_replace_once(text [[#include "../utility/juce_LinuxMessageThread.h"]]
        "#include \"${client}/utility/juce_LinuxMessageThread.h\"" "Linux message thread include")

    # A check of the private data before JUCE's value-tree reader, which trusts every count in it.
    _vornel_replace_once(text [[class JuceVST3Component : public Vst::IComponent,]] [[
// Added for the Vornel builds: true when the wrapper's private data is what the wrapper writes, a
// value tree with a few properties and no children, with every size inside the data. It walks
// the bytes exactly as ValueTree::readFromStream and var::readFromStream would.
static bool vornelIsPlainPropertyList (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    MemoryInputStream in (data, (size_t) sizeInBytes, false);

    const auto readName = [&in]
    {
        for (int length = 0; ! in.isExhausted(); ++length)
            if (in.readByte() == 0)
                return length > 0;
        return false;
    };
    const auto readCount = [&in] (int& count)
    {
        if (in.isExhausted())
            return false;
        count = in.readCompressedInt();
        return count >= 0 && count <= in.getNumBytesRemaining();
    };
    const auto skip = [&in] (int64 numBytes)
    {
        if (numBytes > in.getNumBytesRemaining())
            return false;
        in.skipNextBytes (numBytes);
        return true;
    };

    int numProperties = 0;
    if (! readName() || ! readCount (numProperties))
        return false;

    for (int i = 0; i < numProperties; ++i)
    {
        int numBytes = 0;
        if (! readName() || ! readCount (numBytes) || numBytes < 1)
            return false;

        switch (in.readByte())
        {
            case 1:  if (! skip (4)) return false; break;              // int
            case 2:  case 3: break;                                     // bool
            case 4:  case 6: if (! skip (8)) return false; break;       // double, int64
            case 7:  return false;                                      // an array: never written here
            default: if (! skip (numBytes - 1)) return false; break;    // string, binary, others
        }
    }

    int numChildren = 0;
    return readCount (numChildren) && numChildren == 0;
}

class JuceVST3Component : public Vst::IComponent,]] "component class")

    _vornel_replace_once(text
        [[                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));]]
        [[                if (! vornelIsPlainPropertyList (data, sizeInBytes))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));]]
        "private data reader")

    _vornel_replace_between(text
        [[        if ((size_t) size >= jucePrivDataIdentifierSize + sizeof (int64))]]
        [[        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));]]
        [[        // Corrected for the Vornel builds: the trailer is int64 0, the private data, its size as
        // int64 and the identifier. The size comes from the host's session and is checked against
        // the data before anything is read by it; one that does not fit leaves the trailer unread
        // and the plug-in gets the whole state, which it checks itself.
        const auto trailerOverhead = (uint64) (jucePrivDataIdentifierSize + 2 * sizeof (uint64));

        if (data != nullptr && sizeAsInt > 0 && size >= trailerOverhead)
        {
            auto buffer = static_cast<const char*> (data);

            if (std::memcmp (buffer + size - jucePrivDataIdentifierSize, kJucePrivateDataIdentifier,
                             jucePrivDataIdentifierSize) == 0)
            {
                uint64 privateDataSize;

                std::memcpy (&privateDataSize,
                             buffer + ((size_t) size - jucePrivDataIdentifierSize - sizeof (uint64)),
                             sizeof (uint64));

                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                if (privateDataSize <= size - trailerOverhead)
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
            }
        }

        if (sizeAsInt <= 0)
            return;

]]
        "state trailer reader")

    # A parameter that a host or controller change moves through its callback (a trigger that
    # steps a mode) must reach the host too. JUCE mutes every report while it applies the host's
    # value, so the moved parameter's change was lost and the host kept showing the old value;
    # the corrected wrapper mutes only the report of the parameter being applied.
    _vornel_replace_once(text
        [[static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;

    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };]]
        [[// Added for the Vornel builds: the parameter whose host value is being applied.
static thread_local const AudioProcessorParameter* vornelParameterFromHost = nullptr;

static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (param.getValue() == newValue)
        return;

    const InParameterChangedCallbackSetter scopedSetter { inParameterChangedCallback };
    const ScopedValueSetter<const AudioProcessorParameter*> applying (vornelParameterFromHost, &param);]]
        "host value setter")
    _vornel_replace_once(text
        [[        if (inParameterChangedCallback || inSetState)
            return;

        if (MessageManager::getInstance()->isThisTheMessageThread())]]
        [[        if (inSetState)
            return;

        if (inParameterChangedCallback
            && (vornelParameterFromHost == nullptr
                || vornelParameterFromHost == audioProcessor->getParamForVSTParamID (vstParamId)))
            return;

        if (MessageManager::getInstance()->isThisTheMessageThread())]]
        "parameter change report")

    # Written only when different, so a new configure run does not rebuild every wrapper.
    set(header "// Generated by cmake/VornelVst3Wrapper.cmake from ${original}; do not edit.\n")
    file(WRITE "${fixed}.new" "${header}${text}")
    configure_file("${fixed}.new" "${fixed}" COPYONLY)
    file(WRITE "${VORNEL_VST3_WRAPPER_DIR}/juce_audio_plugin_client_VST3.cpp.new"
         "${header}#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
    configure_file("${VORNEL_VST3_WRAPPER_DIR}/juce_audio_plugin_client_VST3.cpp.new"
                   "${VORNEL_VST3_WRAPPER_DIR}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
endfunction()

# Makes <target>_<kind> compile the file `fixed` in place of the JUCE client file `client_file`
# (relative to the module folder); `generator` writes `fixed`, once per configure run. Only for
# JUCE 7.0.5, whose files the edits were written against; `check` says what to look at otherwise.
function(_vornel_use_fixed_wrapper target kind client_file fixed generator check)
    if(NOT TARGET ${target}_${kind})
        return()
    endif()
    if(NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
        message(WARNING "The ${kind} wrapper fix is written for JUCE 7.0.5; JUCE ${JUCE_VERSION}'s wrapper is used "
                        "unchanged for ${target}. ${check}")
        return()
    endif()
    get_property(generated GLOBAL PROPERTY VORNEL_${kind}_WRAPPER_GENERATED)
    if(NOT generated)
        cmake_language(CALL ${generator})
        set_property(GLOBAL PROPERTY VORNEL_${kind}_WRAPPER_GENERATED TRUE)
    endif()
    get_target_property(module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties("${module_path}/juce_audio_plugin_client/${client_file}"
        TARGET_DIRECTORY ${target}_${kind} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target}_${kind} PRIVATE "${fixed}")
endfunction()

# Makes <target>_VST3 compile the corrected wrapper in place of Debian's.
function(vornel_use_fixed_vst3_wrapper target)
    _vornel_use_fixed_wrapper(${target} VST3 juce_audio_plugin_client_VST3.cpp
        "${VORNEL_VST3_WRAPPER_DIR}/juce_audio_plugin_client_VST3.cpp" _vornel_generate_vst3_wrapper
        "Check whether it still trusts the state trailer's size.")
endfunction()
