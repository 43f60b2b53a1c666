#pragma once

#include "shared/frame/PluginFrame.h"

#include <type_traits>

namespace vornel
{
namespace detail
{
template <typename T, typename = void>
struct HasInputChannels : std::false_type {};
template <typename T>
struct HasInputChannels<T, std::void_t<decltype (std::declval<T&>().numInputChannels)>> : std::true_type {};

template <typename T, typename = void>
struct HasOutputChannels : std::false_type {};
template <typename T>
struct HasOutputChannels<T, std::void_t<decltype (std::declval<T&>().numOutputChannels)>> : std::true_type {};

template <typename T, typename = void>
struct HasBypassedPath : std::false_type {};
template <typename T>
struct HasBypassedPath<T, std::void_t<decltype (std::declval<T&>().processBypassed (nullptr, 0, 0))>> : std::true_type {};

template <typename T, typename = void>
struct PreparesAtRate : std::false_type {};
template <typename T>
struct PreparesAtRate<T, std::void_t<decltype (std::declval<T&>().prepare (0.0))>> : std::true_type {};
} // namespace detail

// The frame with one engine and one editor: the forwarding every processor would otherwise write.
// Processors derived from it declare their destructor out of line, so that only their own source
// file (which sees the editor) instantiates createEditor.
template <typename Derived, typename Engine, typename Editor>
class EffectProcessor : public PluginFrame
{
public:
    using PluginFrame::PluginFrame;

    juce::AudioProcessorEditor* createEditor() override
    {
        return new Editor (static_cast<Derived&> (*this));
    }

    // An engine with a path of its own for the host's bypass (a latency to keep) takes it.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override
    {
        if constexpr (detail::HasBypassedPath<Engine>::value)
        {
            juce::ScopedNoDenormals noDenormals;
            engine.processBypassed (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
        }
        else
        {
            PluginFrame::processBlockBypassed (buffer, midiMessages);
        }
    }
    using PluginFrame::processBlockBypassed;

    Engine engine;

protected:
    // The engine learns the bus widths the host settled on before it prepares.
    void connectChannels()
    {
        if constexpr (detail::HasInputChannels<Engine>::value)
            engine.numInputChannels = getTotalNumInputChannels();
        if constexpr (detail::HasOutputChannels<Engine>::value)
            engine.numOutputChannels = getTotalNumOutputChannels();
    }

    // An engine whose prepare takes more than the rate has its processor override this.
    void prepareEngine (double sampleRate) override
    {
        connectChannels();
        if constexpr (detail::PreparesAtRate<Engine>::value)
            engine.prepare (sampleRate);
        else
            jassertfalse;
    }

    void processAudio (juce::AudioBuffer<float>& buffer) override
    {
        engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    }
};
} // namespace vornel
