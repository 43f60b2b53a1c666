/*
 * Turns a folder of text files into tables of tap times. The loader gathers candidate files, sorts
 * them by name and hands each text to the parser, which cuts it into lines, the lines into tokens
 * and the tokens into clamped floats. A slot is filled only once its whole file has parsed, so a
 * rejected file leaves it free for the next. When no file gets through, two built-in tables take
 * the first two slots, and a lookup with an index out of range lands on slot 0.
 */
#include "plugins/trellin/engine/TapModels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace trellin
{
const ModelTable kFastPacedModel {
    45.739f,  96.571f,  165.527f, 232.759f, 375.115f, 417.447f, 503.717f, 661.911f,
    197.337f, 309.751f, 453.791f, 672.359f, 891.721f, 979.137f, 1171.01f, 1408.51f,
    754.155f, 1108.47f, 1792.43f, 2049.77f, 2713.97f, 3029.79f, 3576.31f, 3904.84f,
    1324.61f, 2307.78f, 3571.93f, 4233.11f, 5799.21f, 7122.67f, 8451.57f, 9578.37f,
};

// The four rows of the fast-paced table in reverse stage order: here stage 0 has the longest times
// and stage 3 the shortest.
const ModelTable kSteadyModel {
    1324.61f, 2307.78f, 3571.93f, 4233.11f, 5799.21f, 7122.67f, 8451.57f, 9578.37f,
    754.155f, 1108.47f, 1792.43f, 2049.77f, 2713.97f, 3029.79f, 3576.31f, 3904.84f,
    197.337f, 309.751f, 453.791f, 672.359f, 891.721f, 979.137f, 1171.01f, 1408.51f,
    45.739f,  96.571f,  165.527f, 232.759f, 375.115f, 417.447f, 503.717f, 661.911f,
};

float readModelToken(const std::string& token, bool& finite)
{
    finite = true;
    const char* p = token.data();
    const char* const end = p + token.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;
    // from_chars takes no plus sign, and unlike strtod it does not follow the locale.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // from_chars leaves value alone here but moves ptr past the number, so its text tells the two
    // cases apart: 1e-400 reads as 0 and passes, 1e400 is refused.
    if (result.ec == std::errc::result_out_of_range)
    {
        // Below what a double holds is 0; above it is no time at all.
        const std::string number(p, result.ptr);
        const bool tiny = number.find("e-") != std::string::npos || number.find("E-") != std::string::npos;
        finite = tiny;
        return 0.0f;
    }
    // An empty token or a word such as abc reads as 0 with finite still true, so it does not
    // reject the file.
    if (result.ec != std::errc())
        return 0.0f;
    if (negative)
        value = -value;
    // from_chars accepts nan and inf, so they are caught here. The bound lies just under the
    // largest float, about 3.4e38, so the cast below cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e38)
    {
        finite = false;
        return 0.0f;
    }
    return static_cast<float>(value);
}

namespace
{
// Splits at every comma; consecutive commas give empty tokens.
std::vector<std::string> splitTokens(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos)
        {
            // What follows the last comma is a token even when empty: "1,2," gives three.
            tokens.push_back(line.substr(start));
            return tokens;
        }
        tokens.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}
} // namespace

ModelFileResult parseModelText(const std::string& text, ModelTable& table)
{
    // Filled in place of the caller's table, so that every early return below leaves that one
    // untouched.
    ModelTable values {};
    int written = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        // A line ends at LF, CR, CR LF or a zero byte.
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
            ++end;
        if (end - pos > kMaxLineBytes)
            return ModelFileResult::tooLarge;
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size())
        {
            const bool crlf = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
            pos += crlf ? 2 : 1;
        }
        if (line.empty())
            continue;

        // Accepted lines start at 0, 8, 16 and 24; a fifth would start at 32 and write past the
        // table.
        if (written + 8 > kTapsPerModel)
            return ModelFileResult::tooManyLines;
        const auto tokens = splitTokens(line);
        if (tokens.size() < 8)
            return ModelFileResult::tooFewValuesOnALine;
        for (size_t k = 0; k < 8; ++k)
        {
            bool finite = true;
            const float v = readModelToken(tokens[k], finite);
            if (!finite)
                return ModelFileResult::notANumber;
            values[static_cast<size_t>(written) + k] = std::clamp(v, 0.0f, kLongestTapMs);
        }
        written += 8;
    }
    table = values;
    return ModelFileResult::loaded;
}

void ModelStore::loadBuiltIns()
{
    tables[0] = kFastPacedModel;
    tables[1] = kSteadyModel;
    names = { "fast-paced", "steady" };
    paths = { "", "" };
    count = 2;
}

void ModelStore::load(const std::string& folder)
{
    namespace fs = std::filesystem;
    for (auto& t : tables)
        t.fill(0.0f);
    count = 0;
    names.clear();
    paths.clear();

    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder an empty list instead of an
    // exception.
    if (!folder.empty() && fs::is_directory(folder, ec))
    {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        {
            const auto& path = it->path();
            const auto name = path.filename().string();
            std::error_code typeError;
            if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError) || path.extension() != ".txt")
                continue;
            files.push_back(path);
        }
    }
    // The directory's own order differs between machines; the name order does not.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });

    for (const auto& path : files)
    {
        // Counts models loaded, not files tried, so rejected files do not use up the limit.
        if (count >= kMaxModels)
            break;
        std::error_code sizeError;
        const auto bytes = fs::file_size(path, sizeError);
        if (sizeError || bytes > static_cast<std::uintmax_t>(kMaxModelFileBytes))
            continue;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::string text;
        text.reserve(static_cast<size_t>(bytes));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The file can have grown between the size query and the read, so the cap is checked again
        // on what was read.
        if (text.size() > static_cast<size_t>(kMaxModelFileBytes))
            continue;
        if (parseModelText(text, tables[static_cast<size_t>(count)]) != ModelFileResult::loaded)
            continue;
        names.push_back(path.stem().string());
        paths.push_back(path.string());
        ++count;
    }

    if (count == 0)
        loadBuiltIns();
}

const ModelTable& ModelStore::tableFor(int modelIndex) const noexcept
{
    if (modelIndex < 0 || modelIndex >= count)
        modelIndex = 0;
    return tables[static_cast<size_t>(modelIndex)];
}
} // namespace trellin
