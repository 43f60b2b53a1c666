#pragma once

// What the family's code uses from newer JUCE, written on the JUCE 7 it builds on here.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_MAJOR_VERSION < 8
namespace juce
{
// JUCE 8 renamed the VST2 extension interface; the calls and their signatures are the same.
using VST2ClientExtensions = VSTCallbackHandler;

// JUCE 8 builds fonts from an options value; here it is a small value that makes a juce::Font.
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float fontHeight) : height (fontHeight) {}
    FontOptions (float fontHeight, int styleFlags) : height (fontHeight), style (styleName (styleFlags)) {}
    FontOptions (Typeface::Ptr face) : typeface (std::move (face)) {}

    FontOptions withHeight (float h) const            { auto o = *this; o.height = h; return o; }
    FontOptions withHorizontalScale (float s) const   { auto o = *this; o.horizontalScale = s; return o; }
    FontOptions withKerningFactor (float k) const     { auto o = *this; o.kerning = k; return o; }
    FontOptions withTypeface (Typeface::Ptr t) const  { auto o = *this; o.typeface = std::move (t); return o; }
    FontOptions withStyle (const String& s) const     { auto o = *this; o.style = s; return o; }

    float getHeight() const noexcept           { return height; }
    float getHorizontalScale() const noexcept  { return horizontalScale; }
    float getKerningFactor() const noexcept    { return kerning; }
    Typeface::Ptr getTypeface() const          { return typeface; }

    operator Font() const
    {
        Font f = typeface != nullptr ? Font (typeface) : Font();
        f.setHeight (height);
        f.setHorizontalScale (horizontalScale);
        f.setExtraKerningFactor (kerning);
        if (typeface == nullptr && style.isNotEmpty())
            f.setTypefaceStyle (style);
        return f;
    }

private:
    static String styleName (int flags)
    {
        const bool bold = (flags & Font::bold) != 0, italic = (flags & Font::italic) != 0;
        return bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";
    }

    float height = 15.0f;
    float horizontalScale = 1.0f;
    float kerning = 0.0f;
    Typeface::Ptr typeface;
    String style;
};
} // namespace juce
#endif
