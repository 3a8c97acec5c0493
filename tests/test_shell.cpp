// The shell's view and input callbacks, headless: the pixel-to-world mapping,
// zoom and pan, the shell's keys, and what it passes on to the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "tests/ShellFixture.h"

namespace {

// Fixture with a fresh shell for each test, wired to a headless host that records what a window
// would be given and to a table of spy scenes that log the input reaching them. Tests drive the
// shell through the short helpers and read the results from the host, the shell's state and the
// spy log.
class ShellTest : public ::testing::Test {
protected:
    // Can be called again within a test to begin with another panel width. The old shell is
    // destroyed before the width changes and the new one is built; resetting straight to the new
    // shell would let both exist on one host for a moment. The Resize at the end supplies the
    // viewport that the mapping needs.
    void Start(int panelWidth, int w = 1152, int h = 720) {
        shell.reset();
        host.panelWidth = panelWidth;
        shell.reset(new Shell(host, table.Entries()));
        shell->Resize(w, h);
    }
    void SetUp() override { Start(0); }

    Shell& S() { return *shell; }
    void Key(unsigned char key, int modifiers = 0) { shell->Keyboard(key, modifiers); }
    void Special(SpecialKey key) { shell->KeyboardSpecial(key); }
    void Keys(unsigned char key, int n) {
        for (int i = 0; i < n; ++i) {
            Key(key);
        }
    }

