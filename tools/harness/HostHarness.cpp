/*
 * Finds the plug-in inside a VST3 or LV2 bundle, makes an instance of it through JUCE's host
 * classes and gives access to its parameters and saved state. Loading runs in a fixed order:
 * describe the bundle, create the instance, set the bus layout, then set the rate and prepare.
 * Most of the LV2 code makes sure that the bundle named is the one loaded, since LV2 plug-ins are
 * found by URI and not by path. The state functions at the end unpack and rebuild the blobs JUCE's
 * hosts save, so that chosen bytes can be passed to a plug-in.
 */
#include "tools/harness/HostHarness.h"

#include <cstdlib>

namespace vornel::host
{
const std::vector<BuiltBundle>& builtBundles()
{
    // Built on the first call and kept for the life of the program, so references to its entries
    // stay valid.
    static const std::vector<BuiltBundle> bundles = []
    {
        struct Entry { const char* title; const char* target; const char* vst3; const char* lv2; const char* version; };
        // The rows come from the included file. The closing row of nulls keeps the array from
        // being empty when that file has no rows, and the loop below skips it by its null title.
        static const Entry entries[] = {
#include "BuiltBundles.inc"
            { nullptr, nullptr, nullptr, nullptr, nullptr }
        };
        std::vector<BuiltBundle> result;
        for (const auto& e : entries)
            if (e.title != nullptr)
                result.push_back ({ e.title, e.target, juce::File (e.vst3), juce::File (e.lv2), e.version });
        return result;
    }();
    return bundles;
}

const char* formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

namespace
{
// JUCE's LV2 host loads the user's LV2 folder (~/.lv2) when it is made, before any folder it is
// given later, and lilv keeps the first plug-in of a URI: an installed copy would be loaded in
// place of the bundle a caller names. The format is made while HOME names an empty folder.
juce::AudioPluginFormat* lv2FormatWithoutTheUsersFolder()
{
    // HOME belongs to the whole process, so other threads see the empty folder too until it is put
    // back. The old value must be read before the first setenv; an unset or empty HOME ends up
    // unset.
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    juce::TemporaryFile emptyHome;
    emptyHome.getFile().createDirectory();
    ::setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
    auto* format = new juce::LV2PluginFormat();
    if (home.isEmpty())
        ::unsetenv ("HOME");
    else
        ::setenv ("HOME", home.toRawUTF8(), 1);
    // Deleted with its contents, in case something was written there while HOME pointed at it.
    emptyHome.getFile().deleteRecursively();
    return format;
}

// The URI of the plug-in a bundle's manifest declares; empty when it declares none.
juce::String pluginUriIn (const juce::File& bundle)
{
    // Tries each <...> in turn and takes the first one followed by the words "a lv2:Plugin", with
    // any white space between. In "<urn:a> a lv2:Plugin ;" that is urn:a, while the <...> of a
    // prefix line is followed by a full stop and passed over. A manifest that cannot be read gives
    // an empty text and so an empty URI.
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    for (int start = manifest.indexOfChar ('<'); start >= 0; start = manifest.indexOfChar (start + 1, '<'))
    {
        const auto end = manifest.indexOfChar (start, '>');
        if (end < 0)
            break;
        if (manifest.substring (end + 1).trimStart().startsWith ("a lv2:Plugin"))
            return manifest.substring (start + 1, end);
    }
    return {};
}

// Another bundle in the system's LV2 folders (the format's defaults outside the home folder, which
// it never read) that declares the same plug-in: the host would load that one in place of the
// bundle named.
juce::File installedCopyOf (const juce::String& uri, const juce::File& bundle, const juce::FileSearchPath& folders)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        const auto folder = folders[i];
        if (folder.isAChildOf (home) || ! folder.isDirectory())
            continue;
        // Looks at the direct children of the folder only. The named bundle itself is left out, so
        // a bundle that is already installed can still be loaded by its own path.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.lv2", juce::File::findDirectories))
            if (entry.getFile() != bundle && pluginUriIn (entry.getFile()) == uri)
                return entry.getFile();
    }
    return {};
}
} // namespace

