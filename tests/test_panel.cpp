// The real control panel, driven headless through the same event functions
// the window uses: what it shows, what its controls change, and which events
// reach the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tests/ShellFixture.h"

namespace {

const int kWidth = 1152, kHeight = 720;

std::string g_clipboard;
void keepClipboard(void*, const char* text) {
    g_clipboard = text;
}

class PanelTest : public ::testing::Test {
protected:
    PanelTest() : withPanel((DebugDraw::SetDefaultOutput(&recorder), table.Entries())) { Frame(); }
    ~PanelTest() override { DebugDraw::SetDefaultOutput(nullptr); }

    Shell& S() { return *withPanel.shell; }
    Panel& P() { return *withPanel.panel; }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            recorder.Clear();
            S().SimulationLoop();
        }
    }

    // The centre of a control of the last frame's panel.
    void Centre(const char* label, int* x, int* y) {
        const PanelItem* item = P().FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        *x = static_cast<int>((item->x0 + item->x1) / 2);
        *y = static_cast<int>((item->y0 + item->y1) / 2);
    }

    // A click as a person makes it: the pointer arrives, a frame passes,
    // the button goes down, a frame, the button comes up, a frame.
    void Click(int x, int y, MouseButton button = MouseButton::Left) {
        P().PassiveMotion(x, y);
        Frame();
        P().Mouse(button, true, x, y);
        Frame();
        P().Mouse(button, false, x, y);
        Frame();
    }
    void ClickOn(const char* label) {
        Frame();  // a list opened by the last frame is laid out by this one
        int x = 0, y = 0;
        Centre(label, &x, &y);
        Click(x, y);
    }

    void Type(const std::string& text) {
        for (char c : text) {
            P().Keyboard(static_cast<unsigned char>(c));
            P().KeyboardUp(static_cast<unsigned char>(c));
            Frame();
        }
    }

    // Clicks into a number field (its text box is at the left, before the
    // step buttons and the label), selecting all it holds.
    void ClickIntoField(const char* label) {
        const PanelItem* item = P().FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        Click(static_cast<int>(item->x0 + 10), static_cast<int>((item->y0 + item->y1) / 2));
    }

    // Replaces a number field's text and presses Enter.
    void Enter(const char* label, const std::string& text) {
        ClickIntoField(label);
        ASSERT_TRUE(P().Typing()) << label;
        Type(text);
        Type("\r");
        Frame();
    }

    // The text the panel shows, one line per row of controls, as ImGui logs
    // it: "{ 8 }" for a field's value, "[x]" for a ticked box, "[ Pause ]"
    // for a button.
    std::vector<std::string> Shown() {
        P().MakeCurrent();
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = keepClipboard;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        P().Build(S().view().width, S().view().height);
        ImGui::LogFinish();
        ImGui::Render();
        std::vector<std::string> lines;
        std::istringstream in(g_clipboard);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    SpyTable table;
    DrawRecorder recorder;
    ShellWithPanel withPanel;
    PanelHost& host = withPanel.host;
};

TEST_F(PanelTest, ShowsItsControlsInOrderWithTheDefaults) {
    const std::vector<std::string> expected = {
        "Tests [ Help (h) ]",
        "{ Explosions }",
        "--------------------------------",
        "{ 8 } [ - ] [ + ] Vel Iters",
        "{ 3 } [ - ] [ + ] Pos Iters",
        "{ 60 } [ - ] [ + ] Hertz",
        "[x] Sleep",
        "[x] Warm Starting",
        "[x] Time of Impact",
        "[ ] Sub-Stepping",
        "Draw",
        "[x] Shapes",
        "[x] Joints",
        "[ ] AABBs",
        "[ ] Contact Points",
        "[ ] Contact Normals",
        "[ ] Contact Impulses",
        "[ ] Friction Impulses",
        "[ ] Center of Masses",
        "[ ] Statistics",
        "[ ] Profile",
        "--------------------------------",
        "Scene file",
        "{ world.json }",
        "[ Open ] [ Save ] [ Reload ]",
        "[ Outline and inspector ]",
        "--------------------------------",
        "[ Pause ] [ Single Step ]",
        "[ Restart ] [ Quit ]",
    };
    EXPECT_EQ(Shown(), expected);
}

