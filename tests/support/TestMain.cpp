/*
 * Runs the linked tests with the folder roots redirected before JUCE starts, and deletes the
 * temporary folder afterwards.
 */
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing_support::resetFolderRoots();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    testing_support::testRoot().deleteRecursively();
    return result;
}
