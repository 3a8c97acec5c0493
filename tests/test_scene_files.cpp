// Scene files in the program, headless through the shell and the real
// panel: opening a file as the running world (good, broken, missing and
// hostile files), reading it again, going back to the scenes, and saving
// the running world of every scene to a file that reads back whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "scenefile/Sarnex.h"
#include "scenes/kovrel_SceneFile.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Counts of what a world holds, by kind, and its names.
struct Census {
    std::map<int, int> bodies;    // by body type
    std::map<int, int> fixtures;  // by shape type
    std::map<int, int> joints;    // by joint type
    std::multiset<std::string> names;

    bool operator==(const Census& o) const {
        return bodies == o.bodies && fixtures == o.fixtures && joints == o.joints && names == o.names;
    }
};

std::ostream& operator<<(std::ostream& out, const Census& c) {
    auto list = [&](const char* what, const std::map<int, int>& m) {
        out << what << " {";
        for (const auto& kv : m) {
            out << " " << kv.first << ":" << kv.second;
        }
        out << " } ";
    };
    list("bodies", c.bodies);
    list("fixtures", c.fixtures);
    list("joints", c.joints);
    out << c.names.size() << " names";
    return out;
}

Census censusOf(b2World* world, Sarnex* names = nullptr) {
    Census c;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        ++c.bodies[b->GetType()];
        if (names && !names->getBodyName(b).empty()) {
            c.names.insert("body " + names->getBodyName(b));
        }
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            ++c.fixtures[f->GetType()];
            if (names && !names->getFixtureName(f).empty()) {
                c.names.insert("fixture " + names->getFixtureName(f));
            }
        }
    }
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        ++c.joints[j->GetType()];
        if (names && !names->getJointName(j).empty()) {
            c.names.insert("joint " + names->getJointName(j));
        }
    }
    return c;
}

// The shell with the program's scenes and scene file hooks, its panel, in
// a scratch folder of its own (with the race track) as working directory.
class SceneFilesTest : public ::testing::Test {
protected:
    SceneFilesTest() {
        std::string pattern = (fs::temp_directory_path() / "scene-files-XXXXXX").string();
        if (::mkdtemp(&pattern[0])) {
            dir = pattern;
        }
        home = fs::current_path();
        fs::copy_file(sourcePath("data/racetrack.json"), dir / "racetrack.json");
        fs::copy_file(sourcePath("tests/data/scenetool/valid.json"), dir / "level.json");
        fs::current_path(dir);

        DebugDraw::SetDefaultOutput(&recorder);
        Start(g_testEntries);
    }
    ~SceneFilesTest() override {
        withPanel.reset();
        DebugDraw::SetDefaultOutput(nullptr);
        fs::current_path(home);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // A shell of this table with the program's scene file hooks.
    void Start(const TestRegistryEntry* entries) {
        withPanel.reset();
        withPanel.reset(new ShellWithPanel(entries, &g_sceneFiles));
        Frame();
    }

    Shell& S() { return *withPanel->shell; }
    Panel& P() { return *withPanel->panel; }
    PanelHost& Host() { return withPanel->host; }
    b2World* World() { return S().scene()->m_world; }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            recorder.Clear();
            S().SimulationLoop();
        }
    }
    void Click(const char* label) {
        Frame();
        const PanelItem* item = P().FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        const int x = static_cast<int>((item->x0 + item->x1) / 2),
                  y = static_cast<int>((item->y0 + item->y1) / 2);
        P().PassiveMotion(x, y);
        Frame();
        P().Mouse(MouseButton::Left, true, x, y);
        Frame();
        P().Mouse(MouseButton::Left, false, x, y);
        Frame();
    }
    void Key(unsigned char key, int modifiers = 0) {
        P().Keyboard(key, modifiers);
        P().KeyboardUp(key, modifiers);
        Frame();
    }
    // Clicks into the path field, selects what it holds and types over it.
    void TypePath(const std::string& text) {
        Click("Path");
        ASSERT_TRUE(P().Typing());
        Key('a', kCtrlKey);
        Key(8);  // Backspace
        for (char c : text) {
            Key(static_cast<unsigned char>(c));
        }
    }
    // Opens the file through the panel: its path in the field, then Open.
    void OpenThroughThePanel(const std::string& path) {
        TypePath(path);
        Click("Open");
        Frame();
    }
    // The text lines of the last frame from the top down: the name line,
    // the scene's lines, the framework's, the shell's.
    std::vector<std::string> Shown() const {
        std::vector<DrawRecorder::Text> texts;
        for (const DrawRecorder::Text& t : recorder.texts) {
            if (!t.inWorld) {
                texts.push_back(t);
            }
        }
        std::stable_sort(texts.begin(), texts.end(),
                         [](const DrawRecorder::Text& a, const DrawRecorder::Text& b) { return a.y < b.y; });
        std::vector<std::string> lines;
        for (const DrawRecorder::Text& t : texts) {
            lines.push_back(t.text);
        }
        return lines;
    }
    std::vector<std::string> Lines() {
        Frame();
        return Shown();
    }
    kovrel_SceneFile* FileScene() { return dynamic_cast<kovrel_SceneFile*>(S().scene()); }

    fs::path dir, home;
    DrawRecorder recorder;
    std::unique_ptr<ShellWithPanel> withPanel;
};