TEST_F(PanelTest, SitsOnTheRightEdgeTopToBottom) {
    ASSERT_GT(P().ItemCount(), 0);
    float lastY = -1.0f, lastX1 = 0.0f;
    for (int i = 0; i < P().ItemCount(); ++i) {
        const PanelItem& item = P().ItemAt(i);
        EXPECT_GE(item.x0, kWidth - kPanelWidth) << item.label;
        EXPECT_LE(item.x1, kWidth) << item.label;
        EXPECT_LE(item.y1, kHeight) << item.label;
        // Below the last control, or to its right in the same row.
        EXPECT_TRUE(item.y0 > lastY || (item.y0 == lastY && item.x0 > lastX1)) << item.label;
        lastY = item.y0;
        lastX1 = item.x1;
    }
    // The world's viewport is the rest of the window.
    EXPECT_EQ(S().view().tw, kWidth - kPanelWidth);
    EXPECT_EQ(S().view().th, kHeight);
}

struct TypedCase {
    const char* label;
    const char* text;
    float expected;
};

float fieldValue(const Shell& s, const char* label) {
    const std::string l = label;
    if (l == "Vel Iters")
        return static_cast<float>(s.settings().velIters);
    if (l == "Pos Iters")
        return static_cast<float>(s.settings().posIters);
    return s.hertz();
}

TEST_F(PanelTest, TypedValuesAreClampedToTheLimits) {
    const TypedCase cases[] = {
        {"Vel Iters", "1000", 500}, {"Vel Iters", "0", 1},    {"Vel Iters", "42", 42}, {"Pos Iters", "0", 0},
        {"Pos Iters", "250", 100},  {"Hertz", "1", 5},        {"Hertz", "120", 120},   {"Hertz", "1e39", 200},
        {"Hertz", "-7", 5},         {"Hertz", "37.5", 37.5f}, {"Vel Iters", "-3", 1},
    };
    for (const TypedCase& c : cases) {
        Enter(c.label, c.text);
        EXPECT_EQ(fieldValue(S(), c.label), c.expected) << c.label << " <- " << c.text;
        EXPECT_FALSE(P().Typing()) << "Enter ends the typing";
    }
    // What was typed went to the fields, not to the scene.
    EXPECT_EQ(spyLog().keys, "");
}

TEST_F(PanelTest, RateReachesTheSceneOnTheNextFrame) {
    Enter("Hertz", "1");
    Frame();
    EXPECT_EQ(S().settings().hertz, 5.0f);
}

TEST_F(PanelTest, StepButtonsMoveWithinTheLimits) {
    S().settings().velIters = kVelIters.high;
    // "+" of "Vel Iters" is the last button before its label; the field is
    // 110 wide, the buttons one frame height each.
    const PanelItem* vel = P().FindItem("Vel Iters");
    ASSERT_NE(vel, nullptr);
    const float h = vel->y1 - vel->y0;
    Click(static_cast<int>(vel->x0 + 110 - h / 2), static_cast<int>((vel->y0 + vel->y1) / 2));
    EXPECT_EQ(S().settings().velIters, kVelIters.high);
    Click(static_cast<int>(vel->x0 + 110 - h - h / 2), static_cast<int>((vel->y0 + vel->y1) / 2));
    EXPECT_EQ(S().settings().velIters, kVelIters.high - 1);
}

struct BoxCase {
    const char* label;
    int32 Settings::*field;
};

