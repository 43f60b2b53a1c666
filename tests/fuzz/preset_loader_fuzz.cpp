// The preset-file loader on untrusted files: an XML preset, a legacy stream, or anything else.
// A refused file changes nothing; an accepted one leaves only finite values in range and comes
// back unchanged through the preset writer.
//
// A longer run (new inputs go to the first folder, the seeds stay as they are):
//   mkdir -p /tmp/preset_loader_corpus
//   ./preset_loader_fuzz -max_total_time=3600 -timeout=10 /tmp/preset_loader_corpus tests/fuzz/corpus/preset_loader

#include "FuzzSupport.h"
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/presets/PresetManager.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
struct Fixture
{
    Fixture()
    {
        processor = std::make_unique<VornelChorusAudioProcessor>();
        manager = std::make_unique<PresetManager> (*processor);
        processor->getStateInformation (baseline);
        const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {}));
        input = folder.getChildFile ("input.xml");
        copy = folder.getChildFile ("written.xml");
    }

    juce::MemoryBlock state() const
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        return blob;
    }

    std::vector<float> values() const
    {
        std::vector<float> result;
        for (auto* parameter : processor->getParameters())
            result.push_back (parameter->getValue());
        return result;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<VornelChorusAudioProcessor> processor;
    std::unique_ptr<PresetManager> manager;
    juce::MemoryBlock baseline;
    juce::File input, copy;
};

Fixture& fixture()
{
    // Kept for the whole run: its destructor would write settings while the fuzzer exits.
    static Fixture* instance = new Fixture();
    return *instance;
}

void check (bool condition, const char* what)
{
    fuzz_support::check (condition, "preset_loader_fuzz", what);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_support::useTemporaryFolders ("preset-fuzz");
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    f.processor->setStateInformation (f.baseline.getData(), (int) f.baseline.getSize());
    f.manager->setCurrentPreset ({});

    if (! f.input.replaceWithData (data, size))
        return 0;
    f.manager->setCurrentPreset (f.input);
    const auto before = f.state();

    if (! f.manager->loadPreset())
    {
        check (f.state() == before, "a refused file changed the state");
        return 0;
    }

    const auto loaded = f.values();
    for (auto v : loaded)
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "a loaded value is not finite or out of range");
    for (auto& callback : f.processor->paramChangeCallbacks)
        check (std::isfinite (callback->rawValue->load()), "a plain value is not finite");

    // What was accepted is written and read back to the same values.
    check (PresetManager::writePresetFile (f.processor->copyState(), f.copy), "the writer failed");
    f.manager->setCurrentPreset (f.copy);
    check (f.manager->loadPreset(), "a written preset was refused");
    check (f.values() == loaded, "a written preset came back with other values");
    return 0;
}