TEST_F(SceneFilesTest, OpenedFileRunsWithItsNameAndTheViewOnItsShapes) {
    OpenThroughThePanel("level.json");
    ASSERT_NE(FileScene(), nullptr);
    EXPECT_TRUE(FileScene()->Read());
    EXPECT_EQ(S().entry(), nullptr);
    EXPECT_EQ(Shown().front(), "level.json") << "the name line";
    EXPECT_EQ(World()->GetBodyCount(), 4) << "the file's three and the grab's anchor";
    EXPECT_EQ(World()->GetGravity(), b2Vec2(0.0f, -10.0f));

    // The level reaches from (-20, 0) to (20, 10.5): all of it in view, and
    // it fills the view's width but for a margin.
    EXPECT_LT(Host().lower.x, -20.0f);
    EXPECT_GT(Host().upper.x, 20.0f);
    EXPECT_LT(Host().lower.y, 0.0f);
    EXPECT_GT(Host().upper.y, 10.5f);
    EXPECT_NEAR(Host().upper.x - Host().lower.x, 40.0f * 1.1f, 0.05f);
    EXPECT_NEAR((Host().lower.y + Host().upper.y) / 2, 5.25f, 0.01f);

    // The world runs: the box falls.
    b2Body* box = nullptr;
    for (b2Body* b = World()->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_dynamicBody && b->GetFixtureList()->GetType() == b2Shape::e_polygon) {
            box = b;
        }
    }
    ASSERT_NE(box, nullptr);
    const float y = box->GetPosition().y;
    Frame(10);
    EXPECT_LT(box->GetPosition().y, y);
}

TEST_F(SceneFilesTest, EveryToolOfTheShellWorksOnTheOpenedWorld) {
    S().OpenFile("level.json");
    Frame();
    // Grab the ball with the left button and drag it up.
    b2Body* ball = nullptr;
    for (b2Body* b = World()->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetFixtureList() && b->GetFixtureList()->GetType() == b2Shape::e_circle) {
            ball = b;
        }
    }
    ASSERT_NE(ball, nullptr);
    const b2Vec2 at = ball->GetPosition();
    // The pixel over the ball, from the projection the view has.
    const int px =
        static_cast<int>((at.x - Host().lower.x) / (Host().upper.x - Host().lower.x) * S().view().tw);
    const int py =
        static_cast<int>((Host().upper.y - at.y) / (Host().upper.y - Host().lower.y) * S().view().th);
    P().Mouse(MouseButton::Left, true, px, py);
    ASSERT_NE(S().scene()->m_grabJoint, nullptr) << "grabbed at " << px << "," << py;
    P().MouseMotion(px, py - 100);
    Frame(30);
    EXPECT_GT(ball->GetPosition().y, at.y + 1.0f);
    P().Mouse(MouseButton::Left, false, px, py - 100);
    EXPECT_EQ(S().scene()->m_grabJoint, nullptr);

    Key(' ');
    EXPECT_NE(S().scene()->m_bomb, nullptr);

    Click("Statistics");
    Click("Profile");
    Click("Pause");
    const int steps = S().scene()->m_steps;
    Click("Single Step");
    Frame();
    const std::vector<std::string> lines = Shown();
    EXPECT_EQ(S().scene()->m_steps, steps + 1);
    EXPECT_TRUE(recorder.HasLine("****PAUSED****"));
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("bodies/contacts/joints = ", 0) == 0; }),
              lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("step [ave] (max) = ", 0) == 0; }),
              lines.end());

    // Zoom and pan as anywhere.
    const float zoom = S().view().zoom;
    Key('x');
    EXPECT_FLOAT_EQ(S().view().zoom, 0.9f * zoom);
    const b2Vec2 centre = S().settings().viewCenter;
    P().KeyboardSpecial(SpecialKey::Left);
    EXPECT_FLOAT_EQ(S().settings().viewCenter.x, centre.x - 0.5f);
}