TEST_F(PanelTest, CheckBoxesWriteTheirSettings) {
    const BoxCase cases[] = {
        {"Sleep", &Settings::sleep},
        {"Warm Starting", &Settings::warmStarting},
        {"Time of Impact", &Settings::timeOfImpact},
        {"Sub-Stepping", &Settings::subStepping},
        {"Shapes", &Settings::drawShapes},
        {"Joints", &Settings::drawJoints},
        {"AABBs", &Settings::drawAABBs},
        {"Contact Points", &Settings::drawContactPoints},
        {"Contact Normals", &Settings::drawContactNormals},
        {"Contact Impulses", &Settings::drawContactImpulses},
        {"Friction Impulses", &Settings::drawFrictionImpulses},
        {"Center of Masses", &Settings::drawCentersOfMass},
        {"Statistics", &Settings::drawStatistics},
        {"Profile", &Settings::drawProfile},
    };
    for (const BoxCase& c : cases) {
        const Settings before = S().settings();
        ClickOn(c.label);
        EXPECT_EQ(S().settings().*c.field, 1 - before.*c.field) << c.label;
        for (const BoxCase& other : cases) {
            if (other.field != c.field) {
                EXPECT_EQ(S().settings().*other.field, before.*other.field)
                    << c.label << " changed " << other.label;
            }
        }
        ClickOn(c.label);
        EXPECT_EQ(S().settings().*c.field, before.*c.field) << c.label;
    }
    EXPECT_EQ(spyLog().mouseDowns + spyLog().mouseUps, 0);
}

TEST_F(PanelTest, StatisticsBoxBringsUpTheStatisticsLines) {
    EXPECT_FALSE(recorder.HasLine("bodies/contacts/joints = 1/0/0"));
    ClickOn("Statistics");
    Frame();
    EXPECT_TRUE(recorder.HasLine("bodies/contacts/joints = 1/0/0"));
}

TEST_F(PanelTest, PauseAndSingleStepButtons) {
    ClickOn("Pause");
    EXPECT_EQ(S().settings().pause, 1);
    Frame();
    EXPECT_TRUE(recorder.HasLine("****PAUSED****"));
    const int steps = S().scene()->m_steps;
    ClickOn("Single Step");
    EXPECT_EQ(S().settings().pause, 1);
    // The button acts after its frame's step, so the step is the next frame's.
    EXPECT_EQ(S().scene()->m_steps, steps);
    Frame();
    EXPECT_EQ(S().scene()->m_steps, steps + 1);
    EXPECT_EQ(S().settings().singleStep, 0);
    ClickOn("Pause");
    EXPECT_EQ(S().settings().pause, 0);
    ClickOn("Single Step");
    EXPECT_EQ(S().settings().pause, 1);
}

TEST_F(PanelTest, RestartButtonRebuildsTheSceneAndKeepsTheView) {
    S().Keyboard('x');
    S().KeyboardSpecial(SpecialKey::Left);
    ClickOn("Pause");
    const int created = spyLog().created;
    ClickOn("Restart");
    EXPECT_EQ(spyLog().created, created + 1);
    EXPECT_FLOAT_EQ(S().view().zoom, 0.9f);
    EXPECT_EQ(S().settings().viewCenter, b2Vec2(-0.5f, 20.0f));
    EXPECT_EQ(S().settings().pause, 1);
}

TEST_F(PanelTest, QuitButtonEndsWithStatusZero) {
    ClickOn("Quit");
    EXPECT_TRUE(host.exited);
    EXPECT_EQ(host.exitCode, 0);
}

// A button that ends the scene or the program only asks; the frame does it
// once the panel is built, so no scene goes while the frame still uses it.
TEST_F(PanelTest, RestartAndQuitActAfterThePanelIsBuilt) {
    const int created = spyLog().created;
    ClickOn("Restart");
    EXPECT_EQ(spyLog().created, created + 1);
    ClickOn("Quit");
    EXPECT_TRUE(host.exited);
    EXPECT_EQ(spyLog().deletedByThePanel, 0);
    EXPECT_FALSE(S().requests().restart || S().requests().exit) << "each request is carried out once";
}

TEST_F(PanelTest, ListChoosesTheScene) {
    const char* last = table.Entries()[table.Rows() - 1].name;
    ClickOn("");
    ASSERT_NE(P().FindItem(last), nullptr) << "the list is open";
    S().Keyboard('x');
    ClickOn(last);
    Frame();
    EXPECT_EQ(S().table().index, table.Rows() - 1);
    EXPECT_EQ(S().entry(), table.Entries() + table.Rows() - 1);
    EXPECT_EQ(S().view().zoom, 1.0f);
    EXPECT_EQ(P().FindItem(last), nullptr) << "the list is closed";
    EXPECT_EQ(Shown()[1], std::string("{ ") + last + " }");
}

