/*
 * Checks how tap times are read from text and how a folder of such files becomes the list of
 * models. The text tests call the parser on strings and look at both the outcome and the table.
 * The folder tests write files into a directory of their own, load a store from it and compare its
 * parallel lists of names, paths and tables with its count. When no file is usable, the store
 * holds the two built-in tables instead.
 */
#include "plugins/trellin/engine/TapModels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using trellin::ModelFileResult;
using trellin::ModelStore;
using trellin::ModelTable;

// Exactly the eight values one line needs; the last one, 80, lets a test recognise the end of the
// row.
const std::string kRow = "10,20,30,40,50,60,70,80";

// Every row gets the ending, the last one too, so a longer ending such as two newlines also leaves
// blank lines in the text.
std::string lines(int count, const std::string& row = kRow, const std::string& end = "\n")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += row + end;
    return text;
}

// A model folder in the temporary directory, emptied per test.
class ModelFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name is part of the path, so two tests never share a folder. It is emptied
        // before use because a run that was cut short may have left files behind.
        folder = fs::temp_directory_path()
                 / ("trellin-models-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps CR and LF as given. The stream is a temporary and closes at the end of
        // the statement, so the file is complete before a load reads it.
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    ModelStore load()
    {
        ModelStore store;
        store.load(folder.string());
        return store;
    }

    fs::path folder;
};
} // namespace

TEST(TapModelText, EachFileKindGivesItsOutcome)
{
    struct Case
    {
        const char* what;
        std::string text;
        ModelFileResult result;
    };
    // An empty line is skipped, but a line of spaces counts as a line with too few values. The
    // zero byte is added as a one-character string, because inside a literal it would end the
    // text. Fewer than four lines are accepted, even none at all.
    const std::vector<Case> cases {
        { "four lines of eight", lines(4), ModelFileResult::loaded },
        { "three lines", lines(3), ModelFileResult::loaded },
        { "five lines", lines(5), ModelFileResult::tooManyLines },
        { "a line of seven", lines(1) + "1,2,3,4,5,6,7\n", ModelFileResult::tooFewValuesOnALine },
        { "a line of blanks", lines(1) + "   \n", ModelFileResult::tooFewValuesOnALine },
        { "blank lines between", "\n\n" + lines(2, kRow, "\n\n") + "\r\n", ModelFileResult::loaded },
        { "CR, CR LF and zero byte endings", kRow + "\r" + kRow + "\r\n" + kRow + std::string(1, '\0') + kRow,
          ModelFileResult::loaded },
        { "nan", "nan,1,2,3,4,5,6,7\n", ModelFileResult::notANumber },
        { "inf", "1,2,3,-inf,4,5,6,7\n", ModelFileResult::notANumber },
        { "beyond a double", "1e999,2,3,4,5,6,7,8\n", ModelFileResult::notANumber },
        { "endless line", std::string(5000, '1') + "," + kRow, ModelFileResult::tooLarge },
        { "empty file", "", ModelFileResult::loaded },
    };
    for (const auto& c : cases)
    {
        ModelTable table;
        // -1 serves as a marker: negative times are read as 0, so the parser cannot have written
        // it.
        table.fill(-1.0f);
        EXPECT_EQ(trellin::parseModelText(c.text, table), c.result) << c.what;
        if (c.result != ModelFileResult::loaded)
        {
            EXPECT_EQ(table[0], -1.0f) << c.what << ": a refused file leaves the table alone";
        }
    }
}

TEST(TapModelText, ValuesAreReadLenientlyAndHeldInsideTheBuffers)
{
    ModelTable table;
    // Spaces and a plus sign are accepted, words and empty fields become 0, "4x" is read up to the
    // letter, -30 is raised to 0 and 20000 lowered to the longest tap time. The ninth and tenth
    // values are dropped.
    ASSERT_EQ(trellin::parseModelText(" 1.5, +2,abc,,7e1, 4x,-30,20000,99,100\n", table), ModelFileResult::loaded);
    const float expected[] { 1.5f, 2.0f, 0.0f, 0.0f, 70.0f, 4.0f, 0.0f, trellin::kLongestTapMs };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(table[static_cast<size_t>(k)], expected[k]) << "entry " << k;
    for (int k = 8; k < trellin::kTapsPerModel; ++k)
        EXPECT_EQ(table[static_cast<size_t>(k)], 0.0f) << "entry " << k;

    // A number too small for a double is 0, not a refusal.
    ASSERT_EQ(trellin::parseModelText("1e-999,1,1,1,1,1,1,1", table), ModelFileResult::loaded);
    // The first parse left 1.5 here, so this 0 was written by the second one, whose text also
    // lacks a final newline.
    EXPECT_EQ(table[0], 0.0f);
}