    // The table and the host are declared before the shell because members are destroyed in
    // reverse order: the shell goes first, while what it was built on still exists.
    SpyTable table;
    HeadlessHost host;
    std::unique_ptr<Shell> shell;
};

// Mapped points come from float arithmetic, so they are compared within a small tolerance. The
// label tells which row of a case table failed.
void expectNear(const b2Vec2& a, const b2Vec2& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
}

struct MappingCase {
    int panelWidth;
    int x, y;
    b2Vec2 world;
    const char* what;
};

TEST_F(ShellTest, ScreenToWorldMapsTheViewportWithOrWithoutThePanel) {
    // 50 units from bottom to top at zoom 1; the width follows the
    // viewport's aspect: 1152 / 720 without the panel, 922 / 720 with it.
    const float wide = 25.0f * 1152.0f / 720.0f, narrow = 25.0f * 922.0f / 720.0f;
    // Pixel y counts downwards and world y upwards. With the view centred on (0, 20) and 25 units
    // to either side of it vertically, pixel row 720 is y = -5 and row 0 is y = 45. Horizontally
    // the half width is 40 without the panel and about 32.01 with it. The panel takes its 230
    // pixels from the viewport's width, so the centre column moves from 576 to 461.
    const MappingCase cases[] = {
        {0, 576, 360, b2Vec2(0.0f, 20.0f), "centre"},
        {0, 0, 720, b2Vec2(-wide, -5.0f), "bottom left"},
        {0, 1152, 0, b2Vec2(wide, 45.0f), "top right"},
        {230, 461, 360, b2Vec2(0.0f, 20.0f), "viewport centre, panel present"},
        {230, 0, 720, b2Vec2(-narrow, -5.0f), "bottom left, panel present"},
        {230, 922, 0, b2Vec2(narrow, 45.0f), "viewport's top right, panel present"},
    };
    for (const MappingCase& c : cases) {
        // A new shell per case, so the panel width is in place before the viewport is computed.
        Start(c.panelWidth);
        expectNear(S().ScreenToWorld(c.x, c.y), c.world, c.what);
        // The projection the window gets shows exactly that rectangle.
        EXPECT_EQ(host.viewport[2], 1152 - c.panelWidth) << c.what;
        EXPECT_EQ(host.viewport[3], 720) << c.what;
        expectNear(host.lower, b2Vec2(c.panelWidth ? -narrow : -wide, -5.0f), c.what);
        expectNear(host.upper, b2Vec2(c.panelWidth ? narrow : wide, 45.0f), c.what);
    }
}

TEST_F(ShellTest, ZeroHeightViewportKeepsTheLastGoodProjection) {
    // The state after the fixture's good Resize is the baseline: no count or corner may move while
    // the height is unusable.
    const int projections = host.projections;
    const b2Vec2 lower = host.lower, upper = host.upper;
    // Zero and a negative height are both refused. Each round also zooms and pans once, which has
    // to change the view without issuing a projection.
    for (int h : {0, -5}) {
        S().Resize(1152, h);
        Key('x');
        Special(SpecialKey::Up);
        EXPECT_EQ(host.projections, projections) << h;
        EXPECT_EQ(host.lower, lower) << h;
        EXPECT_EQ(host.upper, upper) << h;
        // The last good viewport still maps pixels, with the view as it is now.
        const b2Vec2 corner = S().ScreenToWorld(0, 720);
        EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << h;
        // A whole frame must also run while the window has no usable height.
        S().SimulationLoop();
    }
    // Back to a real window: the changes made meanwhile take effect.
    S().Resize(800, 600);
    // One projection covers all the changes made meanwhile; they are not replayed one by one.
    EXPECT_EQ(host.projections, projections + 1);
    // Two rounds pressed x twice, and each press scales the zoom by 0.9: 0.9 * 0.9 = 0.81, so 40.5
    // units are visible from bottom to top.
    EXPECT_FLOAT_EQ(host.upper.y - host.lower.y, 50.0f * 0.81f);
    // Two presses of Up at 0.5 each lift the centre from 20 to 21.
    EXPECT_FLOAT_EQ(S().settings().viewCenter.y, 21.0f);
}

TEST_F(ShellTest, ZoomKeysStopAtTheirLimitsTheWheelDoesNot) {
    // Far more presses than the limit needs: 0.9 to the 100th is about 0.00003, so the result is
    // 0.02 only if the key stops there.
    Keys('x', 100);
    EXPECT_FLOAT_EQ(S().view().zoom, 0.02f);
    Keys('z', 100);
    EXPECT_FLOAT_EQ(S().view().zoom, 20.0f);
    EXPECT_FLOAT_EQ(host.upper.y - host.lower.y, 50.0f * 20.0f);

    // Home puts the zoom back to 1, so the wheel's powers of 1.1 below can be counted from there.
    Special(SpecialKey::Home);
    for (int i = 0; i < 60; ++i) {
        S().MouseWheel(1, 0, 0);
    }
    // Sixty turns divide by 1.1 each time and end near 0.0033, well below the limit of the keys.
    EXPECT_NEAR(S().view().zoom, std::pow(1.1f, -60.0f), 1e-5f);
    EXPECT_LT(S().view().zoom, 0.02f);
    for (int i = 0; i < 100; ++i) {
        S().MouseWheel(-1, 0, 0);
    }
    // A hundred turns back leave a net 40 steps outwards, about 45.3. The tolerance is wide
    // because the rounding of 160 float operations adds up.
    EXPECT_NEAR(S().view().zoom, std::pow(1.1f, 40.0f), 0.5f);
    EXPECT_GT(S().view().zoom, 20.0f);
    // Wheel zoom keeps the centre.
    EXPECT_EQ(S().settings().viewCenter, b2Vec2(0.0f, 20.0f));
}

TEST_F(ShellTest, EndlessWheelTurnsKeepTheViewFinite) {
    for (int direction : {1, -1}) {
        // Unbounded, a factor of 1.1 per turn would leave the float range after about 930 turns
        // one way and shrink to zero the other way, so 5000 turns reach both ends.
        for (int i = 0; i < 5000; ++i) {
            S().MouseWheel(direction, 0, 0);
        }
        EXPECT_GT(S().view().zoom, 0.0f);
        for (const b2Vec2& p :
             {S().ScreenToWorld(0, 0), S().ScreenToWorld(1152, 720), host.lower, host.upper}) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << direction;
        }
        // Finite corners are not enough: the rectangle must keep a width, or the projection would
        // be degenerate.
        EXPECT_LT(host.lower.x, host.upper.x) << direction;
    }
}

TEST_F(ShellTest, BracketsWrapAroundTheTableAndSyncThePanel) {
    const int last = table.Rows() - 1;
    // From row 0 a step back lands on the last row. The panel is synced on the key press itself,
    // before any frame has run.
    Key('[');
    EXPECT_EQ(S().table().selection, last);
    EXPECT_EQ(host.syncs, 1);
    EXPECT_EQ(S().table().index, 0) << "the scene changes only at the end of a frame";
    Key(']');
    EXPECT_EQ(S().table().selection, 0);
    EXPECT_EQ(host.syncs, 2);
    Keys(']', last);
    EXPECT_EQ(S().table().selection, last);
    // The frame turns the selection into the current scene; until then index and selection may
    // differ.
    S().SimulationLoop();
    EXPECT_EQ(S().table().index, last);
    Key(']');
    EXPECT_EQ(S().table().selection, 0);
}

