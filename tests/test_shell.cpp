// The shell's view and input callbacks, headless: the pixel-to-world mapping,
// zoom and pan, the shell's keys, and what it passes on to the scene.
#include <GL/freeglut_std.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/ShellFixture.h"

namespace {

class ShellTest : public ::testing::Test {
protected:
    void Start(int panelWidth, int w = 1152, int h = 720) {
        host.panelWidth = panelWidth;
        ShellStart(&host, table.Entries());
        Resize(w, h);
    }
    void SetUp() override { Start(0); }
    void TearDown() override { ShellStop(); }

    ShellState& S() { return shellState(); }
    void Key(unsigned char key) { Keyboard(key, 0, 0); }
    void Keys(unsigned char key, int n) {
        for (int i = 0; i < n; ++i) {
            Key(key);
        }
    }

    SpyTable table;
    HeadlessHost host;
};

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
    const MappingCase cases[] = {
        {0, 576, 360, b2Vec2(0.0f, 20.0f), "centre"},
        {0, 0, 720, b2Vec2(-wide, -5.0f), "bottom left"},
        {0, 1152, 0, b2Vec2(wide, 45.0f), "top right"},
        {230, 461, 360, b2Vec2(0.0f, 20.0f), "viewport centre, panel present"},
        {230, 0, 720, b2Vec2(-narrow, -5.0f), "bottom left, panel present"},
        {230, 922, 0, b2Vec2(narrow, 45.0f), "viewport's top right, panel present"},
    };
    for (const MappingCase& c : cases) {
        ShellStop();
        Start(c.panelWidth);
        expectNear(ScreenToWorld(c.x, c.y), c.world, c.what);
        // The projection the window gets shows exactly that rectangle.
        EXPECT_EQ(host.viewport[2], 1152 - c.panelWidth) << c.what;
        EXPECT_EQ(host.viewport[3], 720) << c.what;
        expectNear(host.lower, b2Vec2(c.panelWidth ? -narrow : -wide, -5.0f), c.what);
        expectNear(host.upper, b2Vec2(c.panelWidth ? narrow : wide, 45.0f), c.what);
    }
}

TEST_F(ShellTest, ZeroHeightViewportKeepsTheLastGoodProjection) {
    const int projections = host.projections;
    const b2Vec2 lower = host.lower, upper = host.upper;
    for (int h : {0, -5}) {
        Resize(1152, h);
        Key('x');
        KeyboardSpecial(GLUT_KEY_UP, 0, 0);
        EXPECT_EQ(host.projections, projections) << h;
        EXPECT_EQ(host.lower, lower) << h;
        EXPECT_EQ(host.upper, upper) << h;
        // The last good viewport still maps pixels, with the view as it is now.
        const b2Vec2 corner = ScreenToWorld(0, 720);
        EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << h;
        SimulationLoop();
    }
    // Back to a real window: the changes made meanwhile take effect.
    Resize(800, 600);
    EXPECT_EQ(host.projections, projections + 1);
    EXPECT_FLOAT_EQ(host.upper.y - host.lower.y, 50.0f * 0.81f);
    EXPECT_FLOAT_EQ(S().settings.viewCenter.y, 21.0f);
}

TEST_F(ShellTest, ZoomKeysStopAtTheirLimitsTheWheelDoesNot) {
    Keys('x', 100);
    EXPECT_FLOAT_EQ(S().viewZoom, 0.02f);
    Keys('z', 100);
    EXPECT_FLOAT_EQ(S().viewZoom, 20.0f);
    EXPECT_FLOAT_EQ(host.upper.y - host.lower.y, 50.0f * 20.0f);

    KeyboardSpecial(GLUT_KEY_HOME, 0, 0);
    for (int i = 0; i < 60; ++i) {
        MouseWheel(0, 1, 0, 0);
    }
    EXPECT_NEAR(S().viewZoom, std::pow(1.1f, -60.0f), 1e-5f);
    EXPECT_LT(S().viewZoom, 0.02f);
    for (int i = 0; i < 100; ++i) {
        MouseWheel(0, -1, 0, 0);
    }
    EXPECT_NEAR(S().viewZoom, std::pow(1.1f, 40.0f), 0.5f);
    EXPECT_GT(S().viewZoom, 20.0f);
    // Wheel zoom keeps the centre.
    EXPECT_EQ(S().settings.viewCenter, b2Vec2(0.0f, 20.0f));
}

TEST_F(ShellTest, EndlessWheelTurnsKeepTheViewFinite) {
    for (int direction : {1, -1}) {
        for (int i = 0; i < 5000; ++i) {
            MouseWheel(0, direction, 0, 0);
        }
        EXPECT_GT(S().viewZoom, 0.0f);
        for (const b2Vec2& p : {ScreenToWorld(0, 0), ScreenToWorld(1152, 720), host.lower, host.upper}) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << direction;
        }
        EXPECT_LT(host.lower.x, host.upper.x) << direction;
    }
}

