#pragma once

#include "shared/platform/JuceCompat.h"

#include <functional>
#include <memory>
#include <mutex>

namespace vornel
{
// A message-thread timer for an object that hosts may destroy on their own threads while the
// message thread is inside the timer's callback. The callback runs under a lock; detaching
// waits for a running callback and ends further ones; the timer itself is stopped and freed on
// the message thread.
class DetachableTimer
{
public:
    explicit DetachableTimer (std::function<void()> tick) : core (std::make_shared<Core>())
    {
        core->tick = std::move (tick);
    }

    ~DetachableTimer() { detach(); }

    void startTimer (int intervalMs) { core->startTimer (intervalMs); }
    void startTimerHz (int hz) { core->startTimerHz (hz); }

    void detach()
    {
        if (core == nullptr)
            return;
        {
            const std::lock_guard<std::mutex> guard (core->lock);
            core->tick = nullptr;
        }
        auto detached = std::move (core);
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
            detached->stopTimer();
        else
            juce::MessageManager::callAsync ([detached] { detached->stopTimer(); });
    }

private:
    struct Core : juce::Timer
    {
        std::mutex lock;
        std::function<void()> tick;

        void timerCallback() override
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (tick != nullptr)
                tick();
        }
    };
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (DetachableTimer)
};
} // namespace vornel
