/*
 * Helpers and a base fixture for testing widgets without a window. A test sets up a component,
 * draws it into an image with snapshot, reads pixels from that image and can save it for viewing
 * with saveRender. Input is simulated by passing made-up mouse events straight to a component's
 * handlers.
 */
#pragma once

#include "shared/editor-kit/LookingFabulous.h"
#include "support/AudioTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace kit_test
{
inline void pumpMessages() { audio_test::dispatchPendingMessages(); }

// The build folder's kit-renders/, beside the tests/ folder that holds the test executable.
inline juce::File renderFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getParentDirectory()
                      .getChildFile ("kit-renders");
    folder.createDirectory();
    return folder;
}

// Scale 1 gives one image pixel per component unit, so tests can use layout coordinates as pixel
// positions. ARGB keeps the alpha of areas left undrawn.
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f)
        .convertedToFormat (juce::Image::ARGB);
}

// Saves an image over a neutral panel colour, so black captions and dark artwork both show.
inline void saveRender (const juce::Image& image, const juce::String& name)
{
    juce::Image panel (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        // The inner scope ends the drawing context before the panel is encoded.
        juce::Graphics g (panel);
        g.fillAll (juce::Colour (0xff8a9099));
        g.drawImageAt (image, 0, 0);
    }
    auto file = renderFolder().getChildFile (name + ".png");
    // A FileOutputStream appends to an existing file, so an earlier render has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (panel, out);
}

inline juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods, juce::Point<float> at = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, at, now, 1, false };
}

inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

// Every widget draws through the shared look-and-feel, as in an editor.
class KitTest : public testing_support::FreshFolders
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get()); }

    void TearDown() override
    {
        // Queued messages run while the look-and-feel is still installed.
        pumpMessages();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Keeps the shared instance alive until the fixture is destroyed, after TearDown has cleared
    // the default pointer to it.
    juce::SharedResourcePointer<LookingFabulous> lookAndFeel;
};
} // namespace kit_test