TEST_F(ShellTest, BracketsWrapAroundTheTableAndSyncThePanel) {
    const int last = table.Rows() - 1;
    Key('[');
    EXPECT_EQ(S().testSelection, last);
    EXPECT_EQ(host.syncs, 1);
    EXPECT_EQ(S().testIndex, 0) << "the scene changes only at the end of a frame";
    Key(']');
    EXPECT_EQ(S().testSelection, 0);
    EXPECT_EQ(host.syncs, 2);
    Keys(']', last);
    EXPECT_EQ(S().testSelection, last);
    SimulationLoop();
    EXPECT_EQ(S().testIndex, last);
    Key(']');
    EXPECT_EQ(S().testSelection, 0);
}

TEST_F(ShellTest, SceneSwitchResetsTheView) {
    Keys('x', 3);
    KeyboardSpecial(GLUT_KEY_RIGHT, 0, 0);
    const int created = spyLog().created;
    Key(']');
    SimulationLoop();
    EXPECT_EQ(spyLog().created, created + 1);
    EXPECT_EQ(S().testIndex, 1);
    EXPECT_EQ(S().entry, table.Entries() + 1);
    EXPECT_EQ(S().viewZoom, 1.0f);
    EXPECT_EQ(S().settings.viewCenter, b2Vec2(0.0f, 20.0f));
    expectNear(host.lower, b2Vec2(-25.0f * 1.6f, -5.0f), "projection after the switch");
}

TEST_F(ShellTest, RestartKeyWhilePausedStaysPausedAndKeepsTheView) {
    Key('p');
    Keys('x', 2);
    KeyboardSpecial(GLUT_KEY_DOWN, 0, 0);
    const float zoom = S().viewZoom;
    const b2Vec2 centre = S().settings.viewCenter;
    const int projections = host.projections;
    const int created = spyLog().created;
    Key('r');
    EXPECT_EQ(spyLog().created, created + 1);
    EXPECT_EQ(S().settings.pause, 1);
    EXPECT_EQ(S().viewZoom, zoom);
    EXPECT_EQ(S().settings.viewCenter, centre);
    EXPECT_EQ(host.projections, projections);
    SimulationLoop();
    EXPECT_EQ(S().test->m_steps, 0);
}

TEST_F(ShellTest, ShellKeysStayInTheShellOthersReachTheScene) {
    struct Case {
        unsigned char key;
        bool reachesScene;
    };
    const Case cases[] = {
        {' ', false}, {'[', false}, {']', false}, {'p', false}, {'r', false}, {'x', false},
        {'z', false}, {'P', true},  {'R', true},  {'X', true},  {'Z', true},  {'a', true},
        {'b', true},  {'0', true},  {13, true},   {1, true},
    };
    for (const Case& c : cases) {
        spyLog().keys.clear();
        Key(c.key);
        EXPECT_EQ(spyLog().keys, c.reachesScene ? std::string(1, static_cast<char>(c.key)) : "")
            << "key " << static_cast<int>(c.key);
    }
    EXPECT_EQ(S().settings.pause, 1) << "only the one 'p' toggled the pause";
    EXPECT_FALSE(host.exited);
}

TEST_F(ShellTest, EveryReleaseReachesTheScene) {
    const std::string released = " []prxzPa\x1b";
    for (char c : released) {
        KeyboardUp(static_cast<unsigned char>(c), 0, 0);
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
    ASSERT_NE(S().test->m_bomb, nullptr);
    EXPECT_EQ(S().test->m_bomb->GetPosition().y, 30.0f);
}

TEST_F(ShellTest, SpecialKeysPanAndHomeResets) {
    struct Case {
        int key;
        b2Vec2 move;
    };
    const Case cases[] = {
        {GLUT_KEY_LEFT, b2Vec2(-0.5f, 0.0f)}, {GLUT_KEY_F1, b2Vec2(-0.5f, 0.0f)},
        {GLUT_KEY_RIGHT, b2Vec2(0.5f, 0.0f)}, {GLUT_KEY_UP, b2Vec2(0.0f, 0.5f)},
        {GLUT_KEY_DOWN, b2Vec2(0.0f, -0.5f)}, {GLUT_KEY_F2, b2Vec2(0.0f, 0.0f)},
    };
    Keys('x', 5);  // the steps are the same at every zoom
    for (const Case& c : cases) {
        const b2Vec2 before = S().settings.viewCenter;
        const int projections = host.projections;
        KeyboardSpecial(c.key, 0, 0);
        expectNear(S().settings.viewCenter - before, c.move, "pan step");
        EXPECT_EQ(host.projections, projections + (c.move.LengthSquared() > 0.0f ? 1 : 0)) << c.key;
    }
    EXPECT_EQ(spyLog().keys, "") << "special keys never reach the scene";
    KeyboardSpecial(GLUT_KEY_HOME, 0, 0);
    EXPECT_EQ(S().viewZoom, 1.0f);
    EXPECT_EQ(S().settings.viewCenter, b2Vec2(0.0f, 20.0f));
}

TEST_F(ShellTest, LeftPressWithExactlyShiftStartsABombLaunch) {
    struct Case {
        int modifiers;
        bool launch;
    };
    const Case cases[] = {
        {0, false},
        {GLUT_ACTIVE_SHIFT, true},
        {GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL, false},
        {GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_ALT, false},
        {GLUT_ACTIVE_CTRL, false},
    };
    for (const Case& c : cases) {
        Restart(0);
        spyLog().mouseDowns = 0;
        host.modifiers = c.modifiers;
        Mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 300, 200);
        EXPECT_EQ(S().test->m_spawning, c.launch) << c.modifiers;
        EXPECT_EQ(spyLog().mouseDowns, c.launch ? 0 : 1) << c.modifiers;
        EXPECT_EQ(S().test->m_pointer, ScreenToWorld(300, 200)) << c.modifiers;
        // The release is the same with or without Shift.
        host.modifiers = 0;
        Mouse(GLUT_LEFT_BUTTON, GLUT_UP, 310, 200);
        EXPECT_EQ(S().test->m_bomb != nullptr, c.launch) << c.modifiers;
    }
}

