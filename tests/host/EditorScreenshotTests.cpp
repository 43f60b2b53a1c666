// Editors as a host shows them: opened through the built VST3 in JUCE's own host classes, put on
// the screen (Xvfb under test.sh), grabbed from the X server into a PNG in the build folder, and
// checked for what a user would see: a drawn window of the right size with its knobs where the
// layout puts them.

#include "ConformanceDisplay.h"
#include "support/AudioTestSupport.h"
#include "tools/harness/HostHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// The window's pixels as the X server holds them, children included (defined at the end, where
// the X headers cannot clash with anything else here). An invalid image when the grab fails.
juce::Image grabWindow (juce::uint64 window, int width, int height);

using audio_test::pumpMessages;

float luminance (juce::Colour c)
{
    return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
}

// Spread of brightness over a grid of samples: a blank or single-colour window has none.
float brightnessSpread (const juce::Image& image)
{
    double sum = 0.0, sumSquares = 0.0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
        {
            const double l = luminance (image.getPixelAt (x, y));
            sum += l;
            sumSquares += l * l;
            ++n;
        }
    const double mean = sum / n;
    return (float) std::sqrt (std::max (0.0, sumSquares / n - mean * mean));
}

// A knob face: its middle is a neutral dark grey, and its white pointer lies somewhere on the
// ring between 0.55 and 0.9 of its radius.
::testing::AssertionResult looksLikeAKnob (const juce::Image& image, juce::Point<float> centre, float radius)
{
    const auto middle = image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y));
    if (std::abs ((int) middle.getRed() - (int) middle.getBlue()) > 10 || luminance (middle) > 110.0f)
        return ::testing::AssertionFailure() << "middle " << middle.toDisplayString (false) << " is not a knob cap";

    int white = 0;
    for (int y = (int) (centre.y - radius); y <= (int) (centre.y + radius); ++y)
        for (int x = (int) (centre.x - radius); x <= (int) (centre.x + radius); ++x)
        {
            const float d = juce::Point<float> ((float) x, (float) y).getDistanceFrom (centre);
            if (d < 0.55f * radius || d > 0.9f * radius)
                continue;
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235)
                ++white;
        }
    if (white < 4)
        return ::testing::AssertionFailure() << "no pointer around " << centre.toString();
    return ::testing::AssertionSuccess();
}

// The build folder (the one holding CMakeCache.txt) above the test executable.
juce::File buildFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (auto dir = folder; dir != dir.getParentDirectory(); dir = dir.getParentDirectory())
        if (dir.getChildFile ("CMakeCache.txt").existsAsFile())
            return dir;
    return folder;
}

const vornel::host::BuiltBundle* bundleTitled (const juce::String& title)
{
    for (const auto& bundle : vornel::host::builtBundles())
        if (bundle.title == title)
            return &bundle;
    return nullptr;
}

struct KnobSpot
{
    const char* name;
    juce::Point<float> centre;
    float radius;
};

// Opens the plug-in's VST3 editor with fresh settings (half its design size), grabs it once it has
// drawn its largest knob, writes the PNG and checks the knobs and a spot of bare panel.
void expectVst3EditorDrawn (const juce::String& title, const juce::String& fileName, const std::vector<KnobSpot>& knobs,
                            juce::Point<int> panelSpot, const KnobSpot& noKnob)
{
    const auto* bundle = bundleTitled (title);
    ASSERT_NE (bundle, nullptr) << title;

    vornel::host::Harness harness;
    juce::String error;
    auto instance = harness.load (*bundle, vornel::host::Format::vst3, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // No settings file yet: the editor opens at half its design size.
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 310);

    // In the bottom right corner of the test screen, clear of windows that other tests open at its
    // top left while ctest runs them side by side.
    editor->setTopLeftPosition (1300, 870);
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto& largest = *std::max_element (knobs.begin(), knobs.end(),
                                             [] (const KnobSpot& a, const KnobSpot& b) { return a.radius < b.radius; });

    // The plug-in paints in its own window inside the host's; give it time to map and draw.
    juce::Image shot;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        pumpMessages (100);
        shot = grabWindow ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle(), editor->getWidth(),
                           editor->getHeight());
        if (shot.isValid() && brightnessSpread (shot) > 20.0f && looksLikeAKnob (shot, largest.centre, largest.radius))
            break;
    }
    ASSERT_TRUE (shot.isValid()) << "could not read the window from the X server";

    const auto folder = buildFolder().getChildFile ("editor-renders");
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out)) << file.getFullPathName();
    }

    EXPECT_EQ (shot.getWidth(), 600);
    EXPECT_EQ (shot.getHeight(), 310);
    EXPECT_GT (brightnessSpread (shot), 20.0f) << "blank window, see " << file.getFullPathName();

    for (const auto& k : knobs)
        EXPECT_TRUE (looksLikeAKnob (shot, k.centre, k.radius)) << k.name << ", see " << file.getFullPathName();

    // Elsewhere lies the light panel, where the same check finds no knob.
    const auto panel = shot.getPixelAt (panelSpot.x, panelSpot.y);
    EXPECT_GT (luminance (panel), 150.0f) << panel.toDisplayString (false);
    EXPECT_FALSE (looksLikeAKnob (shot, noKnob.centre, noKnob.radius));

    editor.reset();
    pumpMessages (50);
}
} // namespace