// The manager takes ownership of both formats, which is why they are made with new and never
// deleted here.
Harness::Harness()
{
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (lv2FormatWithoutTheUsersFolder());
}

juce::Result Harness::describe (const juce::File& bundle, juce::PluginDescription& description)
{
    juce::OwnedArray<juce::PluginDescription> found;
    const auto path = bundle.getFullPathName();

    if (bundle.hasFileExtension (".vst3"))
    {
        for (auto* format : formats.getFormats())
            if (format->getName() == "VST3")
                format->findAllTypesForFile (found, path);
    }
    else
    {
        // The LV2 host finds plug-ins by URI on a search path given in code.
        const auto uri = pluginUriIn (bundle);
        // Without a URI there is nothing to ask the LV2 host for, as it does not take a bundle
        // path.
        if (uri.isEmpty())
            return juce::Result::fail ("no LV2 plug-in declared in " + path + "/manifest.ttl");
        for (auto* format : formats.getFormats())
        {
            if (format->getName() != "LV2")
                continue;
            // This check comes before the search, so a second copy ends in an error that names it
            // and not in a test of the wrong binary.
            if (const auto copy = installedCopyOf (uri, bundle, format->getDefaultLocationsToSearch()); copy != juce::File())
                return juce::Result::fail ("another copy of " + uri + " is installed in " + copy.getFullPathName()
                                           + " and would be loaded instead of " + path + "; remove it first");
            // The parent folder is passed because LV2 search paths name folders that contain
            // bundles. It has to be searched before the URI is looked up, or the host would not
            // know the plug-in.
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            format->findAllTypesForFile (found, uri);
        }
    }

    if (found.isEmpty())
        return juce::Result::fail ("no plug-in found in " + path);
    // Copied out, since the array deletes its descriptions on return. On the failing paths above,
    // the caller's description is left untouched.
    description = *found.getFirst();
    return juce::Result::ok();
}

std::unique_ptr<juce::AudioPluginInstance> Harness::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                          juce::String& error)
{
    juce::PluginDescription description;
    if (auto r = describe (bundle, description); r.failed())
    {
        error = r.getErrorMessage();
        return {};
    }
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return {};

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // A plug-in that refuses stereo in and out is not an error in this overload: its own buses are
    // enabled and it is prepared with those.
    if (! instance->setBusesLayout (stereo))
        instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> Harness::load (const BuiltBundle& bundle, Format format, double sampleRate,
                                                          int blockSize, juce::String& error)
{
    // Goes through the path overload, so the bundle is scanned again on each call and the kept
    // descriptions are not used.
    return load (format == Format::vst3 ? bundle.vst3Bundle : bundle.lv2Bundle, sampleRate, blockSize, error);
}

juce::Result Harness::describe (const BuiltBundle& bundle, Format format, juce::PluginDescription& description)
{
    const auto& file = bundleFile (bundle, format);
    // The full path is the key, which keeps the VST3 and the LV2 bundle of one product apart.
    const auto key = file.getFullPathName();
    if (auto found = descriptions.find (key); found != descriptions.end())
    {
        description = found->second;
        return juce::Result::ok();
    }
    auto result = describe (file, description);
    // Only a success is kept; after a failure the next call scans again and can find a bundle that
    // has been put right since.
    if (result.wasOk())
        descriptions[key] = description;
    return result;
}

std::unique_ptr<juce::AudioPluginInstance> Harness::create (const BuiltBundle& bundle, Format format,
                                                            juce::String& error)
{
    juce::PluginDescription description;
    if (auto r = describe (bundle, format, description); r.failed())
    {
        error = r.getErrorMessage();
        return {};
    }
    // The rate and block size are fixed because the caller gets the instance unprepared and can
    // choose its own when preparing it.
    return formats.createPluginInstance (description, 44100.0, 512, error);
}

std::unique_ptr<juce::AudioPluginInstance> Harness::load (const BuiltBundle& bundle, Format format, double sampleRate,
                                                          int blockSize, int numChannels, juce::String& error)
{
    juce::PluginDescription description;
    if (auto r = describe (bundle, format, description); r.failed())
    {
        error = r.getErrorMessage();
        return {};
    }
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return {};

    // 1 gives mono and 2 gives stereo, used for both input and output.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // Unlike the stereo overload, a refusal ends here, and the instance is destroyed on return.
    // Otherwise a caller that asked for mono could go on with another layout unnoticed.
    if (! instance->setBusesLayout (layout))
    {
        error = "the plug-in refuses " + juce::String (numChannels) + " channel(s) in and out";
        return {};
    }
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

// Returns a reference into the bundle passed in, so that bundle must outlive the result.
const juce::File& bundleFile (const BuiltBundle& bundle, Format format)
{
    return format == Format::vst3 ? bundle.vst3Bundle : bundle.lv2Bundle;
}

juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (100);
        // The name "Bypass" alone is not enough: the parameter must also be the one the instance
        // reports as its bypass, so another parameter of that name stays in the list. The pointers
        // returned belong to the instance and end with it.
        if (name.startsWithIgnoreCase ("MIDI CC") || (name == "Bypass" && p == instance.getBypassParameter()))
            continue;
        result.add (p);
    }
    return result;
}

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // A blob that is not JUCE's XML, or one without an IComponent element, gives an empty block
    // and no error.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

