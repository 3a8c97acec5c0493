// The document through the shell, with the program's scene file hooks: the
// window knows which file the running world came from, in which float style,
// and whether it changed; a save writes that file in that style and adds or
// loses nothing; one Ctrl+S never replaces a file that would lose something,
// a second one (or the panel's confirm button) does, and the old text is
// kept as FILE~; quitting with unsaved changes asks once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <cstring>

#include "scenefile/Sarnex.h"
#include "scenes/kovrel_SceneFile.h"
#include "tests/EveryKindWorld.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Every key of the document, with its place ("body[].fixture[].density"),
// as a set: what a save must neither add nor lose.
void collectKeys(const Json::Value& v, const std::string& at, std::multiset<std::string>* keys) {
    if (v.isObject()) {
        for (const std::string& k : v.getMemberNames()) {
            const std::string key = at.empty() ? k : at + "." + k;
            keys->insert(key);
            collectKeys(v[k], key, keys);
        }
    } else if (v.isArray()) {
        for (const Json::Value& e : v) {
            collectKeys(e, at + "[]", keys);
        }
    }
}

std::multiset<std::string> keysOf(const std::string& text) {
    Json::Value root;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    std::multiset<std::string> keys;
    collectKeys(root, "", &keys);
    return keys;
}

// The world of every kind, with its own world switches away from what the
// panel runs worlds with, as the writer writes it in one style or the other.
std::string everyKindDocument(bool decimal) {
    Sarnex s(decimal);
    std::unique_ptr<b2World> world(buildEveryKindWorld(s));
    world->SetAllowSleeping(false);
    world->SetWarmStarting(false);
    world->SetSubStepping(true);
    return s.writeToString(world.get());
}

// What the serializer itself makes of the file: read, then written again in
// the style given. A save of an unchanged world must write exactly this.
std::string readAndWrittenAgain(const fs::path& path, bool decimal) {
    Sarnex s(decimal);
    std::unique_ptr<b2World> world(s.readFromFile(path.c_str()));
    EXPECT_NE(world, nullptr) << path;
    return world ? s.writeToString(world.get()) : std::string();
}

// The shell with the program's scenes and hooks in a scratch folder.
class DocumentTest : public ::testing::Test {
protected:
    DocumentTest() : folder(ScratchFolder::kWithTrack) {
        DebugDraw::SetDefaultOutput(&recorder);
        writeFile("level.json", readFile(sourcePath("tests/data/scenetool/valid.json")));
        window.reset(new ShellWithPanel(g_testEntries, &g_sceneFiles));
        Frame();
    }
    ~DocumentTest() override {
        window.reset();
        DebugDraw::SetDefaultOutput(nullptr);
    }

    Shell& S() { return *window->shell; }
    PanelHost& Host() { return window->host; }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            recorder.Clear();
            S().SimulationLoop();
        }
    }
    void Open(const std::string& path) {
        S().OpenFile(path.c_str());
        Frame();
    }
    void CtrlS() { window->panel->Keyboard('s', kCtrlKey); }
    void Escape() { window->panel->Keyboard(kEscapeKey); }
    void SetPath(const std::string& path) {
        std::snprintf(S().PathField(), Shell::kPathFieldSize, "%s", path.c_str());
    }
    std::string Said() const {
        std::string all;
        for (const std::string& line : window->shell->Status()) {
            all += line + "\n";
        }
        return all;
    }
    // Clicks the panel's confirm button, as a person does.
    void ClickConfirm() {
        Frame();
        const PanelItem* item = window->panel->FindItem("Confirm");
        ASSERT_NE(item, nullptr) << "no confirm button";
        const int x = static_cast<int>((item->x0 + item->x1) / 2),
                  y = static_cast<int>((item->y0 + item->y1) / 2);
        window->panel->PassiveMotion(x, y);
        Frame();
        window->panel->Mouse(MouseButton::Left, true, x, y);
        Frame();
        window->panel->Mouse(MouseButton::Left, false, x, y);
        Frame();
    }

    ScratchFolder folder;
    DrawRecorder recorder;
    std::unique_ptr<ShellWithPanel> window;
};

// ---- which file, which style, whether it changed ---------------------------

