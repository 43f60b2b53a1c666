#pragma once

#include <array>
#include <string>
#include <vector>

// Tap-time models: tables of 32 delay times in milliseconds, one per tap (entries 0-7 for
// stage 0, 8-15 for stage 1, and so on). Up to sixteen are read from the "*.txt" files of a
// folder; without any, the two built-in tables stand in.
//
// A model file is text from outside: four non-empty lines of eight comma-separated numbers.
// Whatever a file holds, what reaches a tap is a finite time the buffers can play.
namespace trellin
{
constexpr int kTapsPerModel = 32;
constexpr int kMaxModels = 16;

// Longest tap time a model can give; a longer one is clamped to it (the buffers hold it plus
// the Spin swing).
constexpr float kLongestTapMs = 10000.0f;

// Files larger than this, and lines longer than kMaxLineBytes, are skipped unread.
constexpr long long kMaxModelFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 4096;

using ModelTable = std::array<float, kTapsPerModel>;

struct ModelStore
{
    std::array<ModelTable, kMaxModels> tables {};
    int count = 0;
    std::vector<std::string> names;
    std::vector<std::string> paths;

    // Clears the store, loads the folder's model files in name order and falls back to the
    // built-in pair when none loads. Allocates and reads files: never on the audio thread.
    void load(const std::string& folder);
    void loadBuiltIns();
    // The table a Model index selects: its own when loaded, else table 0.
    const ModelTable& tableFor(int modelIndex) const noexcept;
};

enum class ModelFileResult
{
    loaded,
    tooFewValuesOnALine, // a non-empty line with fewer than eight values
    tooManyLines,        // more than 32 values in all
    notANumber,          // a token reading as NaN or infinity
    tooLarge,            // the file or one of its lines is over the cap
    unreadable
};

// One file's text read into a table. On anything but `loaded` the table is left as it was.
// Entries after the file's last line are 0; values outside 0..kLongestTapMs are clamped.
ModelFileResult parseModelText(const std::string& text, ModelTable& table);

// A token read leniently: leading blanks skipped, the longest decimal prefix counts, a token
// without one is 0. `finite` is false for "nan", "inf" and numbers beyond float.
float readModelToken(const std::string& token, bool& finite);

extern const ModelTable kFastPacedModel;
extern const ModelTable kSteadyModel;
} // namespace trellin
