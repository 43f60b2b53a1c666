// The host tests and the render tool load exactly the bundle they name, whatever the user has
// installed: an older build in ~/.lv2 declares the same plug-in, and JUCE's LV2 host would load it
// first. Here a copy that names itself otherwise is installed in a home folder of the test's own.

#include "host/ConformanceSupport.h"

#include <cstdlib>

namespace
{
// HOME points at a temporary folder while the object lives.
class TemporaryHome
{
public:
    TemporaryHome() : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        folder.getFile().createDirectory();
        ::setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

    juce::File file (const juce::String& path) const { return folder.getFile().getChildFile (path); }

private:
    juce::String previous;
    juce::TemporaryFile folder;
};
} // namespace

class InstalledCopy : public testing::TestWithParam<conformance::Case>
{
};

TEST_P (InstalledCopy, TheNamedBundleIsLoaded)
{
    const auto& built = GetParam().bundle;
    TemporaryHome home;
    const auto installed = home.file (".lv2").getChildFile (built.lv2Bundle.getFileName());
    ASSERT_TRUE (built.lv2Bundle.copyDirectoryTo (installed));
    const auto dsp = installed.getChildFile ("dsp.ttl");
    const auto text = dsp.loadFileAsString();
    ASSERT_TRUE (text.contains ("doap:name \"" + built.title + "\""));
    ASSERT_TRUE (dsp.replaceWithText (text.replace ("doap:name \"" + built.title + "\"", "doap:name \"Installed Copy\"")));

    vornel::host::Harness harness;
    juce::PluginDescription description;
    const auto described = harness.describe (built.lv2Bundle, description);
    ASSERT_TRUE (described.wasOk()) << described.getErrorMessage();
    EXPECT_EQ (description.name, built.title);

    juce::String error;
    auto instance = harness.load (built.lv2Bundle, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), built.title);

    // The copy is what JUCE's LV2 host finds under that URI on its own, so the fixture is the
    // case it claims to be.
    juce::LV2PluginFormat plainFormat;
    plainFormat.searchPathsForPlugins (juce::FileSearchPath (built.lv2Bundle.getParentDirectory().getFullPathName()),
                                       false, false);
    juce::OwnedArray<juce::PluginDescription> found;
    plainFormat.findAllTypesForFile (found, description.fileOrIdentifier);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Installed Copy");

    // And naming the installed copy loads that one.
    vornel::host::Harness other;
    const auto copy = other.describe (installed, description);
    ASSERT_TRUE (copy.wasOk()) << copy.getErrorMessage();
    EXPECT_EQ (description.name, "Installed Copy");
}

INSTANTIATE_TEST_SUITE_P (Bundles, InstalledCopy, testing::ValuesIn (conformance::casesIn (vornel::host::Format::lv2)),
                          conformance::caseName);