TEST_F(SceneFilesTest, RestartKeyAndReloadReadTheFileAgainAndKeepTheView) {
    S().OpenFile("level.json");
    Key('x');
    const float zoom = S().view().zoom;
    EXPECT_EQ(World()->GetBodyCount(), 4);

    // The level loses its ball on disk: reading again shows it gone.
    std::string text = readFile("level.json");
    const size_t ball = text.find("      {\n         \"name\" : \"ball\"");
    ASSERT_NE(ball, std::string::npos);
    std::ofstream("level.json") << text.substr(0, ball - 2) << "\n   ],\n   \"joint\" : []\n}\n";
    Key('r');
    EXPECT_EQ(World()->GetBodyCount(), 3);
    EXPECT_EQ(World()->GetJointCount(), 0);
    EXPECT_EQ(S().view().zoom, zoom) << "the view stays";

    std::ofstream("level.json") << text;
    Click("Reload");
    ASSERT_NE(FileScene(), nullptr);
    EXPECT_EQ(World()->GetBodyCount(), 4);
    EXPECT_EQ(S().view().zoom, zoom);
    EXPECT_EQ(Shown().front(), "level.json");
}

// Home frames the opened world again, as it was framed when it opened (the
// world stands still here, paused).
TEST_F(SceneFilesTest, HomeGoesBackToTheViewOnTheOpenedWorld) {
    S().OpenFile("level.json");
    Key('p');
    const b2Vec2 lower = Host().lower, upper = Host().upper;
    Key('x');
    P().KeyboardSpecial(SpecialKey::Left);
    ASSERT_NE(Host().lower.x, lower.x);
    P().KeyboardSpecial(SpecialKey::Home);
    EXPECT_FLOAT_EQ(Host().lower.x, lower.x);
    EXPECT_FLOAT_EQ(Host().lower.y, lower.y);
    EXPECT_FLOAT_EQ(Host().upper.x, upper.x);
    EXPECT_FLOAT_EQ(Host().upper.y, upper.y);
}

TEST_F(SceneFilesTest, BracketKeysAndTheListGoBackToTheScenes) {
    S().OpenFile("level.json");
    Frame();
    Key(']');
    EXPECT_EQ(S().table().index, 0) << "the first scene";
    EXPECT_EQ(FileScene(), nullptr);
    EXPECT_EQ(S().view().zoom, 1.0f);

    S().OpenFile("level.json");
    Key('[');
    EXPECT_EQ(S().entry(), g_testEntries + 9) << "the last scene";

    S().OpenFile("level.json");
    Click("");
    ASSERT_NE(P().FindItem("Trajectories"), nullptr) << "the list is open";
    Click("Trajectories");
    EXPECT_EQ(S().entry(), g_testEntries + 8);
    EXPECT_EQ(Lines().front(), "Trajectories");
}