// Knob centres and face radii at scale 0.5.
TEST (EditorScreenshot, ChorusVst3EditorIsDrawnWithItsKnobsInPlace)
{
    if (! conformance::displayAvailable())
        GTEST_SKIP() << "needs an X display: run under xvfb-run";
    expectVst3EditorDrawn ("Vornel Chorus", "ChorusEditor-vst3.png",
                           { { "Rate", { 50.0f, 107.0f }, 35.0f }, { "Depth", { 130.0f, 107.0f }, 35.0f },
                             { "Time", { 300.0f, 120.0f }, 70.0f }, { "Feedback", { 470.0f, 107.0f }, 35.0f },
                             { "Mix", { 550.0f, 107.0f }, 35.0f } },
                           { 30, 240 }, { "panel", { 60.0f, 230.0f }, 35.0f });
}

TEST (EditorScreenshot, CrusherVst3EditorIsDrawnWithItsKnobsInPlace)
{
    if (! conformance::displayAvailable())
        GTEST_SKIP() << "needs an X display: run under xvfb-run";
    expectVst3EditorDrawn ("Vornel Crusher", "CrusherEditor-vst3.png",
                           { { "Bias", { 50.0f, 107.0f }, 35.0f }, { "Dither", { 130.0f, 107.0f }, 35.0f },
                             { "Sample Rate", { 300.0f, 120.0f }, 70.0f }, { "Filter In", { 470.0f, 107.0f }, 35.0f },
                             { "Filter Out", { 550.0f, 107.0f }, 35.0f }, { "Bits", { 90.0f, 192.0f }, 40.0f },
                             { "Mix", { 510.0f, 192.0f }, 40.0f } },
                           { 30, 240 }, { "panel", { 20.0f, 240.0f }, 15.0f });
}

//==============================================================================
// Last in the file: the X headers define macros (None, Bool, Status, ...) that nothing after
// them may meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace
{
juce::Image grabWindow (juce::uint64 window, int width, int height)
{
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    using SyncFunction = int (*) (Display*, int);
    using ErrorHandler = int (*) (Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    static void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return {};
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto getImage = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
    auto sync = reinterpret_cast<SyncFunction> (dlsym (x11, "XSync"));
    auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));
    if (openDisplay == nullptr || closeDisplay == nullptr || getImage == nullptr || sync == nullptr
        || setErrorHandler == nullptr)
        return {};

    // A window that is not mapped yet makes the grab fail with an X error, which must not end
    // the process: the caller tries again.
    const auto previousHandler = setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    Display* display = openDisplay (nullptr);
    if (display == nullptr)
    {
        setErrorHandler (previousHandler);
        return {};
    }
    sync (display, 0);

    juce::Image result;
    if (XImage* x = getImage (display, (Drawable) window, 0, 0, (unsigned int) width, (unsigned int) height,
                              AllPlanes, ZPixmap))
    {
        auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return (juce::uint8) 0;
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            const unsigned long top = mask >> shift;
            return (juce::uint8) (((pixel & mask) >> shift) * 255 / top);
        };

        result = juce::Image (juce::Image::RGB, x->width, x->height, false);
        for (int y = 0; y < x->height; ++y)
            for (int px = 0; px < x->width; ++px)
            {
                const unsigned long pixel = x->f.get_pixel (x, px, y);
                result.setPixelAt (px, y, juce::Colour (channel (pixel, x->red_mask), channel (pixel, x->green_mask),
                                                        channel (pixel, x->blue_mask)));
            }
        x->f.destroy_image (x);
    }
    sync (display, 0);
    closeDisplay (display);
    setErrorHandler (previousHandler);
    return result;
}
} // namespace