TEST_F(ModelFolder, NoFolderOrNoModelGivesTheBuiltInPair)
{
    for (bool withFolder : { true, false })
    {
        ModelStore store;
        store.load(withFolder ? folder.string() : (folder / "missing").string());
        ASSERT_EQ(store.count, 2);
        EXPECT_EQ(store.names, (std::vector<std::string> { "fast-paced", "steady" }));
        // 45.739 ms opens the fast-paced table and is entry 24 of the steady one, so a swapped
        // pair would show.
        EXPECT_FLOAT_EQ(store.tables[0][0], 45.739f);
        EXPECT_FLOAT_EQ(store.tables[0][31], 9578.37f);
        EXPECT_FLOAT_EQ(store.tables[1][0], 1324.61f);
        EXPECT_FLOAT_EQ(store.tables[1][24], 45.739f);
        // Models 2 to 5 fall back to the first table.
        EXPECT_EQ(&store.tableFor(4), &store.tables[0]);
        // Addresses are compared, not values: an index below zero or past the count must give the
        // first table itself.
        EXPECT_EQ(&store.tableFor(-1), &store.tables[0]);
    }
}

TEST_F(ModelFolder, FilesLoadInNameOrderAndOnlyGoodOnesCount)
{
    // Written before a-good.txt, so the order checked below has to come from the names and not
    // from the order of writing.
    write("c-short.txt", lines(3, "1,2,3,4,5,6,7,8"));
    write("a-good.txt", lines(4, "5,5,5,5,5,5,5,5"));
    write("b-seven.txt", "1,2,3,4,5,6,7\n");
    write("d-nan.txt", lines(2) + "nan,1,1,1,1,1,1,1\n");
    // 102400 blank lines in front of a valid table: the parser would skip them, so size alone is
    // the reason to refuse this file.
    write("e-huge.txt", std::string(100 * 1024, '\n') + lines(4));
    write("f-notes.md", lines(4));
    write(".hidden.txt", lines(4));
    fs::create_directories(folder / "g-folder.txt");

    const auto store = load();
    ASSERT_EQ(store.count, 2);
    EXPECT_EQ(store.names, (std::vector<std::string> { "a-good", "c-short" }));
    EXPECT_EQ(store.paths[1], (folder / "c-short.txt").string());
    EXPECT_EQ(store.tables[0][31], 5.0f);
    // Three lines fill entries 0 to 23; from 24 on the missing fourth line reads as 0.
    EXPECT_EQ(store.tables[1][23], 8.0f);
    EXPECT_EQ(store.tables[1][24], 0.0f);
    // With two loaded, Model 4 plays table 0.
    EXPECT_EQ(&store.tableFor(4), &store.tables[0]);
}

TEST_F(ModelFolder, ARefusedFileLeavesNothingForTheNextOne)
{
    // Three good lines, then a bad one: nothing of it may reach the short file after it.
    write("a-bad.txt", lines(3, "900,900,900,900,900,900,900,900") + "1,2\n");
    write("b-one-line.txt", lines(1));
    const auto store = load();
    ASSERT_EQ(store.count, 1);
    EXPECT_EQ(store.names[0], "b-one-line");
    EXPECT_EQ(store.tables[0][7], 80.0f);
    // Entries 8 to 23 would show 900 if the refused file's three good lines had stayed in a table
    // used again for this one.
    for (int k = 8; k < trellin::kTapsPerModel; ++k)
        EXPECT_EQ(store.tables[0][static_cast<size_t>(k)], 0.0f) << "entry " << k;
}

TEST_F(ModelFolder, SeventeenFilesLoadTheFirstSixteenByName)
{
    for (int i = 0; i < 17; ++i)
    {
        char name[16];
        // Written from m16 down to m00, with two digits so that m02 sorts before m10. Each file's
        // first value is its own number, which ties a table to its name, and m16 is the one left
        // out.
        std::snprintf(name, sizeof name, "m%02d.txt", 16 - i);
        write(name, lines(4, std::to_string(16 - i) + ",1,1,1,1,1,1,1"));
    }
    const auto store = load();
    ASSERT_EQ(store.count, 16);
    EXPECT_EQ(store.names.front(), "m00");
    EXPECT_EQ(store.names.back(), "m15");
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(store.tables[static_cast<size_t>(k)][0], static_cast<float>(k));
}

TEST_F(ModelFolder, ReloadingStartsFromScratch)
{
    write("a.txt", lines(4));
    auto store = load();
    ASSERT_EQ(store.count, 1);
    fs::remove(folder / "a.txt");
    // The same store loads again: the old entry must go, and the empty folder brings back the
    // built-in pair, hence 2 and not 3.
    store.load(folder.string());
    EXPECT_EQ(store.count, 2);
    EXPECT_EQ(store.names[0], "fast-paced");
}
