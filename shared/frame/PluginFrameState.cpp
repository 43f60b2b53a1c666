#include "shared/frame/PluginFrame.h"

#include "shared/platform/FileAccess.h"
#include "shared/platform/Folders.h"
#include "shared/presets/HostState.h"

#include <cmath>
#include <limits>

// Host state, presets and legacy streams: everything that puts values into the tree from outside.
namespace
{
bool isAbsolutePathText (const juce::String& path)
{
    return path.startsWithChar ('/') || path.startsWithChar ('~');
}

// Legacy streams and their names are small; anything larger is not one.
constexpr juce::int64 maxLegacyStreamBytes = 1 << 20;
constexpr size_t maxLegacyNameBytes = 255;

// A preset name: UTF-8 text without control characters.
bool isPrintableName (const juce::MemoryBlock& name)
{
    const auto* bytes = static_cast<const unsigned char*> (name.getData());
    for (size_t i = 0; i < name.getSize(); ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7f)
            return false;
    return vornel::state::isValidUtf8 (static_cast<const char*> (name.getData()), name.getSize());
}
} // namespace

void PluginFrame::applyDefaultPreset()
{
    const auto stored = applicationProperties.getUserSettings()->getValue ("defaultPreset", {});
    const auto path = isAbsolutePathText (stored)
                          ? juce::File (stored)
                          : vornel::folders::factoryPresetFolder (productTitle).getChildFile ("New Sound.xml");

    if (auto xml = vornel::state::parseXmlFileSafely (path))
    {
        // Another plug-in's state would later make this one's session unreadable.
        if (! xml->getTagName().equalsIgnoreCase (stateType))
            return;
        const auto tree = vornel::state::treeFromXml (*xml);
        if (tree.isValid())
        {
            setPresetState (tree);
            setCurrentPresetPath (path);
        }
        return;
    }

    // A legacy preset chosen as the default.
    if (path.hasFileExtension (".vqx") && loadLegacyPreset (path))
        setCurrentPresetPath (path);
}

double PluginFrame::sanitisedValue (const juce::String& parameterId, double stored) const
{
    auto* param = parameters.getParameter (parameterId);
    if (! std::isfinite (stored))
        return param != nullptr ? (double) param->convertFrom0to1 (param->getDefaultValue()) : 0.0;

    const auto isSubnormal = [] (float x) { return std::fpclassify (x) == FP_SUBNORMAL; };
    const auto value = (float) stored;
    if (param != nullptr && (isSubnormal (value) || isSubnormal (param->convertTo0to1 (value))))
        return (double) param->convertFrom0to1 (0.0f);
    return stored;
}

namespace
{
// JUCE's number reader adds up an exponent's digits in an int, which overflows on a long one
// ("1e-1815063476562"); such a number is 0 or infinite anyway, so it is read here instead.
// Anything else goes to JUCE's reader as before.
bool readOverlongExponent (const juce::String& text, double& value)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    bool mantissaIsZero = true, anyDigit = false;
    for (; p.isDigit() || *p == '.'; ++p)
        if (p.isDigit())
        {
            anyDigit = true;
            mantissaIsZero = mantissaIsZero && *p == '0';
        }
    if (! anyDigit || (*p != 'e' && *p != 'E'))
        return false;
    ++p;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;
    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (digits <= 6)
        return false;
    value = mantissaIsZero || negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative)
        value = -value;
    return true;
}
} // namespace

void PluginFrame::sanitiseValues (juce::ValueTree& tree) const
{
    for (auto child : tree)
    {
        // JUCE's parameter tree takes a value from any child with the parameter's id, not only "PARAM".
        if (! child.hasProperty ("value"))
            continue;
        const auto stored = child.getProperty ("value");
        double value = 0.0;
        if (stored.isString() && readOverlongExponent (stored.toString(), value))
        {
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", value, nullptr);
        }
        value = child.getProperty ("value");
        const double sanitised = sanitisedValue (child.getProperty ("id").toString(), value);
        if (sanitised != value || ! std::isfinite (value))
        {
            // Removed first: the tree's own comparison takes 1e-39 for 0 and would keep it.
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", sanitised, nullptr);
        }
    }
}

namespace
{
// A value that a parameter holds exactly as given: its normalised form gives it back.
float roundTripFixedPoint (const juce::RangedAudioParameter& param, float value)
{
    for (int step = 0; step < 8; ++step)
    {
        const float back = param.convertFrom0to1 (param.convertTo0to1 (value));
        if (back == value || ! std::isfinite (back))
            break;
        value = back;
    }
    return value;
}
} // namespace

void PluginFrame::installState (const juce::ValueTree& tree)
{
    const TriggerHold hold (*this);
    parameters.replaceState (tree);

    // A value the parameter cannot take as given (off its grid, out of range, or one it already
    // holds within float precision) stays in the tree until the parameter next moves, so the
    // first save after a restore could differ from the second. Near zero the tree's own
    // comparison cannot even see the difference (4e-38 "equals" 0), so the settled values go in
    // as a second tree; its values are the held ones, so no parameter moves again. On a curved
    // range the held value need not come back from its own normalised form (one ulp off), so
    // the value that does is taken: restoring the saved state then moves nothing.
    auto settled = parameters.state.createCopy();
    bool changed = false;
    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        auto child = settled.getChildWithProperty ("id", param->paramID);
        auto* held = parameters.getRawParameterValue (param->paramID);
        if (! child.isValid() || held == nullptr)
            continue;
        const float value = roundTripFixedPoint (*param, held->load());
        const auto* stored = child.getPropertyPointer ("value");
        if (stored == nullptr || (float) static_cast<double> (*stored) != value)
        {
            child.removeProperty ("value", nullptr);
            child.setProperty ("value", value, nullptr);
            changed = true;
        }
    }
    if (changed)
        parameters.replaceState (settled);
}