TEST_F(ShellTest, SceneSwitchResetsTheView) {
    Keys('x', 3);
    Special(SpecialKey::Right);
    // The spy log's count is compared by difference, so scenes made earlier do not matter.
    const int created = spyLog().created;
    Key(']');
    S().SimulationLoop();
    EXPECT_EQ(spyLog().created, created + 1);
    EXPECT_EQ(S().table().index, 1);
    EXPECT_EQ(S().entry(), table.Entries() + 1);
    EXPECT_EQ(S().view().zoom, 1.0f);
    EXPECT_EQ(S().settings().viewCenter, b2Vec2(0.0f, 20.0f));
    // 1.6 is the aspect 1152 / 720. The corner shows that the reset view was also sent to the
    // host, not just stored.
    expectNear(host.lower, b2Vec2(-25.0f * 1.6f, -5.0f), "projection after the switch");
}

TEST_F(ShellTest, RestartKeyWhilePausedStaysPausedAndKeepsTheView) {
    Key('p');
    Keys('x', 2);
    Special(SpecialKey::Down);
    const float zoom = S().view().zoom;
    const b2Vec2 centre = S().settings().viewCenter;
    const int projections = host.projections;
    const int created = spyLog().created;
    Key('r');
    // Unlike a change of row, r replaces the scene at once, without waiting for a frame.
    EXPECT_EQ(spyLog().created, created + 1);
    EXPECT_EQ(S().settings().pause, 1);
    EXPECT_EQ(S().view().zoom, zoom);
    EXPECT_EQ(S().settings().viewCenter, centre);
    // The view is unchanged, so no new projection is needed.
    EXPECT_EQ(host.projections, projections);
    S().SimulationLoop();
    // The new scene starts at zero steps, and a frame that ran unpaused would make this 1.
    EXPECT_EQ(S().scene()->m_steps, 0);
}

TEST_F(ShellTest, ShellKeysStayInTheShellOthersReachTheScene) {
    struct Case {
        unsigned char key;
        int modifiers;
        bool reachesScene;
    };
    // The shell's letters are lower case, so their capitals go through to the scene. Ctrl holds a
    // key back even when the plain key would pass, as with 'a', while Alt does not. Keys that
    // toggle something appear once each, which the checks after the loop rely on.
    const Case cases[] = {
        {' ', 0, false},        {'[', 0, false},
        {']', 0, false},        {'p', 0, false},
        {'r', 0, false},        {'x', 0, false},
        {'z', 0, false},        {'h', 0, false},
        {'P', 0, true},         {'R', 0, true},
        {'X', 0, true},         {'Z', 0, true},
        {'H', 0, true},         {'a', 0, true},
        {'b', 0, true},         {'0', 0, true},
        {13, 0, true},          {1, 0, true},
        {'a', kAltKey, true},   {'s', kCtrlKey, false},
        {'a', kCtrlKey, false}, {'w', kCtrlKey | kShiftKey, false},
    };
    for (const Case& c : cases) {
        spyLog().keys.clear();
        Key(c.key, c.modifiers);
        // The whole log is compared, so a key passed on twice fails as well as one lost.
        EXPECT_EQ(spyLog().keys, c.reachesScene ? std::string(1, static_cast<char>(c.key)) : "")
            << "key " << static_cast<int>(c.key) << " with modifiers " << c.modifiers;
    }
    EXPECT_EQ(S().settings().pause, 1) << "only the one 'p' toggled the pause";
    EXPECT_TRUE(S().editor().helpShown) << "the one 'h' showed the help";
    EXPECT_FALSE(host.exited);
}

// Escape closes the help first; only then does it end the program.
TEST_F(ShellTest, HelpKeyShowsTheHelpAndEscapeClosesIt) {
    Key(kHelpKey);
    EXPECT_TRUE(S().editor().helpShown);
    Key(27);
    EXPECT_FALSE(S().editor().helpShown);
    EXPECT_FALSE(host.exited);
    // The help key is a toggle: the second press closes what the first opened.
    Key(kHelpKey);
    Key(kHelpKey);
    EXPECT_FALSE(S().editor().helpShown);
    // The help lists every key the shell takes, and the mouse.
    std::string listed;
    // Each input is ended by a newline and searched for with it, so "p" is not found inside
    // "space".
    for (const ShellHelpRow& row : shellHelp()) {
        listed += std::string(row.input) + "\n";
    }
    for (const char* input : {"left drag", "Shift + left drag", "right drag", "wheel", "Escape", "space",
                              "[ / ]", "p", "r", "x / z", "h", "Ctrl + s", "arrow keys, F1", "Home"}) {
        EXPECT_NE(listed.find(std::string(input) + "\n"), std::string::npos) << input;
    }
}

