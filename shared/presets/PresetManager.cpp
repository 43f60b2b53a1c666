#include "shared/presets/PresetManager.h"

#include <algorithm>

juce::File PresetManager::Processor::getCurrentPresetPath() const
{
    const juce::SpinLock::ScopedLockType lock (presetPathLock);
    return currentPresetPath;
}

void PresetManager::Processor::setCurrentPresetPath (const juce::File& file)
{
    const juce::SpinLock::ScopedLockType lock (presetPathLock);
    currentPresetPath = file;
}

PresetManager::PresetManager (Processor& processorToManage) : processor (&processorToManage)
{
    processor->presetManager = this;
}

PresetManager::~PresetManager()
{
    if (processor != nullptr && processor->presetManager == this)
        processor->presetManager = nullptr;
}

void PresetManager::addListener (Listener* listener)
{
    listeners.push_back (listener);
}

void PresetManager::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void PresetManager::notifyCurrentPresetChanged()
{
    for (auto* listener : listeners)
        listener->currentPresetChanged();
}