void PluginFrame::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (stateLock);
        state = parameters.copyState();
    }
    if (auto xml = state.createXml())
        vornel::state::writeStateBlob (*xml, destData);
}

void PluginFrame::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (sizeInBytes >= 4
        && static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (data)) == vornel::state::legacyPresetMagic)
    {
        const juce::ScopedLock lock (stateLock);
        juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
        auto tree = parameters.copyState();
        if (! readPresetStream (stream, tree))
            return;
        tree.setProperty ("presetName", pendingPresetPath, nullptr);
        installState (tree);
        setCurrentPresetPath (juce::File (pendingPresetPath));
    }
    else
    {
        auto xml = vornel::state::readStateBlob (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
            return;
        auto tree = vornel::state::treeFromXml (*xml);
        if (! tree.isValid())
            return;
        sanitiseValues (tree);

        const juce::ScopedLock lock (stateLock);
        installState (tree);
        const auto presetName = tree.getProperty ("presetName").toString();
        setCurrentPresetPath (isAbsolutePathText (presetName)
                                  ? juce::File (juce::File::createLegalPathName (presetName))
                                  : juce::File());
    }

    notifyPresetManagerOfCurrentPreset();
    hostStateRestored();
}

juce::ValueTree PluginFrame::getPresetState()
{
    const juce::ScopedLock lock (stateLock);
    return parameters.state;
}

juce::ValueTree PluginFrame::copyState()
{
    const juce::ScopedLock lock (stateLock);
    return parameters.copyState();
}

void PluginFrame::setPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    parameters.state.setProperty ("presetName", name, nullptr);
}

void PluginFrame::setPresetState (const juce::ValueTree& newState)
{
    const juce::ScopedLock lock (stateLock);
    const TriggerHold hold (*this);
    if (newState != parameters.state)
    {
        auto tree = newState;
        sanitiseValues (tree);
        installState (tree);
    }
    runAllParameterCallbacks();
}

bool PluginFrame::loadLegacyPreset (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! vornel::files::readRegularFile (file, maxLegacyStreamBytes, bytes))
        return false;
    juce::MemoryInputStream stream (bytes, false);

    const juce::ScopedLock lock (stateLock);
    auto tree = parameters.copyState();
    if (! readPresetStream (stream, tree))
        return false;
    tree.setProperty ("presetName", file.getFullPathName(), nullptr);
    setPresetState (tree);
    return true;
}

bool PluginFrame::readPresetStream (juce::InputStream& stream, juce::ValueTree& state)
{
    const auto total = stream.getTotalLength();
    if (total <= 0 || total > maxLegacyStreamBytes)
        return false;

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) total);
    juce::MemoryInputStream in (bytes, false);

    if (in.readInt() == vornel::state::legacyPresetMagic)
        in.readInt(); // version, not used
    else
        in.setPosition (0);

    // A string of the header with its 0 byte; false when the stream ends first or the text is
    // longer than any name.
    auto readZeroTerminated = [&in] (juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream out (text, false);
        while (! in.isExhausted() && out.getDataSize() <= maxLegacyNameBytes)
        {
            const char c = in.readByte();
            if (c == 0)
                return true;
            out.writeByte (c);
        }
        return false;
    };
    juce::MemoryBlock first, name;
    if (! readZeroTerminated (first) || ! readZeroTerminated (name) || ! isPrintableName (name))
        return false;

    // Exactly the reserved int and the values: anything else is not this product's stream.
    if (in.getNumBytesRemaining() != 4 + 4 * (juce::int64) legacyParameterIds.size())
        return false;
    in.readInt(); // reserved

    if (! readLegacyValues (in, state) || ! in.isExhausted())
        return false;

    // The name becomes a file path: it must not climb folders or hold illegal characters.
    pendingPresetPath = "/" + juce::File::createLegalFileName (juce::String::fromUTF8 (static_cast<const char*> (name.getData()),
                                                                                       (int) name.getSize()));
    return true;
}

bool PluginFrame::readLegacyValues (juce::InputStream& in, juce::ValueTree& state)
{
    // A short stream would leave every missing value at 0: refused.
    if (in.getNumBytesRemaining() < 4 * (juce::int64) legacyParameterIds.size())
        return false;

    // Garbage (zeros left by a power cut, another file's bytes) shows as values no parameter takes.
    std::vector<float> values;
    for (const auto& id : legacyParameterIds)
    {
        const float value = in.readFloat();
        auto* param = parameters.getParameter (id);
        if (! std::isfinite (value)
            || (param != nullptr && (value < param->getNormalisableRange().start || value > param->getNormalisableRange().end)))
            return false;
        values.push_back (value);
    }

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& id = legacyParameterIds[i];
        auto child = state.getChildWithProperty ("id", id);
        if (child.isValid())
        {
            child.removeProperty ("value", nullptr); // so that a tiny value does not "equal" the old one
            child.setProperty ("value", sanitisedValue (id, (double) values[i]), nullptr);
        }
    }
    return true;
}