TEST_F(ShellTest, EveryReleaseReachesTheScene) {
    // Includes keys whose press the shell keeps for itself, and Escape, whose release must not end
    // the program.
    const std::string released = " []prxzPa\x1b";
    for (char c : released) {
        S().KeyboardUp(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(spyLog().keyUps, released);
    EXPECT_FALSE(host.exited);
}

TEST_F(ShellTest, EscapeEndsWithStatusZero) {
    Key(27);
    EXPECT_TRUE(host.exited);
    EXPECT_EQ(host.exitCode, 0);
}

TEST_F(ShellTest, SpaceLaunchesARandomBomb) {
    Key(' ');
    // Ends the test here if there is no bomb, since the next line dereferences it.
    ASSERT_NE(S().scene()->m_bomb, nullptr);
    EXPECT_EQ(S().scene()->m_bomb->GetPosition().y, 30.0f);
}

TEST_F(ShellTest, SpecialKeysPanAndHomeResets) {
    struct Case {
        SpecialKey key;
        b2Vec2 move;
    };
    // F1 pans like Left. F2 and Other stand for keys without a meaning here and must leave the
    // view alone.
    const Case cases[] = {
        {SpecialKey::Left, b2Vec2(-0.5f, 0.0f)}, {SpecialKey::F1, b2Vec2(-0.5f, 0.0f)},
        {SpecialKey::Right, b2Vec2(0.5f, 0.0f)}, {SpecialKey::Up, b2Vec2(0.0f, 0.5f)},
        {SpecialKey::Down, b2Vec2(0.0f, -0.5f)}, {SpecialKey::F2, b2Vec2(0.0f, 0.0f)},
        {SpecialKey::Other, b2Vec2(0.0f, 0.0f)},
    };
    Keys('x', 5);  // the steps are the same at every zoom
    for (const Case& c : cases) {
        // Each step is measured from the centre the previous case left, as the pans add up.
        const b2Vec2 before = S().settings().viewCenter;
        const int projections = host.projections;
        Special(c.key);
        expectNear(S().settings().viewCenter - before, c.move, "pan step");
        // A key that moves nothing must not cause a new projection either.
        EXPECT_EQ(host.projections, projections + (c.move.LengthSquared() > 0.0f ? 1 : 0))
            << static_cast<int>(c.key);
    }
    EXPECT_EQ(spyLog().keys, "") << "special keys never reach the scene";
    Special(SpecialKey::Home);
    EXPECT_EQ(S().view().zoom, 1.0f);
    EXPECT_EQ(S().settings().viewCenter, b2Vec2(0.0f, 20.0f));
}

TEST_F(ShellTest, LeftPressWithExactlyShiftStartsABombLaunch) {
    struct Case {
        int modifiers;
        bool launch;
    };
    const Case cases[] = {
        {0, false},        {kShiftKey, true}, {kShiftKey | kCtrlKey, false}, {kShiftKey | kAltKey, false},
        {kCtrlKey, false},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so a bomb or a started launch from the case before cannot
        // pass for this one's.
        S().Restart();
        spyLog().mouseDowns = 0;
        S().Mouse(MouseButton::Left, true, 300, 200, c.modifiers);
        EXPECT_EQ(S().scene()->m_spawning, c.launch) << c.modifiers;
        // The launch replaces the ordinary press: the scene sees one or the other, and Shift
        // together with another modifier counts as ordinary.
        EXPECT_EQ(spyLog().mouseDowns, c.launch ? 0 : 1) << c.modifiers;
        EXPECT_EQ(S().scene()->m_pointer, S().ScreenToWorld(300, 200)) << c.modifiers;
        // The release is the same with or without Shift.
        S().Mouse(MouseButton::Left, false, 310, 200);
        // The release launches a bomb only if the press had started one.
        EXPECT_EQ(S().scene()->m_bomb != nullptr, c.launch) << c.modifiers;
    }
}

TEST_F(ShellTest, RightDragKeepsTheGrabbedPointUnderTheCursor) {
    Keys('x', 4);
    const b2Vec2 grabbed = S().ScreenToWorld(300, 300);
    S().Mouse(MouseButton::Right, true, 300, 300);
    // Includes a point outside the window, as a drag may leave it, and ends where it began. The
    // grabbed point is compared at every stop, so an error that builds up along the path would
    // show.
    const int path[][2] = {{320, 310}, {500, 100}, {-40, 800}, {300, 300}};
    for (const auto& p : path) {
        S().MouseMotion(p[0], p[1]);
        expectNear(S().ScreenToWorld(p[0], p[1]), grabbed, "under the cursor");
    }
    S().Mouse(MouseButton::Right, false, 300, 300);
    const b2Vec2 centre = S().settings().viewCenter;
    S().MouseMotion(600, 600);
    EXPECT_EQ(S().settings().viewCenter, centre) << "released: no more panning";
    // A move with a button held also reached the scene.
    EXPECT_EQ(S().scene()->m_pointer, S().ScreenToWorld(600, 600));
}

TEST_F(ShellTest, RateSpinnerReachesTheSceneEachFrame) {
    S().hertz() = 30.0f;
    // The frame copies the spinner's rate over the one in the settings, so this 99 must be gone
    // afterwards.
    S().settings().hertz = 99.0f;
    S().SimulationLoop();
    EXPECT_EQ(S().settings().hertz, 30.0f);
}

TEST_F(ShellTest, ButtonsPauseSingleStepAndRestart) {
    S().Pause();
    EXPECT_EQ(S().settings().pause, 1);
    S().Pause();
    EXPECT_EQ(S().settings().pause, 0);
    // Called while running, it also pauses: the first frame takes the one step and the second
    // takes none.
    S().SingleStep();
    S().SimulationLoop();
    S().SimulationLoop();
    EXPECT_EQ(S().settings().pause, 1);
    EXPECT_EQ(S().scene()->m_steps, 1);
    Keys('z', 2);
    const float zoom = S().view().zoom;
    S().Restart();
    EXPECT_EQ(S().view().zoom, zoom);
    EXPECT_EQ(S().scene()->m_steps, 0);
    S().Exit(3);
    EXPECT_EQ(host.exitCode, 3);
}

// A scene with one option, a number; it notes what it was handed.
class OptionScene : public Test {
public:
    static Test* Create() { return new OptionScene; }
    std::any KeptOptions() const override { return m_number; }
    void TakeOptions(const std::any& options) override {
        // The pointer form of any_cast gives null for an empty value instead of throwing. Nothing
        // handed over is logged as -1, which keeps it apart from a kept 0.
        const int* kept = std::any_cast<int>(&options);
        handed().push_back(kept ? *kept : -1);
        m_number = kept ? *kept : 0;
    }
    // The log is static, so it outlives the scenes and gathers entries across restarts and shells;
    // a test has to clear it first.
    static std::vector<int>& handed() {
        static std::vector<int> log;
        return log;
    }
    int m_number = 0;
};

Test* openAsOptionScene(const char*) {
    return new OptionScene;
}

// The shell hands a new scene what the last scene of its row kept: on r,
// on the panel's Restart and on coming back from another row or a file;
// never another row's, and nothing after a fresh start.
TEST(ShellOptions, NextSceneOfTheRowGetsWhatTheLastOneKept) {
    // Both rows make the same type, so options handed to the wrong row would be accepted and show
    // up as a wrong number. The null entry ends the table.
    const TestRegistryEntry table[] = {
        {"first", OptionScene::Create}, {"second", OptionScene::Create}, {nullptr, nullptr}};
    const SceneFileHooks files = {openAsOptionScene, nullptr, nullptr};
    HeadlessHost host;
    std::unique_ptr<Shell> shell;
    // The cast holds because both rows and the file hook create an OptionScene.
    auto number = [&shell] { return static_cast<OptionScene*>(shell->scene())->m_number; };
    auto choose = [&shell](int row) {
        shell->table().selection = row;
        shell->SimulationLoop();
    };
    OptionScene::handed().clear();
    shell.reset(new Shell(host, table, &files));
    static_cast<OptionScene*>(shell->scene())->m_number = 5;
    shell->Keyboard('r');
    EXPECT_EQ(number(), 5);
    shell->Restart();
    EXPECT_EQ(number(), 5);
    // A requested restart waits for the frame, so the loop has to run before the number is read.
    shell->RequestRestart();
    shell->SimulationLoop();
    EXPECT_EQ(number(), 5);

    choose(1);
    EXPECT_EQ(number(), 0);
    static_cast<OptionScene*>(shell->scene())->m_number = 7;
    choose(0);
    // Row 0's 5 was kept while row 1 was open, and row 1's 7 did not replace it.
    EXPECT_EQ(number(), 5);
    shell->OpenFile("level.json");
    EXPECT_EQ(number(), 0);
    choose(1);
    EXPECT_EQ(number(), 7);

    shell.reset();
    // What the rows kept goes with the old shell, so the same table starts from nothing again.
    shell.reset(new Shell(host, table, &files));
    EXPECT_EQ(number(), 0);
    shell.reset();
    // What each new scene was handed: nothing at the first start, 5 three
    // times, nothing for row 1, 5, nothing for the file, 7, nothing again.
    EXPECT_EQ(OptionScene::handed(), (std::vector<int>{-1, 5, 5, 5, -1, 5, -1, 7, -1}));
}

}  // namespace

namespace {

// Two shells in one process share nothing: each has its own scene, settings,
// view, document, host and panel, and input to one never reaches the other.
TEST(TwoShells, LiveSideBySideAndShareNothing) {
    SpyTable table;
    // The windows differ in size so that a viewport or panel position taken from the other shell
    // would be noticed.
    ShellWithPanel a(table.Entries(), nullptr, nullptr, 1152, 720);
    ShellWithPanel b(table.Entries(), nullptr, nullptr, 800, 600);
    a.panel->Keyboard('p');
    a.panel->Keyboard(']');
    b.panel->Keyboard(' ');
    b.panel->Keyboard(kHelpKey);
    // One frame each: a's takes up the selected row while paused, b's makes one step.
    a.shell->SimulationLoop();
    b.shell->SimulationLoop();
    // Pressed after the frame because the switch to row 1 resets the view and would undo an
    // earlier zoom.
    a.panel->Keyboard('x');

    EXPECT_EQ(a.shell->settings().pause, 1);
    EXPECT_EQ(b.shell->settings().pause, 0);
    EXPECT_EQ(a.shell->table().index, 1);
    EXPECT_EQ(b.shell->table().index, 0);
    EXPECT_NE(a.shell->scene(), b.shell->scene());
    EXPECT_FLOAT_EQ(a.shell->view().zoom, 0.9f);
    EXPECT_FLOAT_EQ(b.shell->view().zoom, 1.0f);
    EXPECT_EQ(a.shell->scene()->m_bomb, nullptr);
    EXPECT_NE(b.shell->scene()->m_bomb, nullptr);
    EXPECT_EQ(a.shell->scene()->m_steps, 0) << "paused";
    EXPECT_EQ(b.shell->scene()->m_steps, 1);
    EXPECT_FALSE(a.shell->editor().helpShown);
    EXPECT_TRUE(b.shell->editor().helpShown);
    EXPECT_EQ(a.host.viewport[2], 1152 - kPanelWidth);
    EXPECT_EQ(b.host.viewport[2], 800 - kPanelWidth);
    EXPECT_EQ(a.host.frames, 1);
    EXPECT_EQ(b.host.frames, 1);

    // Each panel is built in its own ImGui context, for its own window.
    ASSERT_NE(a.panel->FindItem("Quit"), nullptr);
    ASSERT_NE(b.panel->FindItem("Quit"), nullptr);
    // The panel is at the right of its window, so in the 1152 pixel window the button lies beyond
    // the whole width of the other one.
    EXPECT_GT(a.panel->FindItem("Quit")->x0, 800.0f);
    EXPECT_LT(b.panel->FindItem("Quit")->x0, 800.0f);
    EXPECT_NE(b.panel->FindItem("Help overlay"), nullptr);
    EXPECT_EQ(a.panel->FindItem("Help overlay"), nullptr);

    // The path is written straight into a's buffer, bounded by its size; b must still show its
    // initial name.
    std::snprintf(a.shell->PathField(), Shell::kPathFieldSize, "%s", "a.json");
    EXPECT_STREQ(b.shell->PathField(), "world.json");
    b.panel->Keyboard(27);  // closes b's help
    // With the help closed, the second Escape ends b's program and leaves a running.
    b.panel->Keyboard(27);
    EXPECT_TRUE(b.host.exited);
    EXPECT_FALSE(a.host.exited);
}

}  // namespace