TEST_F(PanelTest, BracketKeysShowInTheListAtOnce) {
    P().Keyboard(']');
    EXPECT_EQ(Shown()[1], std::string("{ ") + table.Entries()[1].name + " }");
    P().Keyboard('[');
    P().Keyboard('[');
    EXPECT_EQ(Shown()[1], std::string("{ ") + table.Entries()[table.Rows() - 1].name + " }");
}

TEST_F(PanelTest, QuickClickBetweenTwoFramesStillCounts) {
    int x = 0, y = 0;
    Centre("Statistics", &x, &y);
    P().PassiveMotion(x, y);
    Frame();
    P().Mouse(MouseButton::Left, true, x, y);
    P().Mouse(MouseButton::Left, false, x, y);
    Frame(2);
    EXPECT_EQ(S().settings().drawStatistics, 1);
}

// --- Which events reach the scene -------------------------------------------

TEST_F(PanelTest, ClicksReachTheSceneOnlyOutsideThePanel) {
    struct Case {
        int x, y;
        bool reaches;
    };
    const Case cases[] = {
        {100, 100, true},                       // the world
        {kWidth - kPanelWidth - 1, 700, true},  // the world's last column
        {kWidth - kPanelWidth, 700, false},     // the panel's first column
        {kWidth - 20, 700, false},              // the panel below its controls
    };
    for (const Case& c : cases) {
        spyLog() = SpyLog();
        Click(c.x, c.y);
        EXPECT_EQ(spyLog().mouseDowns, c.reaches ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(spyLog().mouseUps, c.reaches ? 1 : 0) << c.x << "," << c.y;
    }
    spyLog() = SpyLog();
    ClickOn("Shapes");
    ClickOn("Pause");
    EXPECT_EQ(spyLog().mouseDowns + spyLog().mouseUps, 0);
}

TEST_F(PanelTest, WheelZoomsOnlyOverTheWorld) {
    P().MouseWheel(1, kWidth - 50, 300);
    EXPECT_EQ(S().view().zoom, 1.0f);
    P().MouseWheel(1, 300, 300);
    EXPECT_FLOAT_EQ(S().view().zoom, 1.0f / 1.1f);
}

TEST_F(PanelTest, KeysGoToTheSceneUnlessAFieldIsBeingTyped) {
    Type("ab");
    EXPECT_EQ(spyLog().keys, "ab");
    P().Keyboard('p');
    EXPECT_EQ(S().settings().pause, 1);

    ClickIntoField("Pos Iters");
    ASSERT_TRUE(P().Typing());
    Type("7p");
    P().KeyboardSpecial(SpecialKey::Left);
    Frame();
    EXPECT_EQ(spyLog().keys, "ab");
    EXPECT_EQ(S().settings().pause, 1);
    EXPECT_EQ(S().settings().viewCenter.x, 0.0f) << "the arrow moved the cursor in the field";
    // Every release reaches the scene, typed or not.
    EXPECT_EQ(spyLog().keyUps, "ab7p");

    // Escape leaves the field unchanged instead of ending the program.
    P().Keyboard(27);
    Frame(2);
    EXPECT_FALSE(host.exited);
    EXPECT_EQ(S().settings().posIters, 3);
    EXPECT_FALSE(P().Typing());
    Type("c");
    EXPECT_EQ(spyLog().keys, "abc");
}

TEST_F(PanelTest, ClickOnTheWorldEndsTyping) {
    ClickIntoField("Vel Iters");
    Type("12");
    Click(200, 200);
    EXPECT_EQ(S().settings().velIters, 12);
    EXPECT_EQ(spyLog().mouseDowns, 1);
    Frame();
    Type("d");
    EXPECT_EQ(spyLog().keys, "d");
}

TEST_F(PanelTest, DragsBelongToWhereTheyStarted) {
    ::Test* scene = S().scene();
    scene->m_pointer.Set(99.0f, 99.0f);
    // From the panel into the world: the scene sees nothing of it.
    P().Mouse(MouseButton::Left, true, kWidth - 10, 700);
    Frame();
    P().MouseMotion(300, 300);
    Frame();
    P().Mouse(MouseButton::Left, false, 300, 300);
    Frame();
    EXPECT_EQ(spyLog().mouseDowns + spyLog().mouseUps, 0);
    EXPECT_EQ(scene->m_pointer, b2Vec2(99.0f, 99.0f));

    // From the world into the panel: the scene sees all of it.
    P().Mouse(MouseButton::Left, true, 300, 300);
    Frame();
    P().MouseMotion(kWidth - 10, 700);
    const b2Vec2 overPanel = S().ScreenToWorld(kWidth - 10, 700);
    EXPECT_EQ(scene->m_pointer, overPanel);
    P().Mouse(MouseButton::Left, false, kWidth - 10, 700);
    Frame();
    EXPECT_EQ(spyLog().mouseDowns, 1);
    EXPECT_EQ(spyLog().mouseUps, 1);
    EXPECT_EQ(S().settings().drawStatistics, 0);

    // Moving with no button held is not the scene's business.
    P().PassiveMotion(100, 100);
    EXPECT_EQ(scene->m_pointer, overPanel);
}

TEST_F(PanelTest, RightDragFromTheWorldPansEvenOverThePanel) {
    const b2Vec2 grabbed = S().ScreenToWorld(400, 300);
    P().Mouse(MouseButton::Right, true, 400, 300);
    P().MouseMotion(kWidth - 100, 350);
    P().Mouse(MouseButton::Right, false, kWidth - 100, 350);
    const b2Vec2 now = S().ScreenToWorld(kWidth - 100, 350);
    EXPECT_NEAR(now.x, grabbed.x, 1e-4f);
    EXPECT_NEAR(now.y, grabbed.y, 1e-4f);
}

TEST_F(PanelTest, EscapeClosesAnOpenListNotTheProgram) {
    ClickOn("");
    ASSERT_NE(P().FindItem(table.Entries()[1].name), nullptr) << "the list is open";
    P().Keyboard(27);
    Frame(2);
    EXPECT_FALSE(host.exited);
    EXPECT_EQ(P().FindItem(table.Entries()[1].name), nullptr) << "the list closed";
    P().Keyboard(27);
    EXPECT_TRUE(host.exited);
}

TEST_F(PanelTest, OpenListTakesTheNextClickEvenOverTheWorld) {
    ClickOn("");
    ASSERT_NE(P().FindItem(table.Entries()[0].name), nullptr);
    Click(200, 200);
    EXPECT_EQ(spyLog().mouseDowns, 0);
    EXPECT_EQ(P().FindItem(table.Entries()[0].name), nullptr) << "the list closed";
    EXPECT_EQ(S().table().selection, 0);
    Click(200, 200);
    EXPECT_EQ(spyLog().mouseDowns, 1);
}

// tests/window_panel.sh clicks these window points and looks for the tick
// marks at these places in a 1152 x 720 window.
TEST_F(PanelTest, WindowTestPointsHitTheirControls) {
    struct Point {
        const char* label;
        int x, y;
    };
    const Point clicks[] = {{"Statistics", 960, 435}, {"Pause", 980, 678}};
    for (const Point& p : clicks) {
        const PanelItem* item = P().FindItem(p.label);
        ASSERT_NE(item, nullptr) << p.label;
        EXPECT_TRUE(p.x > item->x0 && p.x < item->x1 && p.y > item->y0 && p.y < item->y1)
            << p.label << " is at " << item->x0 << "," << item->y0 << " .. " << item->x1 << "," << item->y1;
    }
    const Point boxes[] = {
        {"Sleep", 930, 121},
        {"Warm Starting", 930, 144},
        {"Time of Impact", 930, 167},
        {"Sub-Stepping", 930, 190},
        {"Shapes", 938, 242},
        {"Joints", 938, 265},
        {"AABBs", 938, 288},
        {"Contact Points", 938, 311},
        {"Contact Normals", 938, 334},
        {"Contact Impulses", 938, 357},
        {"Friction Impulses", 938, 380},
        {"Center of Masses", 938, 403},
        {"Statistics", 938, 426},
        {"Profile", 938, 449},
    };
    for (const Point& p : boxes) {
        const PanelItem* item = P().FindItem(p.label);
        ASSERT_NE(item, nullptr) << p.label;
        EXPECT_EQ(item->x0, p.x) << p.label;
        EXPECT_EQ(item->y0, p.y) << p.label;
        EXPECT_EQ(item->y1 - item->y0, 19.0f) << p.label << ": the box is one frame high";
    }
}

}  // namespace