TEST_F(DocumentTest, TheDocumentIsTheFileTheRunningWorldCameFrom) {
    // A scene of the table has no file; the field keeps its path.
    EXPECT_FALSE(S().document().HasFile());
    EXPECT_STREQ(S().PathField(), "world.json");
    EXPECT_EQ(Host().title.find(" - "), std::string::npos) << Host().title;

    // Opened (as from the command line or Open): the file, and the field
    // shows its path.
    Open("level.json");
    EXPECT_EQ(S().document().Path(), "level.json");
    EXPECT_STREQ(S().PathField(), "level.json");
    EXPECT_TRUE(S().document().DecimalFloats()) << "level.json writes real numbers";
    EXPECT_TRUE(S().document().Unsaved()) << "the world ran a frame";
    EXPECT_EQ(Host().title.substr(Host().title.size() - 15), " - level.json *");

    // Paused, a freshly opened world is what its file holds: no star.
    S().settings().pause = 1;
    S().Restart();
    Frame(3);
    EXPECT_FALSE(S().document().Unsaved());
    EXPECT_EQ(Host().title.substr(Host().title.size() - 13), " - level.json");

    // Another scene chosen: no file again, but the field still names the
    // last one (and a save there asks first, below).
    window->panel->Keyboard(']');
    Frame();
    EXPECT_FALSE(S().document().HasFile());
    EXPECT_STREQ(S().PathField(), "level.json");

    // Saved elsewhere, an opened file's world runs from there: Reload reads
    // the new file.
    Open("level.json");
    SetPath("copy.json");
    CtrlS();
    EXPECT_EQ(S().document().Path(), "copy.json");
    EXPECT_STREQ(S().SceneName(), "copy.json");
    S().Restart();
    EXPECT_EQ(S().document().Path(), "copy.json");
    EXPECT_STREQ(S().PathField(), "copy.json");
    window->panel->Keyboard(']');
    Frame();

    // A scene of the table saved to a new file: that file is the document.
    SetPath("new.json");
    CtrlS();
    EXPECT_EQ(Said().rfind("Saved new.json: ", 0), 0u) << Said();
    EXPECT_EQ(S().document().Path(), "new.json");
    EXPECT_FALSE(S().document().DecimalFloats()) << "a scene of the table saves bit exact";
    EXPECT_FALSE(S().document().Unsaved());
}

TEST_F(DocumentTest, OpenThenSaveWithoutAChangeWritesTheSameWorldInTheFilesStyle) {
    S().settings().pause = 1;
    for (bool decimal : {false, true}) {
        // A document as the serializer writes what it read (a world made in
        // code gains a mass key on its first trip through a file).
        writeFile("every.json", everyKindDocument(decimal));
        const std::string original = readAndWrittenAgain("every.json", decimal);
        writeFile("every.json", original);
        Open("every.json");
        EXPECT_EQ(S().document().DecimalFloats(), decimal);
        // The grab's anchor is in the running world, not in the file; a
        // body of the file without fixtures stays one of the file's.
        const int fileBodies = static_cast<int>(keysOf(original).count("body[].type"));
        EXPECT_EQ(S().scene()->m_world->GetBodyCount(), fileBodies + 1);
        Frame(5);
        EXPECT_FALSE(S().document().Unsaved());
        CtrlS();
        EXPECT_EQ(Said().rfind("Saved every.json: ", 0), 0u) << Said();
        const std::string saved = readFile("every.json");
        EXPECT_EQ(saved, readAndWrittenAgain("every.json~", decimal))
            << (decimal ? "decimal" : "hex") << ": what the serializer makes of the file";
        const std::multiset<std::string> savedKeys = keysOf(saved), originalKeys = keysOf(original);
        std::vector<std::string> added, lost;
        std::set_difference(savedKeys.begin(), savedKeys.end(), originalKeys.begin(), originalKeys.end(),
                            std::back_inserter(added));
        std::set_difference(originalKeys.begin(), originalKeys.end(), savedKeys.begin(), savedKeys.end(),
                            std::back_inserter(lost));
        EXPECT_EQ(added, std::vector<std::string>()) << "keys added";
        EXPECT_EQ(lost, std::vector<std::string>()) << "keys lost";
        EXPECT_EQ(readFile("every.json~"), original) << "the old text kept";
        Sarnex again(false);
        EXPECT_EQ(again.readString(saved).floats,
                  decimal ? sarnex::FloatStyle::kDecimal : sarnex::FloatStyle::kHex);
    }
}

