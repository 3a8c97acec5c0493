// The race track generator's command line, run as a separate process in a
// scratch folder: help and wrong usage write no track, and the track it
// writes is the one in data/.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status = -1;
    std::string out, err;
};

class MakeRacetrack : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "make_racetrack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The arguments are plain words, quoted as they are.
    // A prefix runs in the same shell first (a ulimit).
    Result Run(const std::string& args, const std::string& prefix = "") {
        const std::string command =
            "cd '" + dir.string() + "' && " + prefix + "'" MAKE_RACETRACK_PATH "' " + args + " >.out 2>.err";
        Result r;
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readFile(dir / ".out");
        r.err = readFile(dir / ".err");
        fs::remove(dir / ".out");
        fs::remove(dir / ".err");
        return r;
    }
    // The files the run left in the folder.
    int Files() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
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

    const Result r = Run("--hex", "ulimit -f 2 && ");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("make_racetrack: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("12 barrels"), std::string::npos) << r.out;
    EXPECT_TRUE(readFile(dir / "racetrack.json") == old) << "the old file changed";
    EXPECT_EQ(Files(), 1) << "a temporary file was left";
}

}  // namespace