namespace {

TEST_F(PanelTest, TypedValueTakesEffectOnlyWhenCommitted) {
    ClickIntoField("Hertz");
    for (char c : std::string("120")) {
        Type(std::string(1, c));
        EXPECT_EQ(S().hertz(), 60.0f) << "after typing " << c;
        EXPECT_EQ(S().settings().hertz, 60.0f) << "the world ran at a half-typed rate";
    }
    Type("\r");
    EXPECT_EQ(S().hertz(), 120.0f);
    Frame();
    EXPECT_EQ(S().settings().hertz, 120.0f);

    // Leaving the field commits too, clamped as ever.
    ClickIntoField("Vel Iters");
    for (char c : std::string("1000")) {
        Type(std::string(1, c));
        EXPECT_EQ(S().settings().velIters, 8) << "after typing " << c;
    }
    Click(200, 200);
    EXPECT_EQ(S().settings().velIters, kVelIters.high);
    EXPECT_FALSE(P().Typing());
}

struct SmallWindow {
    int width, height;
};

TEST_F(PanelTest, EveryControlCanBeReachedInSmallWindows) {
    const SmallWindow sizes[] = {{800, 500}, {640, 400}};
    for (const SmallWindow& w : sizes) {
        P().Reshape(w.width, w.height);
        Frame(2);
        // The four buttons stay in sight at the bottom.
        const char* buttons[] = {"Pause", "Single Step", "Restart", "Quit"};
        float top = static_cast<float>(w.height);
        for (const char* label : buttons) {
            const PanelItem* item = P().FindItem(label);
            ASSERT_NE(item, nullptr) << label;
            EXPECT_GE(item->y0, 0.0f) << label;
            EXPECT_LE(item->y1, w.height) << label << " in " << w.width << " x " << w.height;
            EXPECT_GE(item->x0, w.width - kPanelWidth) << label;
            top = std::min(top, item->y0);
        }
        // The rest scrolls under the wheel until the last check box shows.
        const PanelItem* profile = P().FindItem("Profile");
        ASSERT_NE(profile, nullptr);
        EXPECT_GT(profile->y1, top) << "Profile is hidden before scrolling";
        for (int i = 0; i < 20; ++i) {
            P().MouseWheel(-1, w.width - 100, w.height / 3);
            Frame();
        }
        profile = P().FindItem("Profile");
        ASSERT_NE(profile, nullptr);
        EXPECT_LT(profile->y1, top) << "Profile scrolled into sight in " << w.width << " x " << w.height;
        const int32 before = S().settings().drawProfile;
        ClickOn("Profile");
        EXPECT_EQ(S().settings().drawProfile, 1 - before);
        ClickOn("Quit");
        EXPECT_TRUE(host.exited);
        host.exited = false;
        for (int i = 0; i < 20; ++i) {
            P().MouseWheel(1, w.width - 100, w.height / 3);
            Frame();
        }
    }
}

// tests/window_settings.sh clicks Quit here in an 800 x 500 window.
TEST_F(PanelTest, WindowTestQuitPointInTheSmallWindow) {
    P().Reshape(800, 500);
    Frame(2);
    const PanelItem* quit = P().FindItem("Quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(740 > quit->x0 && 740 < quit->x1 && 481 > quit->y0 && 481 < quit->y1)
        << "Quit is at " << quit->x0 << "," << quit->y0 << " .. " << quit->x1 << "," << quit->y1;
    // The box whose pixels the script counts lies inside the button.
    EXPECT_LE(quit->x0, 692);
    EXPECT_GE(quit->x1, 792);
    EXPECT_LE(quit->y0, 474);
    EXPECT_GE(quit->y1, 490);
}

TEST_F(PanelTest, ProfilePlotsTheLastStepTimes) {
    EXPECT_EQ(P().FindItem("Step time"), nullptr);
    ClickOn("Profile");
    const int shown = S().scene()->m_stepTimes.Count();
    Frame(10);
    const PanelItem* plot = P().FindItem("Step time");
    ASSERT_NE(plot, nullptr);
    // As wide as the panel's controls, below the "Draw" group.
    EXPECT_GT(plot->x1 - plot->x0, 150.0f);
    EXPECT_GE(plot->y1 - plot->y0, 60.0f);
    EXPECT_GT(plot->y0, P().FindItem("Profile")->y1);
    const StepTimes& times = S().scene()->m_stepTimes;
    EXPECT_EQ(times.Count(), shown + 10);
    EXPECT_EQ(times.At(times.Count() - 1), S().scene()->StepProfile().step);
    // It keeps the last five seconds.
    Frame(StepTimes::kCapacity);
    EXPECT_EQ(times.Count(), StepTimes::kCapacity);
    ClickOn("Profile");
    EXPECT_EQ(P().FindItem("Step time"), nullptr);
}

}  // namespace

namespace {

// The help overlay lists every key and mouse action of the shell and the
// scene's controls; it takes the clicks over it, and closes from its button
// or the panel's.
TEST_F(PanelTest, HelpOverlayFromThePanelTakesItsClicksAndCloses) {
    EXPECT_EQ(P().FindItem("Help overlay"), nullptr);
    ClickOn("Help");
    Frame();
    const PanelItem* help = P().FindItem("Help overlay");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(S().editor().helpShown);
    EXPECT_LE(help->x1, kWidth - kPanelWidth) << "over the world's view, not the panel";
    auto inHelp = [help](const PanelItem* item) {
        return item && item->x0 >= help->x0 && item->x1 <= help->x1 && item->y0 >= help->y0 &&
               item->y1 <= help->y1;
    };
    for (const ShellHelpRow& row : shellHelp()) {
        EXPECT_TRUE(inHelp(P().FindItem(row.input))) << row.input;
        EXPECT_TRUE(inHelp(P().FindItem(row.action))) << row.action;
    }
    // The scene's controls with their keys (the spy scene has none).
    EXPECT_TRUE(inHelp(P().FindItem("Explosions: no keys of its own")));

    Click(static_cast<int>((help->x0 + help->x1) / 2), static_cast<int>((help->y0 + help->y1) / 2));
    EXPECT_EQ(spyLog().mouseDowns, 0) << "a click on the help is not the scene's";
    EXPECT_TRUE(S().editor().helpShown);
    ClickOn("Close help");
    EXPECT_FALSE(S().editor().helpShown);
    Frame();
    EXPECT_EQ(P().FindItem("Help overlay"), nullptr);
    Click(static_cast<int>((help->x0 + help->x1) / 2), static_cast<int>((help->y0 + help->y1) / 2));
    EXPECT_EQ(spyLog().mouseDowns, 1) << "closed, the world there is the scene's again";
}

TEST_F(PanelTest, PauseButtonShowsThatTheWorldIsPaused) {
    EXPECT_EQ(Shown().back().find("Paused"), std::string::npos);
    P().Keyboard('p');
    Frame();
    std::vector<std::string> shown = Shown();
    EXPECT_EQ(shown[shown.size() - 2], "[ Paused ] [ Single Step ]");
    ClickOn("Pause");
    shown = Shown();
    EXPECT_EQ(shown[shown.size() - 2], "[ Pause ] [ Single Step ]");
    EXPECT_EQ(S().settings().pause, 0);
}

// Nothing drawn behind the panel, its scene list or the help shows through.
TEST_F(PanelTest, PanelListAndHelpAreOpaque) {
    P().MakeCurrent();
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.Colors[ImGuiCol_WindowBg].w, 1.0f);
    EXPECT_EQ(style.Colors[ImGuiCol_PopupBg].w, 1.0f);
    EXPECT_EQ(style.Alpha, 1.0f);
}

}  // namespace
