#include "shared/frame/DetachableTimer.h"
#include "support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host destroys a processor on its own thread while the message thread is inside the timer's
// callback: the destruction must wait for that callback, and no callback may follow it.
TEST (DetachableTimer, DetachingFromAnotherThreadWaitsForARunningCallbackAndEndsTheRest)
{
    std::atomic<bool> inside { false }, finished { false }, finishedBeforeDetachReturned { false };
    std::atomic<int> ticksAfterDetach { 0 }, detached { 0 };

    auto timer = std::make_unique<vornel::DetachableTimer> ([&] {
        if (detached.load() != 0)
            ++ticksAfterDetach;
        if (finished.load())
            return;
        inside = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        finished = true;
    });
    timer->startTimer (5);

    std::thread host ([&] {
        while (! inside.load())
            std::this_thread::yield();
        timer.reset();
        finishedBeforeDetachReturned = finished.load();
        detached = 1;
    });

    for (int i = 0; i < 100 && detached.load() == 0; ++i)
        audio_test::pumpMessages (10);
    host.join();
    // Whatever the message queue still holds (the timer's stop) runs here.
    audio_test::pumpMessages (100);

    EXPECT_TRUE (finishedBeforeDetachReturned.load());
    EXPECT_EQ (ticksAfterDetach.load(), 0);
}