juce::MemoryBlock vst3HostStateFor (const void* componentState, size_t numBytes)
{
    juce::XmlElement state ("VST3PluginState");
    // MemoryBlock's text form starts with the byte count and a dot, and fromBase64Encoding needs
    // both. Ordinary base64 from another encoder would not be read back.
    state.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (componentState, numBytes).toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    return blob;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& nameOrId)
{
    // Each parameter is compared by name and then by ID before the next is tried, so the first in
    // the list to match either one wins. The comparison is case-sensitive.
    for (auto* p : instance.getParameters())
    {
        if (p->getName (256) == nameOrId)
            return p;
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == nameOrId)
                return p;
    }
    return nullptr;
}

bool setParameterByName (juce::AudioPluginInstance& instance, const juce::String& nameOrId, float plainValue)
{
    auto* p = findParameter (instance, nameOrId);
    if (p == nullptr)
        return false;
    // The plain number is turned into text and the parameter turns that text into its normalised
    // value, so the caller need not know the range or curve, but the parameter must be able to
    // read a bare number.
    p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue)));
    return true;
}
namespace
{
// The quoted value after JUCE's LV2 state property, as [begin, end) in the text; -1 when missing.
std::pair<int, int> lv2StateStringRange (const juce::String& text)
{
    // Each search starts where the last one ended, and a miss is carried through as -1. In
    // :StateString> "abcd" the opening quote is at 14 and the closing one at 19, which gives 15
    // and 19, ready for substring.
    const auto property = text.indexOf (":StateString>");
    const auto open = property < 0 ? -1 : text.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    return close < 0 ? std::pair { -1, -1 } : std::pair { open + 1, close };
}
} // namespace

juce::MemoryBlock lv2PluginState (const juce::MemoryBlock& hostState)
{
    const auto text = hostState.toString();
    const auto [begin, end] = lv2StateStringRange (text);
    juce::MemoryBlock state;
    // When the property is missing the block stays empty, just as it does for a plug-in state of
    // no bytes.
    if (begin >= 0)
        state.fromBase64Encoding (text.substring (begin, end));
    return state;
}

juce::MemoryBlock lv2HostStateWith (const juce::MemoryBlock& hostState, const void* pluginState, size_t numBytes)
{
    const auto text = hostState.toString();
    const auto [begin, end] = lv2StateStringRange (text);
    // With no state to replace, the text comes back unchanged; a caller that must know the
    // difference can compare the two blocks.
    if (begin < 0)
        return hostState;
    // Both quotes survive, because the range begins after the opening one and ends before the
    // closing one. The new text may be longer or shorter than the old.
    const auto replaced = text.substring (0, begin) + juce::MemoryBlock (pluginState, numBytes).toBase64Encoding()
                          + text.substring (end);
    // The byte count leaves out the terminating zero, so the block holds the text alone.
    return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}
} // namespace vornel::host
