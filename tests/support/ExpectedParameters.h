/*
 * Holds the parameter tables that the tests compare against, one row per parameter, grouped under
 * the plug-in's product title. A test asks expectedParametersOf for a title and walks the rows
 * side by side with the processor's own parameter list, so the order of the rows is the creation
 * order and part of what is checked. Each row also carries a position in the legacy preset stream,
 * which can differ from the row number: the last two Chorus rows have 6 and 5. The tables are
 * built on the first call and only read from then on.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

// Every plug-in's parameters as hosts must see them, written down by hand: the unit tests hold
// each processor to these rows, the host tests each built bundle.
namespace testing_support
{
// One row of a table. The rows are filled by position, so the order of the fields is the order of
// the columns below, and a field moved or inserted here shifts the meaning of each value after it.
// Two neighbouring floats or two neighbouring texts would change places without a compile error.
// The pointers own nothing; the tables fill them with string literals, which live as long as the
// program.
struct ExpectedParameter
{
    // How hosts are told to show it: a knob or steps (a switch or a list), and whether a change
    // of it may change other parameters (a meta parameter).
    enum Kind
    {
        // A continuous parameter, for which isDiscrete() has to be false. Texts without decimals
        // don't make a row stepped: Crusher's Bits runs from 1 to 16 and is still a knob.
        knob,
        // Here isDiscrete() has to be true, for two-way switches such as Bypass as well as for
        // longer ranges such as TapeMode, 0 to 6.
        stepped,
        // Continuous, yet a meta parameter. Trellin's TimeMod is the one row of this kind: its
        // range of 0 to 1 looks like a switch, but it must not be reported as discrete.
        metaKnob,
        // Both flags at once, as for Sync, Freeze, ModeUp and ModeDown.
        metaStepped
    };

    // Two independent flags in one value; isStepped() and isMeta() take them apart again.
    Kind kind;
    // The key for the MIDI-learn slot and for the legacy order. It can differ from the shown name:
    // the ID "Bypass" goes with the name "Effect".
    const char* id;
    // Compared with getName (100), a length limit that none of these names reaches.
    const char* name;
    // The unit text, compared exactly, a lone space included. The label "Bool" has a second
    // effect: expectParameterTable then expects slot -1 and doesn't advance its slot count.
    // Trellin's TimeMod is such a row, at index 11, so Model at index 12 gets slot 11.
    const char* label;
    // In plain units, not in the host's 0 to 1. The two ends must match exactly; the default is
    // read back through the normalised mapping and may miss by 1e-5 of the range's width, or by
    // 1e-5 where the width is below 1. For Release, 10 to 1000, that allows 0.0099.
    float start, end, defaultValue;
    // The texts at the range's start, at the default and at the range's end.
    const char* atStart;
    // Read as the parameter's current text, so it holds only while the parameter still stands at
    // its default: check the table before a test moves anything.
    const char* atDefault;
    // Asked for at the normalised position 1. For a switch that is on by default it repeats
    // atDefault.
    const char* atEnd;
    // Where its float sits in a legacy preset stream; notInLegacyStream when streams have none.
    int legacyPosition;

    // Has to equal isDiscrete(). A new kind must be added here or in isMeta() where it applies, or
    // it counts as a plain knob.
    bool isStepped() const { return kind == stepped || kind == metaStepped; }
    // Has to equal isMetaParameter(), so a flag too many fails just as a missing one does.
    bool isMeta() const { return kind == metaKnob || kind == metaStepped; }
};

// Negative, so it can't collide with a position, which counts from 0. Rows with it are skipped
// when the legacy order is built: Delay's SyncTIME sits at index 1 without a position, and
// Feedback at index 2 takes position 1.
constexpr int notInLegacyStream = -1;

using ExpectedTable = std::vector<ExpectedParameter>;

// Keyed by product title.
inline const std::map<std::string, ExpectedTable>& expectedParameterTables()
{
    using P = ExpectedParameter;
    // Within each table the other positions run from 0 without a gap or a repeat. A gap would
    // leave an empty ID in the order that expectParameterTable builds, and of two rows with the
    // same position only the later one would remain.
    constexpr int none = notInLegacyStream;
    // Initialised once, even if several threads make the first call together. A key must equal the
    // processor's getName(), because the check looks the table up by it. The texts are what the
    // parameter prints, not the number beside them: Crusher's Rate starts at 44.1 and reads "44".
    static const std::map<std::string, ExpectedTable> tables {
        { "Vornel Chorus", {
            // kind        ID          name        label  start  end   default  at start  at default at end    legacy
            { P::knob,     "Time",     "Time",     "ms",  0,     25,   2.96f,   "0.00",   "2.96",    "25.00",  0 },
            { P::knob,     "Rate",     "Rate",     "Hz",  0,     10,   0.41f,   "0.00",   "0.41",    "10.00",  1 },
            { P::knob,     "Depth",    "Depth",    "%",   0,     100,  60,      "0",      "60",      "100",    2 },
            { P::knob,     "Feedback", "Feedback", "%",   -100,  100,  0,       "-100",   "0",       "100",    3 },
            { P::knob,     "Mix",      "Mix",      "%",   0,     100,  50,      "0",      "50",      "100",    4 },
            { P::stepped,  "Stereo",   "Stereo",   " ",   0,     1,    1,       "Off",    "On",      "On",     6 },
            { P::stepped,  "Bypass",   "Effect",   " ",   0,     1,    1,       "Off",    "On",      "On",     5 },
        } },
        { "Vornel Delay", {
            { P::knob,        "Time",     "Time",       "ms", 10,  4000, 500,  "10",         "500",        "4000",      0 },
            { P::stepped,     "SyncTIME", "SyncTime",   " ",  0,   33,   10,   "[0] 1/64 T", "[10] 1/4",   "[33] 2/1",  none },
            { P::knob,        "Feedback", "Feedback",   "%",  0,   127,  56,   "0",          "56",         "127",       1 },
            { P::knob,        "Tone",     "Tone",       " ",  0,   127,  64,   "0",          "64",         "127",       2 },
            { P::knob,        "Spin",     "Spin",       "%",  0,   100,  0,    "0",          "0",          "100",       3 },
            { P::knob,        "Mix",      "Mix",        "%",  0,   100,  50,   "0",          "50",         "100",       4 },
            { P::metaStepped, "Sync",     "Sync",       " ",  0,   1,    1,    "Off",        "On",         "On",        5 },
            { P::stepped,     "Bypass",   "Effect",     " ",  0,   1,    1,    "Off",        "On",         "On",        6 },
            { P::stepped,     "TapeMode", "Delay Type", " ",  0,   6,    0,    "Tape Delay", "Tape Delay", "BBD 32768", 7 },
            { P::knob,        "PingPong", "PingPong",   " ",  -1,  1,    0,    "-1.00",      "0.00",       "1.00",      8 },
        } },
        { "Vornel Compressor", {
            { P::knob,     "Attack",    "Attack",    "ms", 0,   10,   1,    "0.00",     "1.00",     "10.00",   0 },
            { P::knob,     "Release",   "Release",   "ms", 10,  1000, 100,  "10.0",     "100.0",    "1000.0",  1 },
            { P::knob,     "Threshold", "Threshold", "dB", -60, 0,    -30,  "-60.0",    "-30.0",    "0.0",     2 },
            { P::knob,     "Ratio",     "Ratio",     " ",  0,   1,    0.5f, "1.00 : 1", "2.00 : 1", "inf : 1", 3 },
            { P::knob,     "Out",       "Out",       "dB", -24, 24,   0,    "-24.0",    "0.0",      "24.0",    4 },
            { P::stepped,  "Bypass",    "Effect",    " ",  0,   1,    1,    "Off",      "On",       "On",      5 },
            { P::knob,     "Choke",     "Choke",     "%",  0,   100,  50,   "0",        "50",       "100",     6 },
            { P::knob,     "Mix",       "Mix",       "%",  0,   100,  100,  "0",        "100",      "100",     7 },
        } },
        { "Vornel Phaser", {
            { P::knob,     "Rate",   "Rate",   "Hz", 0,     6.66f, 0.777f, "0.000",  "0.777", "6.660", 0 },
            { P::knob,     "Phase",  "Phase",  "",   -0.5f, 0.5f,  0.07f,  "-0.50",  "0.07",  "0.50",  1 },
            { P::knob,     "Center", "Center", "",   24,    120,   72,     "24",     "72",    "120",   2 },
            { P::knob,     "Depth",  "Depth",  "",   0,     48,    24,     "0",      "24",    "48",    3 },
            { P::knob,     "Tone",   "Tone",   "",   0,     1,     0.33f,  "0.00",   "0.33",  "1.00",  4 },
            { P::stepped,  "Bypass", "Effect", " ",  0,     1,     1,      "Off",    "On",    "On",    5 },
            { P::knob,     "Bass",   "Bass",   "dB", -12,   12,    0,      "-12.00", "0.00",  "12.00", 6 },
            { P::knob,     "Treble", "Treble", "dB", -12,   12,    0,      "-12.00", "0.00",  "12.00", 7 },
        } },
        { "Vornel Reverb", {
            { P::knob,     "ReverbSize",       "Size",        " ",  0,   100, 33,    "0",     "33",   "100",  0 },
            { P::knob,     "ReverbMod",        "Spin",        "%",  0,   100, 33,    "0",     "33",   "100",  1 },
            { P::knob,     "ReverbLo",         "Lo",          "dB", -12, 12,  0,     "-12.0", "0.0",  "12.0", 2 },
            { P::knob,     "ReverbHi",         "Hi",          "dB", -12, 12,  -1.4f, "-12.0", "-1.4", "12.0", 3 },
            { P::knob,     "Position",         "Position",    "%",  0,   100, 33,    "0",     "33",   "100",  4 },
            { P::stepped,  "Bypass",           "Effect",      " ",  0,   1,   1,     "Off",   "On",   "On",   5 },
            { P::stepped,  "ReverbInsertMode", "Insert Mode", " ",  0,   1,   1,     "Off",   "On",   "On",   6 },
        } },
        { "Vornel Crusher", {
            { P::knob,     "Bias",         "BIAS",        "",   0,     1,     0,     "0.000", "0.000", "1.000", 0 },
            { P::knob,     "Bits",         "Bits",        " ",  1,     16,    16,    "1",     "16",    "16",    1 },
            { P::knob,     "Dither",       "Dither",      " ",  0,     1,     0,     "0.00",  "0.00",  "1.00",  2 },
            { P::knob,     "InputFilter",  "Filter In",   " ",  -60,   60,    0,     "-60",   "0",     "60",    3 },
            { P::knob,     "OutputFilter", "Filter Out",  " ",  -60,   60,    0,     "-60",   "0",     "60",    4 },
            { P::knob,     "Rate",         "Sample Rate", "Hz", 44.1f, 44100, 44100, "44",    "44100", "44100", 5 },
            { P::knob,     "Mix",          "Mix",         "%",  0,     100,   100,   "0",     "100",   "100",   6 },
            { P::stepped,  "Bypass",       "Effect",      " ",  0,     1,     1,     "Off",   "On",    "On",    7 },
            { P::stepped,  "ULaw",         "ULaw",        " ",  0,     1,     0,     "Off",   "Off",   "On",    none },
        } },
        { "Vornel Trellin", {
            { P::knob,        "Input",      "Input",         "dB",   -60, 6,     0,    "-60.00",    "0.00",       "6.00",             0 },
            { P::knob,        "Feedback",   "Feedback",      "%",    0,   100,   50,   "0.0",       "50.0",       "100.0",            1 },
            { P::knob,        "Density",    "Density",       " ",    0,   32,    32,   "0",         "32",         "32",               2 },
            { P::knob,        "Time",       "Time",          "ms",   1,   10000, 2000, "1.0",       "2000.0",     "10000.0",          3 },
            { P::knob,        "Tone",       "Tone",          " ",    0,   127,   60,   "0.0",       "60.0",       "127.0",            4 },
            { P::knob,        "PitchSemi",  "Semi",          " ",    0,   12,    0,    "0",         "0",          "12",               5 },
            { P::knob,        "PitchCents", "Cents",         " ",    0,   100,   0,    "0",         "0",          "100",              6 },
            { P::knob,        "Mix",        "Mix",           "%",    0,   100,   100,  "0",         "100",        "100",              7 },
            { P::stepped,     "Bypass",     "Effect",        " ",    0,   1,     1,    "Off",       "On",         "On",               8 },
            { P::metaStepped, "Freeze",     "Freeze",        " ",    0,   1,     0,    "0",         "0",          "1",                9 },
            { P::knob,        "Output",     "Output",        "dB",   -60, 6,     0,    "-60.00",    "0.00",       "6.00",             10 },
            { P::metaKnob,    "TimeMod",    "Pitch Up/Down", "Bool", 0,   1,     0,    "0.0000000", "0.0000000",  "1.0000000",        11 },
            { P::stepped,     "Model",      "Model",         " ",    0,   5,     0,    "Steady Big", "Steady Big", "Fast Paced Small", 12 },
            { P::knob,        "Spin",       "Spin",          "%",    0,   100,   0,    "0",         "0",          "100",              13 },
            { P::stepped,     "Expert",     "Expert",        "Bool", 0,   1,     0,    "0",         "0",          "1",                14 },
        } },
        { "Vornel Plivane", {
            { P::knob,        "Depth",    "Depth",    "%", 0, 200, 100, "0",   "100",      "200",     0 },
            { P::knob,        "Rate",     "Rate",     "%", 0, 200, 100, "0",   "100",      "200",     1 },
            { P::stepped,     "Mode",     "Mode",     " ", 0, 3,   2,   "OFF", "ENSEMBLE", "TREMOLO", 2 },
            { P::knob,        "Mix",      "Mix",      "%", 0, 100, 100, "0",   "100",      "100",     3 },
            { P::knob,        "Stereo",   "Stereo",   "%", 0, 100, 77,  "0",   "77",       "100",     4 },
            { P::stepped,     "Bypass",   "Effect",   " ", 0, 1,   1,   "Off", "On",       "On",      5 },
            { P::metaStepped, "ModeUp",   "ModeUp",   " ", 0, 1,   0,   "0",   "0",        "1",       6 },
            { P::metaStepped, "ModeDown", "ModeDown", " ", 0, 1,   0,   "0",   "0",        "1",       7 },
        } },
    };
    // A reference to the static map, so pointers to its tables stay good for the whole run.
    return tables;
}

// The rows of the plug-in with this title; null for a title without a table.
inline const ExpectedTable* expectedParametersOf (const std::string& title)
{
    // The map is const, so a lookup can't add an empty table for an unknown title.
    const auto found = expectedParameterTables().find (title);
    // Both calls return the same map, which is why its end() can be compared with the iterator.
    // The caller gets a pointer into that map and must not delete it; expectParameterTable asserts
    // that it isn't null before reading a row.
    return found != expectedParameterTables().end() ? &found->second : nullptr;
}
} // namespace testing_support
