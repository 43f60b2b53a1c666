// The editors as a host shows them: opened through the built VST3 in JUCE's own
// host classes, put on the screen (Xvfb under test.sh), grabbed from the X server into a PNG in
// the build folder, and checked for what a user would see: a drawn window of the right size with
// its knobs where the layout puts them.

#include "ConformanceDisplay.h"
#include "plugins/chorus/ChorusLayout.h"
#include "plugins/crusher/CrusherLayout.h"
#include "plugins/phaser/PhaserLayout.h"
#include "plugins/plivane/PlivaneLayout.h"
#include "plugins/reverb/ReverbLayout.h"
#include "plugins/trellin/TrellinLayout.h"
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

struct KnobPlace
{
    const char* name;
    juce::Point<float> centre;
    float radius;
};

// The knob faces an editor's layout table puts on the window at scale 0.5, the largest first. A
// knob's face is as wide as the knob, less a positive inset, and centred in that width.
template <size_t numWidgets>
std::vector<KnobPlace> knobFaces (const EditorLayout::Widget (&widgets)[numWidgets])
{
    std::vector<KnobPlace> faces;
    for (const auto& w : widgets)
    {
        if (w.place != EditorLayout::Place::knob)
            continue;
        const float side = w.knobInset > 0.0f ? (float) w.width - w.knobInset : (float) w.width;
        const float middle = 0.5f * ((float) w.width - side) + 0.5f * side;
        faces.push_back ({ w.name, { 0.5f * ((float) w.x + middle), 0.5f * ((float) w.y + middle) }, 0.25f * side });
    }
    std::stable_sort (faces.begin(), faces.end(), [] (const KnobPlace& a, const KnobPlace& b) { return a.radius > b.radius; });
    return faces;
}

// An editor, where it goes on the test screen, the PNG it is saved as and its knob faces at scale
// 0.5. The large centre knob comes first: the wait for the first paint looks for it.
// Each editor has a place of its own, clear of the windows that other tests open at the screen's
// top left while ctest runs them side by side, and of each other.
struct ScreenshotCase
{
    const char* title;
    juce::Point<int> topLeft;
    const char* fileName;
    std::vector<KnobPlace> knobs;
    // Dark round widgets that are not knobs (no pointer), at scale 0.5.
    std::vector<juce::Point<int>> darkSpots;
    // A point of the light panel, and a place where no knob is; none when x is negative.
    juce::Point<int> panelPoint { 30, 240 };
    juce::Point<float> noKnob { 60.0f, 230.0f };
    float noKnobRadius = 35.0f;
    // A switch turned on before the editor opens (a panel it shows), by name.
    const char* switchedOn = nullptr;
};

const ScreenshotCase screenshotCases[] = {
    { "Vornel Chorus", { 1300, 870 }, "ChorusEditor-vst3.png", knobFaces (ChorusLayout::widgets), {} },
    { "Vornel Phaser", { 1300, 210 }, "PhaserEditor-vst3.png", knobFaces (PhaserLayout::widgets),
      {}, { 30, 250 }, { 300.0f, 250.0f } },
    { "Vornel Reverb", { 1300, 540 }, "ReverbEditor-vst3.png", knobFaces (ReverbLayout::widgets), {} },
    { "Vornel Plivane", { 700, 870 }, "PlivaneEditor-vst3.png", knobFaces (PlivaneLayout::widgets),
      { { 228, 204 }, { 372, 204 } } }, // the two arrow buttons
    // The expert panel opens with the editor when "Expert" is on; its two knobs are checked too.
    { "Vornel Trellin", { 700, 540 }, "TrellinEditor-vst3.png", knobFaces (TrellinLayout::widgets),
      {}, { -1, -1 }, {}, 35.0f, "Expert" },
    { "Vornel Crusher", { 700, 210 }, "CrusherEditor-vst3.png", knobFaces (CrusherLayout::widgets),
      {}, { 30, 240 }, { 20.0f, 240.0f }, 15.0f },
};

std::string screenshotName (const testing::TestParamInfo<ScreenshotCase>& info)
{
    return juce::String (info.param.title).removeCharacters (" ").toStdString();
}
} // namespace

class EditorScreenshot : public testing::TestWithParam<ScreenshotCase>
{
};

TEST_P (EditorScreenshot, Vst3EditorIsDrawnWithItsKnobsInPlace)
{
    const auto& c = GetParam();
    if (! conformance::displayAvailable())
        GTEST_SKIP() << "needs an X display: run under xvfb-run";
    const auto* bundle = bundleTitled (c.title);
    ASSERT_NE (bundle, nullptr);

    vornel::host::Harness harness;
    juce::String error;
    auto instance = harness.load (*bundle, vornel::host::Format::vst3, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    if (c.switchedOn != nullptr)
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == c.switchedOn)
                parameter->setValueNotifyingHost (1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // No settings file yet: the editor opens at half its design size.
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 310);

    editor->setTopLeftPosition (c.topLeft);
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // The plug-in paints in its own window inside the host's; give it time to map and draw.
    juce::Image shot;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        pumpMessages (100);
        shot = grabWindow ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle(), editor->getWidth(),
                           editor->getHeight());
        if (shot.isValid() && brightnessSpread (shot) > 20.0f && looksLikeAKnob (shot, c.knobs[0].centre, c.knobs[0].radius))
            break;
    }
    ASSERT_TRUE (shot.isValid()) << "could not read the window from the X server";

    const auto folder = buildFolder().getChildFile ("editor-renders");
    folder.createDirectory();
    const auto file = folder.getChildFile (c.fileName);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out)) << file.getFullPathName();
    }

    EXPECT_EQ (shot.getWidth(), 600);
    EXPECT_EQ (shot.getHeight(), 310);
    EXPECT_GT (brightnessSpread (shot), 20.0f) << "blank window, see " << file.getFullPathName();

    for (const auto& k : c.knobs)
        EXPECT_TRUE (looksLikeAKnob (shot, k.centre, k.radius)) << k.name << ", see " << file.getFullPathName();
    for (const auto& spot : c.darkSpots)
        EXPECT_LT (luminance (shot.getPixelAt (spot.x, spot.y)), 110.0f) << spot.toString() << ", see "
                                                                          << file.getFullPathName();

    // Elsewhere lies the light panel, where the same check finds no knob.
    if (c.panelPoint.x >= 0)
    {
        const auto panel = shot.getPixelAt (c.panelPoint.x, c.panelPoint.y);
        EXPECT_GT (luminance (panel), 150.0f) << panel.toDisplayString (false);
        EXPECT_FALSE (looksLikeAKnob (shot, c.noKnob, c.noKnobRadius));
    }

    editor.reset();
    pumpMessages (50);
}

INSTANTIATE_TEST_SUITE_P (Editors, EditorScreenshot, testing::ValuesIn (screenshotCases), screenshotName);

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