TEST_F(ShellTest, RightDragKeepsTheGrabbedPointUnderTheCursor) {
    Keys('x', 4);
    const b2Vec2 grabbed = ScreenToWorld(300, 300);
    Mouse(GLUT_RIGHT_BUTTON, GLUT_DOWN, 300, 300);
    const int path[][2] = {{320, 310}, {500, 100}, {-40, 800}, {300, 300}};
    for (const auto& p : path) {
        MouseMotion(p[0], p[1]);
        expectNear(ScreenToWorld(p[0], p[1]), grabbed, "under the cursor");
    }
    Mouse(GLUT_RIGHT_BUTTON, GLUT_UP, 300, 300);
    const b2Vec2 centre = S().settings.viewCenter;
    MouseMotion(600, 600);
    EXPECT_EQ(S().settings.viewCenter, centre) << "released: no more panning";
    // A move with a button held also reached the scene.
    EXPECT_EQ(S().test->m_pointer, ScreenToWorld(600, 600));
}

TEST_F(ShellTest, RateSpinnerReachesTheSceneEachFrame) {
    S().settingsHz = 30.0f;
    S().settings.hertz = 99.0f;
    SimulationLoop();
    EXPECT_EQ(S().settings.hertz, 30.0f);
}

TEST_F(ShellTest, ButtonsPauseSingleStepAndRestart) {
    Pause(0);
    EXPECT_EQ(S().settings.pause, 1);
    Pause(0);
    EXPECT_EQ(S().settings.pause, 0);
    SingleStep(0);
    SimulationLoop();
    SimulationLoop();
    EXPECT_EQ(S().settings.pause, 1);
    EXPECT_EQ(S().test->m_steps, 1);
    Keys('z', 2);
    const float zoom = S().viewZoom;
    Restart(0);
    EXPECT_EQ(S().viewZoom, zoom);
    EXPECT_EQ(S().test->m_steps, 0);
    Exit(3);
    EXPECT_EQ(host.exitCode, 3);
}

// A scene with one option, a number; it notes what it was handed.
class OptionScene : public Test {
public:
    static Test* Create() { return new OptionScene; }
    std::any KeptOptions() const override { return m_number; }
    void TakeOptions(const std::any& options) override {
        const int* kept = std::any_cast<int>(&options);
        handed().push_back(kept ? *kept : -1);
        m_number = kept ? *kept : 0;
    }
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
    const TestRegistryEntry table[] = {
        {"first", OptionScene::Create}, {"second", OptionScene::Create}, {nullptr, nullptr}};
    const SceneFileHooks files = {openAsOptionScene, nullptr};
    HeadlessHost host;
    auto number = [] { return static_cast<OptionScene*>(shellState().test)->m_number; };
    auto choose = [](int row) {
        shellState().testSelection = row;
        SimulationLoop();
    };
    OptionScene::handed().clear();
    ShellStart(&host, table, &files);
    static_cast<OptionScene*>(shellState().test)->m_number = 5;
    Keyboard('r', 0, 0);
    EXPECT_EQ(number(), 5);
    Restart(0);
    EXPECT_EQ(number(), 5);
    RequestRestart();
    SimulationLoop();
    EXPECT_EQ(number(), 5);

    choose(1);
    EXPECT_EQ(number(), 0);
    static_cast<OptionScene*>(shellState().test)->m_number = 7;
    choose(0);
    EXPECT_EQ(number(), 5);
    ShellOpenFile("level.json");
    EXPECT_EQ(number(), 0);
    choose(1);
    EXPECT_EQ(number(), 7);

    ShellStart(&host, table, &files);
    EXPECT_EQ(number(), 0);
    ShellStop();
    // What each new scene was handed: nothing at the first start, 5 three
    // times, nothing for row 1, 5, nothing for the file, 7, nothing again.
    EXPECT_EQ(OptionScene::handed(), (std::vector<int>{-1, 5, 5, 5, -1, 5, -1, 7, -1}));
}

}  // namespace
