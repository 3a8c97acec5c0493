// The race track generator's command line, run as a separate process in a
// scratch folder: help and wrong usage write no track, and the track it
// writes is the one in data/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/CommonSupport.h"

namespace {

namespace fs = std::filesystem;

using Result = ProcessResult;

class MakeRacetrack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.dir().empty()); }

    // The arguments are split at spaces; `limits` sets the process limits.
    Result Run(const std::string& args, ProcessOptions limits = ProcessOptions()) {
        std::vector<std::string> words;
        std::istringstream in(args);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        limits.dir = dir.string();
        return runProcess(MAKE_RACETRACK_PATH, words, limits);
    }
    // The files the run left in the folder.
    int Files() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    Scratch scratch;
    const fs::path dir = scratch.dir();
};

TEST_F(MakeRacetrack, HelpPrintsTheUsageAndWritesNoTrack) {
    for (const char* help : {"--help", "-h", "out.json --help"}) {
        const Result r = Run(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("Usage: make_racetrack", 0), 0u) << help << ": " << r.out;
        EXPECT_EQ(r.err, "") << help;
        EXPECT_EQ(Files(), 0) << help << ": wrote a file";
    }
}

TEST_F(MakeRacetrack, WrongUsageSaysWhyAndWritesNoTrack) {
    const struct {
        const char* args;
        const char* why;
    } cases[] = {
        {"--bogus", "unknown option --bogus"},
        {"-o", "option -o needs a file name"},
        {"a.json b.json", "more than one output file"},
        {"-", "cannot go to standard output"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find("Try 'make_racetrack --help'."), std::string::npos) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(Files(), 0) << c.args << ": wrote a file";
    }
}

TEST_F(MakeRacetrack, WritesTheTrackOfTheDataFolderWhereverItIsNamed) {
    const std::string shipped = readFile(fs::path(DEMO_SOURCE_DIR) / "data" / "racetrack.json");
    ASSERT_FALSE(shipped.empty());
    const struct {
        const char* args;
        const char* file;
    } cases[] = {{"", "racetrack.json"}, {"track.json", "track.json"}, {"-o other.json", "other.json"}};
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, std::string(c.file) + ": 12 barrels, 4 water areas\n") << c.args;
        EXPECT_TRUE(readFile(dir / c.file) == shipped) << c.args << ": not the track in data/";
    }
    // Hex floats make another file, still with every barrel and puddle.
    const Result hex = Run("--hex -o hex.json");
    EXPECT_EQ(hex.status, 0);
    EXPECT_EQ(hex.out, "hex.json: 12 barrels, 4 water areas\n");
    EXPECT_NE(readFile(dir / "hex.json"), shipped);
}

// A write that fails (here on the file size limit) leaves the old file as it
// was, and says so with exit 1 instead of reading the old track back as the
// new one.
TEST_F(MakeRacetrack, AFailedWriteIsNotReportedAsDoneAndKeepsTheOldFile) {
    // The old file is a whole track, so reading it back would pass.
    ASSERT_EQ(Run("").status, 0);
    const std::string old = readFile(dir / "racetrack.json");
    ASSERT_GT(old.size(), 4096u);

    ProcessOptions smallFiles;
    smallFiles.fileSize = 2 * 1024;  // ulimit -f 2
    const Result r = Run("--hex", smallFiles);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("make_racetrack: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("12 barrels"), std::string::npos) << r.out;
    EXPECT_TRUE(readFile(dir / "racetrack.json") == old) << "the old file changed";
    EXPECT_EQ(Files(), 1) << "a temporary file was left";
}

}  // namespace