// Whatever the file, the program runs on with an empty world that says why.
// The screen lists at most five problems, without the file's name that the
// title shows; the terminal says each problem once.
TEST_F(SceneFilesTest, BrokenMissingAndHostileFilesLeaveAnEmptyWorldThatSaysWhy) {
    std::ofstream("broken.json") << "{ \"body\" : [ { \"type\" : 2 }\n";
    std::ofstream("array.json") << "[1, 2, 3]";
    // Twelve bodies with a polygon of nine vertices each, and one good body.
    std::string nine = "{\"polygon\":{\"vertices\":{\"x\":[0,1,2,3,4,5,6,7,8],\"y\":[0,1,0,1,0,1,0,1,0]}}}";
    std::string bodies = "{\"type\":2,\"awake\":true,\"massData-mass\":1}";
    for (int i = 0; i < 12; ++i) {
        bodies += ",{\"type\":0,\"fixture\":[" + nine + "]}";
    }
    std::ofstream("polygons.json") << "{\"body\":[" << bodies << "]}";
    fs::create_directory("folder.json");
    // A fixture without a shape: a problem the classic messages pass over.
    std::ofstream("shapeless.json") << "{\"body\":[{\"type\":0,\"fixture\":[{\"density\":1}]}]}";

    // The lines of scenetool check without the file's name; a * stands for
    // a column.
    const struct {
        const char* path;
        bool read;
        std::vector<std::string> lines;  // shown below the name line
    } cases[] = {
        {"missing.json", false, {"error: No such file or directory"}},
        {"folder.json", false, {"error: is a directory"}},
        {"/dev/zero", false, {"error: is a device"}},
        {"broken.json", false, {"2:1: error: Missing ',' or ']' in array declaration"}},
        {"array.json", true, {"1:1: error: the root is not an object"}},
        {"shapeless.json",
         true,
         {"1:*: error: body[0].fixture[0]: no shape key (\"circle\", \"edge\", \"loop\", \"chain\" or "
          "\"polygon\")"}},
        {"polygons.json",
         true,
         {"1:*: error: body[1].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8",
          "1:*: error: body[2].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8",
          "1:*: error: body[3].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8",
          "1:*: error: body[4].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8",
          "1:*: error: body[5].fixture[0]: \"polygon\": polygon has 9 vertices, needs 3 to 8",
          "... and 7 more (all in the terminal)"}},
    };
    auto matches = [](const std::string& line, const std::string& pattern) {
        const size_t star = pattern.find('*');
        if (star == std::string::npos) {
            return line == pattern;
        }
        const size_t digits = line.find_first_not_of("0123456789", star);
        return line.compare(0, star, pattern, 0, star) == 0 && digits != std::string::npos && digits > star &&
               line.substr(digits) == pattern.substr(star + 1);
    };
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        TypePath(c.path);
        Click("Open");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(FileScene(), nullptr) << c.path;
        EXPECT_EQ(FileScene()->Read(), c.read) << c.path;
        std::vector<std::string> lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), fs::path(c.path).filename().string());
        lines.erase(lines.begin());
        ASSERT_EQ(lines.size(), c.lines.size()) << c.path;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(matches(lines[i], c.lines[i])) << lines[i];
        }
        // Every problem of a world that was read once in the terminal, named
        // by its file there; the reasons of a failed read in the reader's
        // words alone.
        for (const std::string& problem : FileScene()->Problems()) {
            const std::string line =
                std::string(c.path) + (std::isdigit(problem[0]) ? ":" : ": ") + problem + "\n";
            EXPECT_EQ(count(out + err, line), c.read ? 1u : 0u) << c.path << ": " << out << err;
        }
        EXPECT_FALSE(out.empty()) << c.path;
        if (!c.read) {
            EXPECT_EQ(World()->GetBodyCount(), 1) << c.path << ": only the grab's anchor";
        }
    }
    // The good body, twelve without their polygon (one of them a static body
    // at the origin with no fixture, which stays the file's), and the grab's
    // anchor.
    EXPECT_EQ(World()->GetBodyCount(), 14);
    EXPECT_EQ(FileScene()->Problems().size(), 12u);
    EXPECT_FALSE(Host().exited);
}