// The grab's anchor and the grab joint are the window's: never part of the
// saved world, whether the origin body is a bare anchor or a scene's ground.
TEST_F(DocumentTest, TheMouseGrabIsNeverSaved) {
    struct Case {
        const char* what;
        int row;  // -1: level.json
    };
    const Case cases[] = {{"an opened file", -1},
                          {"Explosions, whose origin body is bare", 0},
                          {"Trajectories, whose origin body is its ground", 8}};
    for (const Case& c : cases) {
        if (c.row < 0) {
            Open("level.json");
        } else {
            S().table().selection = c.row;
            Frame(2);
        }
        S().settings().pause = 0;
        Frame(30);
        // Grab the first dynamic body at its centre, and save while it is held.
        b2Body* grabbed = nullptr;
        for (b2Body* b = S().scene()->m_world->GetBodyList(); b && !grabbed; b = b->GetNext()) {
            if (b->GetType() == b2_dynamicBody && b->GetFixtureList()) {
                grabbed = b;
            }
        }
        ASSERT_NE(grabbed, nullptr) << c.what;
        S().scene()->MouseDown(grabbed->GetWorldCenter());
        ASSERT_NE(S().scene()->m_grabJoint, nullptr) << c.what;
        const bool bareAnchor = S().scene()->GrabAnchor() != nullptr;
        const int bodies = S().scene()->m_world->GetBodyCount(),
                  joints = S().scene()->m_world->GetJointCount();
        fs::remove("grabbed.json");
        SetPath("grabbed.json");
        CtrlS();
        const std::multiset<std::string> keys = keysOf(readFile("grabbed.json"));
        EXPECT_EQ(static_cast<int>(keys.count("body[].type")), bodies - (bareAnchor ? 1 : 0)) << c.what;
        EXPECT_EQ(static_cast<int>(keys.count("joint[].type")), joints - 1) << c.what << ": the grab joint";
        EXPECT_EQ(readFile("grabbed.json").find("\"mouse\""), std::string::npos) << c.what;
        S().scene()->MouseUp(grabbed->GetWorldCenter());
    }
}

// ---- nothing is lost -----------------------------------------------------------

struct RiskCase {
    const char* what;
    const char* text;           // level.json before it is opened; null: the valid level
    void (*meanwhile)(Shell&);  // what happens between the open and the save
    const char* said;           // the start of the line that says what would be lost
};

TEST_F(DocumentTest, OneCtrlSNeverReplacesAFileThatWouldLoseSomethingASecondDoes) {
    const RiskCase cases[] = {
        {"a file that failed to read (a comma missing)",
         "{ \"body\" : [ { \"type\" : 2 } { \"type\" : 0 } ] }", nullptr,
         "Not saved: level.json could not be read: the running world would replace all of its text."},
        {"a file read in part",
         "{\"body\":[{\"type\":0,\"fixture\":[{\"polygon\":{\"vertices\":{\"x\":[0,1,2,3,4,"
         "5,6,7,8],\"y\":[0,1,0,1,0,1,0,1,0]}}}]}]}",
         nullptr, "Not saved: 1 element of level.json is not in the running world"},
        {"another scene chosen since", nullptr, [](Shell& s) { s.Keyboard(']'); },
         "Not saved: level.json holds another world than the running one, which would replace it."},
        {"a path typed over", nullptr,
         [](Shell& s) {
             writeFile("other.json", "{}\n");
             std::snprintf(s.PathField(), Shell::kPathFieldSize, "%s", "other.json");
         },
         "Not saved: other.json holds another world"},
        {"a file changed on disk since", nullptr,
         [](Shell&) {
             // As a text editor saves it: a new file renamed over the old.
             writeFile("level.json.new", readFile("level.json") + "\n// mended\n");
             fs::rename("level.json.new", "level.json");
         },
         "Not saved: level.json changed on disk after the running world was read from it"},
    };
    for (const RiskCase& c : cases) {
        writeFile("level.json", c.text ? c.text : readFile(sourcePath("tests/data/scenetool/valid.json")));
        fs::remove("level.json~");
        fs::remove("other.json~");
        Open("level.json");
        Frame(3);
        if (c.meanwhile) {
            c.meanwhile(S());
            Frame();
        }
        const std::string target = S().PathField();
        const std::string before = readFile(target);

        CtrlS();
        EXPECT_EQ(Said().rfind(c.said, 0), 0u) << c.what << ": " << Said();
        EXPECT_NE(Said().find("Ctrl+S again within 5 s"), std::string::npos) << c.what;
        EXPECT_EQ(readFile(target), before) << c.what << ": replaced at the first Ctrl+S";
        EXPECT_FALSE(fs::exists(target + "~")) << c.what;

        // Too late: it asks again.
        Host().now += Shell::kConfirmSeconds + 1.0;
        Frame();
        CtrlS();
        EXPECT_EQ(readFile(target), before) << c.what << ": replaced at a Ctrl+S long after";

        // Within the time: saved, the old text kept.
        Host().now += 1.0;
        CtrlS();
        EXPECT_EQ(Said().rfind("Saved " + target + ": ", 0), 0u) << c.what << ": " << Said();
        EXPECT_NE(readFile(target), before) << c.what;
        EXPECT_EQ(readFile(target + "~"), before) << c.what;
        // Now the file is the document, whole: the next save asks nothing.
        CtrlS();
        EXPECT_EQ(Said().rfind("Saved " + target + ": ", 0), 0u) << c.what << ": " << Said();
    }
}

