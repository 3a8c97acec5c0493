// The settings that last between runs: where the file lives, what it holds,
// how the shell starts with it, how it is kept up to date, and that no file
// (broken, unreadable, hostile) can do more than be ignored with a message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/SettingsFile.h"
#include "scenes/TestEntries.h"
#include "tests/CommonSupport.h"
#include "tests/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder, and the environment variables the tests change, set
// back afterwards.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the finished name over the XXXXXX in this buffer, so it has to be a
        // writable array and not a string literal.
        char name[] = "/tmp/settings_XXXXXX";
        dir = mkdtemp(name);
        // Only the scratch folder exists at this point; physics-demos inside it does not. Tests
        // that save settings therefore also check that the writer makes the folder, while tests
        // that need a file beforehand go through WriteFile.
        path = (dir / "physics-demos" / "settings.json").string();
        saveEnv("HOME", &m_home);
        saveEnv("XDG_CONFIG_HOME", &m_config);
    }
    void TearDown() override {
        // The shell goes while the host and the table entries it was built from still exist.
        // Declaring it after them gives the same order when the fixture itself is destroyed.
        shell.reset();
        restoreEnv("HOME", m_home);
        restoreEnv("XDG_CONFIG_HOME", m_config);
        fs::remove_all(dir);
    }

    void WriteFile(const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        // Binary mode keeps the bytes as given, which the comparison with the .bad copy relies on.
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string ReadFile() { return readFile(path); }

    fs::path dir;
    std::string path;
    SpyTable table;
    HeadlessHost host;
    std::unique_ptr<Shell> shell;

private:
    // The flag tells an unset variable from one set to the empty string; both have an empty value
    // here, but they must be restored differently.
    struct SavedEnv {
        bool set = false;
        std::string value;
    };
    static void saveEnv(const char* name, SavedEnv* saved) {
        const char* v = std::getenv(name);
        saved->set = v != nullptr;
        // Copied into a string because a later setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        saved->value = v ? v : "";
    }
    static void restoreEnv(const char* name, const SavedEnv& saved) {
        if (saved.set) {
            setenv(name, saved.value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    SavedEnv m_home, m_config;
};

// Settings with every lasting value away from its default.
LastingSettings changedSettings() {
    LastingSettings s;
    // Row 7 is the one called "Sticky projectiles"; the write test looks for that name in the
    // file, and the shell test expects index 7.
    s.scene = g_testEntries[7].name;
    // 37.5 has an exact binary form, so expectSame can compare the rate with plain equality after
    // a trip through text.
    s.hertz = 37.5f;
    // 500 and the 0 below are the ends of the accepted ranges, 1 to 500 and 0 to 100, so reading
    // them back also shows that the limits themselves are allowed.
    s.settings.velIters = 500;
    s.settings.posIters = 0;
    s.settings.sleep = 0;
    s.settings.warmStarting = 0;
    s.settings.timeOfImpact = 0;
    s.settings.subStepping = 1;
    s.settings.drawShapes = 0;
    s.settings.drawJoints = 0;
    s.settings.drawAABBs = 1;
    s.settings.drawContactPoints = 1;
    s.settings.drawContactNormals = 1;
    s.settings.drawContactImpulses = 1;
    s.settings.drawFrictionImpulses = 1;
    s.settings.drawCentersOfMass = 1;
    s.settings.drawStatistics = 1;
    s.settings.drawProfile = 1;
    s.width = 800;
    s.height = 500;
    return s;
}

// Compares only what lasts. Pause, single step and the view centre are left out on purpose, so a
// record that differs just in those counts as the same. A new lasting switch has to be added to
// the list below, or no test using this function will notice it getting lost.
void expectSame(const LastingSettings& a, const LastingSettings& b) {
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.hertz, b.hertz);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    const Settings &x = a.settings, &y = b.settings;
    EXPECT_EQ(x.velIters, y.velIters);
    EXPECT_EQ(x.posIters, y.posIters);
    int32 Settings::*switches[] = {
        &Settings::sleep,
        &Settings::warmStarting,
        &Settings::timeOfImpact,
        &Settings::subStepping,
        &Settings::drawShapes,
        &Settings::drawJoints,
        &Settings::drawAABBs,
        &Settings::drawContactPoints,
        &Settings::drawContactNormals,
        &Settings::drawContactImpulses,
        &Settings::drawFrictionImpulses,
        &Settings::drawCentersOfMass,
        &Settings::drawStatistics,
        &Settings::drawProfile,
    };
    for (int32 Settings::*f : switches) {
        EXPECT_EQ(x.*f, y.*f);
    }
}

}  // namespace

TEST_F(SettingsTest, FileLivesInTheConfigurationFolderNamedAfterTheProgram) {
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(settingsFilePath(), "/somewhere/config/physics-demos/settings.json");
    // An unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    const char* notUsable[] = {nullptr, "", "relative/config"};
    // The null entry stands for the unset variable, which setenv cannot express.
    for (const char* v : notUsable) {
        if (v) {
            setenv("XDG_CONFIG_HOME", v, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(settingsFilePath(), "/home/someone/.config/physics-demos/settings.json")
            << (v ? v : "unset");
    }
    // With both variables gone there is no folder to fall back on, and the answer is an empty
    // path. The reader takes that path as a silent first run, as the missing file test shows.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(settingsFilePath(), "") << "nowhere to keep settings";
}

TEST_F(SettingsTest, WrittenSettingsReadBackTheSame) {
    const LastingSettings written = changedSettings();
    ASSERT_TRUE(writeSettingsFile(path, written));
    // Compares where the key with its value starts with where the key alone starts, so the first
    // "scene" key must be followed by the name of row 7, in the writer's own spacing.
    EXPECT_EQ(ReadFile().find("\"scene\" : \"Sticky projectiles\""), ReadFile().find("\"scene\""));
    LastingSettings read;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(readSettingsFile(path, table.Entries(), &read));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expectSame(read, written);

    // Keys a file lacks keep their defaults.
    WriteFile("{ \"velIters\" : 20 }");
    // Starts from the defaults, so after reading a file with one key only velIters may differ from
    // a fresh record.
    LastingSettings partial;
    EXPECT_TRUE(readSettingsFile(path, table.Entries(), &partial));
    LastingSettings expected;
    expected.settings.velIters = 20;
    expectSame(partial, expected);
}

TEST_F(SettingsTest, MissingFileIsTheFirstRunNoMessage) {
    LastingSettings s;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readSettingsFile(path, table.Entries(), &s));
    EXPECT_FALSE(readSettingsFile("", table.Entries(), &s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The reason in why is only the middle of the expected message; the loop adds the path before it
// and the fate of the file after it.
struct BrokenCase {
    const char* name;
    std::string text;
    const char* why;
};

TEST_F(SettingsTest, BrokenOrHostileFilesAreIgnoredWithOneMessage) {
    // Some values are chosen to catch a particular slip. 4294968448 is 2^32 + 1152, so cutting it
    // to 32 bits before the range check would give an acceptable width of 1152. DeepInObject never
    // closes its 50 braces, yet must be reported as too deep and not as bad JSON, so depth has to
    // be judged before the whole text is parsed.
    const BrokenCase cases[] = {
        {"Empty", "", "it is not a JSON document"},
        {"NotJson", "scene = Explosions", "it is not a JSON document"},
        {"Truncated", "{ \"velIters\" : 20, ", "it is not a JSON document"},
        {"TrailingText", "{ \"velIters\" : 20 } {}", "it is not a JSON document"},
        {"DuplicateKey", "{ \"velIters\" : 20, \"velIters\" : 30 }", "it is not a JSON document"},
        {"Array", "[ 1, 2 ]", "it is not a JSON object"},
        {"Deep", std::string(30000, '[') + std::string(30000, ']'), "it nests too deep"},
        {"DeepInObject", "{ \"scene\" : " + std::string(50, '{'), "it nests too deep"},
        {"TooLarge", "{ \"scene\" : \"" + std::string(70000, 'x') + "\" }", "it is too large"},
        {"SceneNotText", "{ \"scene\" : 3 }", "\"scene\" is not a text"},
        {"UnknownScene", "{ \"scene\" : \"Rocket\" }", "\"scene\" names no scene"},
        {"IterationsTooMany", "{ \"velIters\" : 501 }", "\"velIters\" is not a whole number from 1 to 500"},
        {"IterationsHuge", "{ \"posIters\" : 1e300 }", "\"posIters\" is not a whole number from 0 to 100"},
        {"IterationsFraction", "{ \"posIters\" : 2.5 }", "\"posIters\" is not a whole number from 0 to 100"},
        {"IterationsText", "{ \"velIters\" : \"8\" }", "\"velIters\" is not a whole number from 1 to 500"},
        {"RateTooLow", "{ \"hertz\" : 1 }", "\"hertz\" is not a number from 5 to 200"},
        {"RateInfinite", "{ \"hertz\" : 1e999 }", "it is not a JSON document"},
        {"RateNegative", "{ \"hertz\" : -60 }", "\"hertz\" is not a number from 5 to 200"},
        {"RateNull", "{ \"hertz\" : null }", "\"hertz\" is not a number from 5 to 200"},
        {"SwitchNumber", "{ \"sleep\" : 1 }", "\"sleep\" is not true or false"},
        {"WindowTiny", "{ \"windowWidth\" : 0 }", "\"windowWidth\" is not a whole number from 100 to 16384"},
        {"WindowNegative", "{ \"windowHeight\" : -720 }",
         "\"windowHeight\" is not a whole number from 100 to 16384"},
        {"WindowHuge", "{ \"windowWidth\" : 4294968448 }",
         "\"windowWidth\" is not a whole number from 100 to 16384"},
    };
    for (const BrokenCase& c : cases) {
        // Needed on each turn, because the refused file of the turn before has been moved away
        // from path.
        WriteFile(c.text);
        // Filled with values other than the defaults, so the comparison below shows that a refused
        // file leaves the caller's record untouched rather than resetting it or changing part of
        // it.
        LastingSettings s = changedSettings();
        testing::internal::CaptureStdout();
        std::string refused;
        EXPECT_FALSE(readSettingsFile(path, table.Entries(), &s, &refused)) << c.name;
        const std::string output = testing::internal::GetCapturedStdout();
        // The refused file is kept beside it, where the next write does not
        // reach it.
        EXPECT_EQ(output, "Ignored the settings file " + path + ": " + c.why +
                              "; using the defaults; kept it as " + path + ".bad\n")
            << c.name;
        // The same line for the window to show.
        EXPECT_EQ(refused + "\n", output) << c.name;
        expectSame(s, changedSettings());
        EXPECT_FALSE(fs::exists(path)) << c.name;
        // The same .bad name serves every case, so a newly refused file has to replace the one
        // kept before it, byte for byte.
        EXPECT_EQ(readFile(path + ".bad"), c.text) << c.name;
    }
}

TEST_F(SettingsTest, SomethingOtherThanAFileIsIgnoredWithOneMessage) {
    fs::create_directories(path);  // a folder where the file should be
    LastingSettings s;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readSettingsFile(path, table.Entries(), &s));
    // Unlike the broken files above, this message has no "kept it as" part: what is not a plain
    // file stays where it is, and the test removes it itself.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Ignored the settings file " + path + ": it is not a plain file; using the defaults\n");
    fs::remove(path);

    // A pipe: reading it would wait for ever.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(readSettingsFile(path, table.Entries(), &s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Ignored the settings file " + path + ": it is not a plain file; using the defaults\n");
    fs::remove(path);

    // A file that cannot be read (root reads every file, so only for others).
    if (geteuid() != 0) {
        WriteFile("{}");
        // Taking all rights from the file does not hinder TearDown, since deleting it needs rights
        // on the folder, not on the file.
        chmod(path.c_str(), 0);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(readSettingsFile(path, table.Entries(), &s));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Ignored the settings file " + path + ": it cannot be read; using the defaults\n");
    }
}

TEST_F(SettingsTest, ShellStartsWithTheLastingSettingsAndTheirScene) {
    LastingSettings lasting = changedSettings();
    // What is not lasting in the record is not taken.
    lasting.settings.pause = 1;
    lasting.settings.singleStep = 1;
    lasting.settings.viewCenter = b2Vec2(1000.0f, 1000.0f);
    // The host has a panel here, and the view must still come out at the saved 800 by 500.
    host.panelWidth = kPanelWidth;
    shell.reset(new Shell(host, table.Entries(), nullptr, &lasting));
    const Shell& s = *shell;
    EXPECT_EQ(s.table().index, 7);
    EXPECT_EQ(s.table().selection, 7);
    EXPECT_EQ(s.entry(), table.Entries() + 7);
    EXPECT_EQ(spyLog().created, 1) << "the first scene is the chosen one, no other before it";
    EXPECT_EQ(s.view().width, 800);
    EXPECT_EQ(s.view().height, 500);
    EXPECT_EQ(s.hertz(), 37.5f);
    // Holds although lasting has pause and singleStep set, because expectSame does not look at
    // them; the checks below cover them.
    expectSame(s.Lasting(), lasting);
    // Pause and the view are not lasting.
    EXPECT_EQ(s.settings().pause, 0);
    EXPECT_EQ(s.settings().singleStep, 0);
    EXPECT_NE(s.settings().viewCenter.x, 1000.0f);
}

TEST_F(SettingsTest, KeeperWritesChangesOnceTheyHoldForAMoment) {
    shell.reset(new Shell(host, table.Entries(), &g_sceneFiles));
    SettingsKeeper keeper;
    // The shell's present state is the starting point for comparison, so the Keep calls that
    // follow find no difference and write nothing.
    keeper.Start(path, *shell, shell->Lasting());
    for (int i = 0; i < 2 * SettingsKeeper::kQuietFrames; ++i) {
        keeper.Keep();
    }
    EXPECT_FALSE(fs::exists(path)) << "nothing changed, nothing written";

    // A window being dragged: a new size every frame, one write at the end.
    for (int i = 0; i < 100; ++i) {
        // Each new width, from 900 up to 999, starts the quiet count afresh, so the 100 Keep calls
        // in this loop never reach a write.
        shell->Resize(900 + i, 600);
        keeper.Keep();
    }
    EXPECT_FALSE(fs::exists(path));
    // The size now stays at 999 by 600, and this many calls without a change are enough to bring
    // the write.
    for (int i = 0; i < SettingsKeeper::kQuietFrames; ++i) {
        keeper.Keep();
    }
    LastingSettings read;
    ASSERT_TRUE(readSettingsFile(path, table.Entries(), &read));
    EXPECT_EQ(read.width, 999);
    EXPECT_EQ(read.scene, g_testEntries[0].name);

    // A window collapsed to nothing keeps the last size worth keeping.
    shell->Resize(0, 0);
    // Another setting changes along with the collapse, so that Flush has something to write and
    // the file can show the new switch beside the old size.
    shell->settings().drawAABBs = 1;
    keeper.Flush();
    ASSERT_TRUE(readSettingsFile(path, table.Entries(), &read));
    EXPECT_EQ(read.width, 999);
    EXPECT_EQ(read.height, 600);
    EXPECT_EQ(read.settings.drawAABBs, 1);
    for (int i = 0; i < 3 * SettingsKeeper::kQuietFrames; ++i) {
        keeper.Keep();
    }
    // Back to the size the file already holds, so the steps below differ from it only in what they
    // change themselves.
    shell->Resize(999, 600);

    // A scene file open in the shell is no row: the last row chosen lasts.
    testing::internal::CaptureStderr();
    // The file does not exist, but the attempt still leaves the shell without a table entry, which
    // is the state wanted here. The complaint on stderr is captured to keep the test output quiet.
    shell->OpenFile((dir / "missing.json").c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(shell->entry(), nullptr);
    shell->settings().drawJoints = 0;
    keeper.Flush();
    ASSERT_TRUE(readSettingsFile(path, table.Entries(), &read));
    EXPECT_EQ(read.settings.drawJoints, 0);
    EXPECT_EQ(read.scene, g_testEntries[0].name);

    // Flush writes what changed at once: the program is about to end.
    shell->table().selection = 3;
    // The loop has to run once between choosing row 3 and flushing, so that the shell has taken up
    // the new scene by the time its settings are written.
    shell->SimulationLoop();
    shell->settings().velIters = 42;
    keeper.Flush();
    ASSERT_TRUE(readSettingsFile(path, table.Entries(), &read));
    EXPECT_EQ(read.scene, g_testEntries[3].name);
    EXPECT_EQ(read.settings.velIters, 42);
}

TEST_F(SettingsTest, FailedWriteLeavesAMessageOnceAndTheProgramRuns) {
    // A plain file where the program's folder should be.
    std::ofstream((dir / "physics-demos").string()) << "in the way";
    shell.reset(new Shell(host, table.Entries()));
    SettingsKeeper keeper;
    keeper.Start(path, *shell, shell->Lasting());
    shell->settings().velIters = 42;
    testing::internal::CaptureStdout();
    keeper.Flush();
    // The change is still unsaved, so these frames and the second Flush give the keeper further
    // occasions to complain. The exact comparison below allows one line for all of them.
    for (int i = 0; i < 3 * SettingsKeeper::kQuietFrames; ++i) {
        keeper.Keep();
    }
    keeper.Flush();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Could not make the folder " + (dir / "physics-demos").string() +
                          " for the settings: Not a directory\n");
}

TEST_F(SettingsTest, TestsNeverSeeTheUsersSettings) {
    // The test harness gives every test a HOME of its own.
    const char* home = std::getenv("HOME");
    // Has to stop the test on null, since the next line builds a string from the pointer. SetUp
    // only reads HOME, so the value seen here is the one the harness gave.
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("/tests/"), std::string::npos) << home;
}