// A problem longer than the view is wide goes on as many lines as it needs,
// broken at spaces, each line within the view; nothing of it is lost.
TEST_F(SceneFilesTest, LongProblemLinesAreWrappedToTheViewsWidth) {
    // A dynamic body without a mass: a warning of about 150 characters.
    std::ofstream("massless.json") << "{\"body\":[{\"type\":2}]}";
    stdoutOf([&] { S().OpenFile("massless.json"); });
    ASSERT_EQ(FileScene()->Problems().size(), 1u);
    const std::string problem = FileScene()->Problems()[0];
    ASSERT_GT(problem.size(), 120u);

    for (int columns : {0, 100, 60, 31, 12}) {
        SCOPED_TRACE(columns);
        recorder.textColumns = columns;
        std::vector<std::string> lines = Lines();
        ASSERT_GE(lines.size(), 2u);
        lines.erase(lines.begin());  // the file's name
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), size_t(columns > 0 ? columns : 127)) << lines[i];
            if (i > 0) {
                ASSERT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
                ASSERT_NE(lines[i][2], ' ') << lines[i];
                const bool brokenAtSpace = joined.size() < problem.size() && problem[joined.size()] == ' ';
                joined += (brokenAtSpace ? " " : "") + lines[i].substr(2);
            } else {
                joined = lines[i];
            }
        }
        EXPECT_EQ(joined, problem);
        if (columns == 0) {
            EXPECT_EQ(lines.size(), 2u) << "the drawing object's 127 characters a line";
        }
    }
}

TEST_F(SceneFilesTest, StartingWithAMissingFileShowsWhyAndTheScenesAreOneKeyAway) {
    S().OpenFile("nothing/here.json");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "here.json");
    EXPECT_EQ(lines[1], "error: No such file or directory");
    EXPECT_EQ(S().view().zoom, 1.0f) << "an empty world gets the start view";
    EXPECT_EQ(S().settings().viewCenter, b2Vec2(0.0f, 20.0f));
    Key(']');
    EXPECT_EQ(S().entry(), g_testEntries);
}

// Every scene's running world saves with Ctrl+S to the path in the field
// (world.json here at first) and reads back whole.
TEST_F(SceneFilesTest, EveryScenesWorldSavesAndReadsBackWhole) {
    EXPECT_STREQ(S().PathField(), "world.json");
    for (int row = 0; g_testEntries[row].factory; ++row) {
        S().table().selection = row;
        Frame(20);
        ASSERT_EQ(S().entry(), g_testEntries + row);
        Key(' ');  // a bomb in the world, too
        // The world without the grab's anchor, where nothing else uses it.
        Census before = censusOf(World());
        const bool anchor = S().scene()->GrabAnchor() != nullptr;
        before.bodies[b2_staticBody] -= anchor ? 1 : 0;
        const int bodies = World()->GetBodyCount() - (anchor ? 1 : 0), joints = World()->GetJointCount();
        fs::remove("world.json");
        P().Keyboard('s', kCtrlKey);
        std::ostringstream said;
        said << "Saved world.json: " << bodies << (bodies == 1 ? " body, " : " bodies, ") << joints
             << (joints == 1 ? " joint" : " joints");
        ASSERT_EQ(S().Status().size(), 1u) << g_testEntries[row].name;
        EXPECT_EQ(S().Status()[0], said.str()) << g_testEntries[row].name;
        EXPECT_EQ(Lines().back(), said.str()) << g_testEntries[row].name << ": the last line";

        // Without an error, and without a warning: what the writer writes
        // is what people mean.
        Sarnex reader(false);
        const sarnex::ReadResult back = reader.readFile("world.json");
        ASSERT_NE(back.world, nullptr) << g_testEntries[row].name;
        for (const sarnex::Problem& p : back.problems) {
            EXPECT_EQ(p.severity, sarnex::Severity::kNote)
                << g_testEntries[row].name << ": " << sarnex::formatProblem("world.json", p);
        }
        EXPECT_EQ(censusOf(back.world.get()), before) << g_testEntries[row].name;
    }
}

TEST_F(SceneFilesTest, SavedFileOpensAgainWithItsNamesAndNothingMore) {
    S().OpenFile("level.json");
    Frame();
    TypePath("copy.json");
    Click("Save");
    EXPECT_EQ(S().Status(), std::vector<std::string>{"Saved copy.json: 3 bodies, 1 joint"});

    Sarnex original(false), copy(false);
    std::unique_ptr<b2World> a(original.readFromFile("level.json")), b(copy.readFromFile("copy.json"));
    ASSERT_TRUE(a && b);
    const Census expected = censusOf(a.get(), &original);
    EXPECT_EQ(censusOf(b.get(), &copy), expected) << "no body added: the grab's anchor is left out";
    EXPECT_EQ(expected.names.size(), 5u);

    // Opened and saved again, it stays the same.
    Click("Open");
    EXPECT_EQ(World()->GetBodyCount(), 4) << "the file's three and the grab's anchor";
    Click("Save");
    EXPECT_EQ(S().Status(), std::vector<std::string>{"Saved copy.json: 3 bodies, 1 joint"});
    Sarnex again(false);
    std::unique_ptr<b2World> c(again.readFromFile("copy.json"));
    ASSERT_TRUE(c);
    EXPECT_EQ(censusOf(c.get(), &again), expected);
}