TEST_F(DocumentTest, ThePanelsConfirmButtonSavesWhatWasAskedFor) {
    writeFile("world.json", "an older world\n");
    CtrlS();  // Explosions over world.json, which is not its file
    EXPECT_EQ(readFile("world.json"), "an older world\n");
    EXPECT_EQ(S().Pending().what, Confirmation::Save);
    EXPECT_EQ(S().Pending().label, "Replace world.json");
    ClickConfirm();
    EXPECT_EQ(Said().rfind("Saved world.json: ", 0), 0u) << Said();
    EXPECT_EQ(readFile("world.json~"), "an older world\n");
    Frame();
    EXPECT_EQ(window->panel->FindItem("Confirm"), nullptr) << "nothing waits any more";

    // Typing another path takes the question back.
    writeFile("world.json", "an older world\n");
    S().table().selection = 1;
    Frame();
    CtrlS();
    EXPECT_EQ(S().Pending().what, Confirmation::Save);
    SetPath("elsewhere.json");
    Frame();
    EXPECT_EQ(S().Pending().what, Confirmation::Nothing);
    EXPECT_EQ(window->panel->FindItem("Confirm"), nullptr);
}

TEST_F(DocumentTest, NewFilesAndTheDocumentsOwnUnchangedFileSaveAtOnce) {
    SetPath("fresh.json");
    CtrlS();
    EXPECT_EQ(Said().rfind("Saved fresh.json: ", 0), 0u) << Said();
    EXPECT_FALSE(fs::exists("fresh.json~")) << "nothing was there to keep";
    Open("level.json");
    Frame(10);
    const std::string before = readFile("level.json");
    CtrlS();
    EXPECT_EQ(Said().rfind("Saved level.json: 3 bodies, 1 joint", 0), 0u) << Said();
    EXPECT_EQ(readFile("level.json~"), before);
    // One backup: the next save keeps the text of this one.
    const std::string first = readFile("level.json");
    Frame(10);
    CtrlS();
    EXPECT_EQ(readFile("level.json~"), first);
}

TEST_F(DocumentTest, OnlyRegularFilesAreWrittenAndABackupThatCannotBeKeptStopsTheSave) {
    ASSERT_EQ(::mkfifo("pipe.json", 0600), 0);
    SetPath("pipe.json");
    CtrlS();  // would wait for a reader for ever
    EXPECT_EQ(Said(),
              "Not saved: Could not open file pipe.json for writing (is a FIFO, not a regular file)\n");

    Open("level.json");
    const std::string before = readFile("level.json");
    fs::create_directory("level.json~");
    CtrlS();
    EXPECT_EQ(
        Said(),
        "Not saved: Could not keep the old text as level.json~: Could not open file level.json~ for writing "
        "(Is a directory)\n");
    EXPECT_EQ(readFile("level.json"), before);
    fs::remove("level.json~");
    ASSERT_EQ(::mkfifo("level.json~", 0600), 0);
    CtrlS();
    EXPECT_EQ(
        Said(),
        "Not saved: Could not keep the old text as level.json~: Could not open file level.json~ for writing "
        "(is a FIFO, not a regular file)\n");
    EXPECT_EQ(readFile("level.json"), before);
}

// ---- quitting ---------------------------------------------------------------------

TEST_F(DocumentTest, QuittingWithUnsavedChangesAsksOnce) {
    // A scene of the table that was played with, and a file's world that
    // only ran, are not asked about.
    window->panel->Keyboard(' ');
    Frame(5);
    Escape();
    EXPECT_TRUE(Host().exited);
    Host().exited = false;
    Open("level.json");
    Frame(5);
    Escape();
    EXPECT_TRUE(Host().exited);
    Host().exited = false;

    // A bomb dropped into the file's world: Escape asks, a second quits.
    window->panel->Keyboard(' ');
    Frame();
    Escape();
    EXPECT_FALSE(Host().exited);
    EXPECT_EQ(Said().rfind("level.json has changes that are not saved.", 0), 0u) << Said();
    Host().now += Shell::kConfirmSeconds + 1.0;
    Frame();
    Escape();
    EXPECT_FALSE(Host().exited) << "asked anew after the time is up";
    Escape();
    EXPECT_TRUE(Host().exited);
    EXPECT_EQ(Host().exitCode, 0);
    Host().exited = false;

    // The Quit button asks too; the confirm button quits.
    S().RequestExit(0);
    Frame();
    Host().now += Shell::kConfirmSeconds + 1.0;
    S().RequestExit(0);
    Frame();
    EXPECT_FALSE(Host().exited);
    EXPECT_EQ(S().Pending().label, "Quit without saving");
    ClickConfirm();
    EXPECT_TRUE(Host().exited);
    Host().exited = false;

    // Saved, nothing is asked.
    CtrlS();
    Escape();
    EXPECT_TRUE(Host().exited);
    Host().exited = false;

    // Edits in a scene of the table ask too.
    S().table().selection = 3;
    Frame();
    S().document().Edited();
    Escape();
    EXPECT_FALSE(Host().exited);
    EXPECT_EQ(Said().rfind("One-way walls example has changes that are not saved.", 0), 0u) << Said();
}

// ---- the pieces ---------------------------------------------------------------------

struct StyleCase {
    const char* what;
    const char* text;
    bool decimal;
};

// A save keeps the float style the reader found in the file: decimal when
// its floats are real numbers and none is hex; hex (bit exact) otherwise.
TEST_F(DocumentTest, TheFloatStyleIsTheOneTheFileWasWrittenIn) {
    const StyleCase cases[] = {
        {"hex", "{ \"gravity\" : { \"x\" : 0, \"y\" : \"C1200000\" } }", false},
        {"decimal", "{ \"gravity\" : { \"x\" : 0, \"y\" : -10.5 } }", true},
        {"integers only", "{ \"gravity\" : { \"x\" : 0, \"y\" : 1 } }", false},
        {"mixed", "{ \"gravity\" : { \"x\" : 0.5, \"y\" : \"C1200000\" } }", false},
        {"not JSON", "{ \"gravity\" : { \"x\" : 0.5 ", false},
    };
    for (const StyleCase& c : cases) {
        writeFile("style.json", c.text);
        Open("style.json");
        EXPECT_EQ(S().document().DecimalFloats(), c.decimal) << c.what;
    }
}

// The writer leaves out a body with its joints, gear joints on those, and
// one joint more; the indices of what is written stay right.
TEST(LeftOutOfTheDocument, ABodyItsJointsAndOneJointMore) {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    b2Body* anchor = world.CreateBody(&def);
    def.type = b2_dynamicBody;
    def.position.Set(1.0f, 0.0f);
    b2Body* a = world.CreateBody(&def);
    def.position.Set(3.0f, 0.0f);
    b2Body* b = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    a->CreateFixture(&circle, 1.0f);
    b->CreateFixture(&circle, 1.0f);
    b2RevoluteJointDef hinge;
    hinge.Initialize(anchor, a, a->GetPosition());
    b2Joint* onAnchor = world.CreateJoint(&hinge);
    hinge.Initialize(a, b, b->GetPosition());
    b2Joint* between = world.CreateJoint(&hinge);
    b2GearJointDef gear;
    gear.bodyA = a;
    gear.bodyB = b;
    gear.joint1 = onAnchor;
    gear.joint2 = between;
    world.CreateJoint(&gear);
    b2MouseJointDef grab;
    grab.bodyA = a;
    grab.bodyB = b;
    grab.target = b->GetPosition();
    grab.maxForce = 10.0f;
    b2Joint* mouse = world.CreateJoint(&grab);

    Sarnex s(false);
    s.setBodyName(b, "b");
    s.leaveOut(anchor, mouse);
    const std::multiset<std::string> keys = keysOf(s.writeToString(&world));
    EXPECT_EQ(keys.count("body[].type"), 2u);
    EXPECT_EQ(keys.count("joint[].type"), 1u) << "only the hinge between a and b";
    Sarnex reader(false);
    const sarnex::ReadResult back = reader.readString(s.writeToString(&world));
    ASSERT_NE(back.world, nullptr);
    ASSERT_EQ(back.world->GetJointCount(), 1);
    EXPECT_EQ(reader.getBodyName(back.world->GetJointList()->GetBodyB()), "b");
    EXPECT_EQ(back.count(sarnex::Severity::kError), 0u);

    s.leaveOut(nullptr);
    EXPECT_EQ(keysOf(s.writeToString(&world)).count("joint[].type"), 4u) << "everything again";
}

}  // namespace