TEST_F(SceneFilesTest, FailedSaveSaysWhyAndLeavesTheOldFileWhole) {
    std::ofstream("world.json") << "old contents\n";
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // world.json is not the running world's file: the second Ctrl+S saves.
    P().Keyboard('s', kCtrlKey);
    P().Keyboard('s', kCtrlKey);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(S().Status().size(), 1u);
    const std::string status = S().Status()[0];
    EXPECT_EQ(status.rfind("Not saved: Could not write file world.json (write: File too large)", 0), 0u)
        << status;
    EXPECT_EQ(Lines().back(), status);
    EXPECT_EQ(readFile("world.json"), "old contents\n");

    const struct {
        const char* path;
        const char* status;
    } cases[] = {
        {"", "Not saved: the file name is empty"},
        {"no/such/folder.json",
         "Not saved: Could not open file no/such/folder.json for writing (No such file or directory)"},
        {".", "Not saved: Could not open file . for writing (Is a directory)"},
    };
    for (const auto& c : cases) {
        TypePath(c.path);
        Click("Save");
        EXPECT_EQ(S().Status(), std::vector<std::string>{c.status});
    }
    EXPECT_FALSE(Host().exited);
}

// While the path field is typed into, the keys are the field's: no shell
// key acts and nothing reaches the scene; Ctrl+S still saves.
TEST_F(SceneFilesTest, KeysTypedIntoThePathFieldStayThere) {
    SpyTable table;
    Start(table.Entries());
    TypePath("r[p] xz.json");
    EXPECT_STREQ(S().PathField(), "r[p] xz.json");
    EXPECT_EQ(spyLog().keys, "");
    EXPECT_EQ(spyLog().created, 1) << "no restart, no switch";
    EXPECT_EQ(S().settings().pause, 0);
    EXPECT_EQ(S().view().zoom, 1.0f);
    EXPECT_EQ(S().scene()->m_bomb, nullptr);
    P().Keyboard('s', kCtrlKey);
    EXPECT_EQ(S().Status(), std::vector<std::string>{"Saved r[p] xz.json: 0 bodies, 0 joints"});
    EXPECT_TRUE(fs::exists("r[p] xz.json"));
    // The save ended the typing, the path kept: Escape is the shell's again.
    Frame();
    EXPECT_FALSE(P().Typing());
    EXPECT_STREQ(S().PathField(), "r[p] xz.json");
    Key(27);
    EXPECT_TRUE(Host().exited);
}

}  // namespace

namespace {

// tests/window_scene_file.sh clicks the confirm button here, in a 1152 x 720
// window, while a save waits for it; the help overlay covers this point.
TEST_F(SceneFilesTest, WindowTestPointsHitTheConfirmButtonAndTheHelp) {
    std::ofstream("world.json") << "another world\n";
    P().Keyboard('s', kCtrlKey);
    Frame(2);
    const PanelItem* confirm = P().FindItem("Confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(1036 > confirm->x0 && 1036 < confirm->x1 && 655 > confirm->y0 && 655 < confirm->y1)
        << "Confirm is at " << confirm->x0 << "," << confirm->y0 << " .. " << confirm->x1 << ","
        << confirm->y1;
    const PanelItem* pause = P().FindItem("Pause");
    ASSERT_NE(pause, nullptr);
    EXPECT_GT(pause->y0, confirm->y1) << "the four buttons stay below it";

    Key(kHelpKey);
    Frame();
    const PanelItem* help = P().FindItem("Help overlay");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(460 > help->x0 && 460 < help->x1 && 300 > help->y0 && 300 < help->y1)
        << "the help is at " << help->x0 << "," << help->y0 << " .. " << help->x1 << "," << help->y1;
}

}  // namespace
