// Every scene of the table under a storm of input through the panel and the
// shell, as the window delivers it: keys the shell and the scenes know and
// random others, mouse presses, drags and releases with and without
// modifiers, wheel turns, clicks on the panel, settings within the panel's
// limits, window resizes (down to nothing), restarts and scene switches.
// Nothing may abort or leak, and every body must stay at a finite place.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/ShellFixture.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

const int kFramesPerScene = 5000;

int tableRows() {
    int rows = 0;
    while (g_testEntries[rows].factory != nullptr) {
        ++rows;
    }
    return rows;
}

// The keys of the shell and of every scene, in both cases, digits for the
// panel's fields, Enter, Backspace and Escape. The scene switch keys come
// as their own event, less often.
const std::string kKnownKeys = " prxzabdefmqsw PRXZABDEFMQSW 0123456789.-e\r\b\x1b";
const int kSpecialKeys[] = {GLUT_KEY_LEFT,    GLUT_KEY_RIGHT,  GLUT_KEY_UP,     GLUT_KEY_DOWN,
                            GLUT_KEY_HOME,    GLUT_KEY_F1,     GLUT_KEY_F5,     GLUT_KEY_END,
                            GLUT_KEY_PAGE_UP, GLUT_KEY_DELETE, GLUT_KEY_INSERT, GLUT_KEY_SHIFT_L,
                            GLUT_KEY_CTRL_R};
const int kModifiers[] = {0,
                          GLUT_ACTIVE_SHIFT,
                          GLUT_ACTIVE_SHIFT,
                          GLUT_ACTIVE_CTRL,
                          GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL,
                          GLUT_ACTIVE_ALT};

// The storm on one row of the table: each event is a row of the table
// below, with a random set of modifier keys held.
class ShellStorm {
public:
    ShellStorm(int row, PanelHost* host)
        : m_row(row), m_host(host), m_storm(7919u * static_cast<unsigned>(row) + 1u) {
        Storm& s = m_storm;
        m_table = {
            {"known key", 25, [&s] { PanelKeyboard(s.Key(kKnownKeys), 0, 0); }},
            {"any key", 3, [&s] { PanelKeyboard(static_cast<unsigned char>(s.Int(1, 255)), 0, 0); }},
            {"key up", 12, [&s] { PanelKeyboardUp(s.Key(kKnownKeys), 0, 0); }},
            {"special key", 4, [&s] { PanelKeyboardSpecial(s.Pick(kSpecialKeys), 0, 0); }},
            {"mouse down", 6,
             [this] {
                 int x = m_storm.Int(0, Width() - 1), y = m_storm.Int(0, Height() - 1);
                 if (m_storm.Chance(0.5)) {
                     OnSomeBody(&x, &y);
                 }
                 PanelMouse(Button(), GLUT_DOWN, x, y);
             }},
            {"mouse up", 6,
             [this] {
                 PanelMouse(Button(), GLUT_UP, m_storm.Int(-50, Width() + 50),
                            m_storm.Int(-50, Height() + 50));
             }},
            {"drag", 16,
             [this] {
                 PanelMouseMotion(m_storm.Int(-200, Width() + 200), m_storm.Int(-200, Height() + 200));
             }},
            {"hover", 3,
             [this] { PanelPassiveMotion(m_storm.Int(0, Width() - 1), m_storm.Int(0, Height() - 1)); }},
            {"wheel", 5,
             [this] {
                 PanelMouseWheel(0, m_storm.Chance(0.5) ? 1 : -1, m_storm.Int(0, Width() - 1),
                                 m_storm.Int(0, Height() - 1));
             }},
            {"panel click", 8, [this] { ClickOnThePanel(); }},
            {"setting", 5, [this] { ChangeSetting(); }},
            {"restart", 2,
             [this] {
                 if (m_storm.Chance(0.5)) {
                     Restart(0);
                 } else {
                     PanelKeyboard('r', 0, 0);
                 }
             }},
            {"switch", 1,
             [this] {
                 if (m_storm.Chance(0.2)) {
                     PanelKeyboard(m_storm.Chance(0.5) ? ']' : '[', 0, 0);
                 }
             }},
            {"resize", 1,
             [this] {
                 if (m_storm.Chance(0.6)) {
                     PanelReshape(1152, 720);
                 } else {
                     PanelReshape(m_storm.Int(0, 1400), m_storm.Int(0, 900));
                 }
             }},
            {"bomb", 3, [this] { LaunchOrSpawn(); }},
        };
    }

    // The events before one frame.
    void Events() {
        const int events = m_storm.Int(0, 4);
        for (int e = 0; e < events; ++e) {
            m_host->modifiers = m_storm.Pick(kModifiers);
            m_last = m_storm.Act(m_table);
        }
    }
    const char* Last() const { return m_last; }

    // Scene switches come back to this test's row after a while.
    void ComeHome() {
        ShellState& s = shellState();
        if (s.testIndex != m_row) {
            if (++m_away > 20) {
                s.testSelection = m_row;
                m_away = 0;
            }
        }
    }

    // Big loads on a slow sanitized build are kept short, and so are pauses:
    // the storm is for the running scenes.
    void Calm() {
        Settings& st = shellState().settings;
        if (st.pause && m_storm.Chance(0.03)) {
            st.pause = 0;
        }
        if (st.velIters > 20 && m_storm.Chance(0.05)) {
            st.velIters = 8;
        }
        if (st.posIters > 10 && m_storm.Chance(0.05)) {
            st.posIters = 3;
        }
    }

private:
    static int Width() { return shellState().width > 0 ? shellState().width : 1; }
    static int Height() { return shellState().height > 0 ? shellState().height : 1; }
    int Button() { return m_storm.Chance(0.8) ? GLUT_LEFT_BUTTON : GLUT_RIGHT_BUTTON; }

    // The window pixel over a random body of the scene, if it is in view.
    void OnSomeBody(int* x, int* y) {
        const ShellState& s = shellState();
        std::vector<b2Body*> bodies = worldBodies(s.test->m_world);
        const b2Vec2 p = bodies[m_storm.Int(0, static_cast<int>(bodies.size()) - 1)]->GetWorldCenter();
        const b2Vec2 lo = m_host->lower, hi = m_host->upper;
        if (s.tw <= 0 || s.th <= 0 || !(hi.x > lo.x) || !(hi.y > lo.y)) {
            return;
        }
        const float u = (p.x - lo.x) / (hi.x - lo.x), v = (p.y - lo.y) / (hi.y - lo.y);
        if (u >= 0.0f && u < 1.0f && v > 0.0f && v <= 1.0f) {
            *x = static_cast<int>(u * s.tw);
            *y = static_cast<int>(s.th - v * s.th);
        }
    }

    // A click somewhere on the panel, pressed in one frame of the panel
    // and released in the next.
    void ClickOnThePanel() {
        const int x = m_storm.Int(Width() - kPanelWidth, Width() - 1);
        const int y = m_storm.Int(0, b2Min(Height() - 1, 600));
        PanelMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y);
        m_host->EndFrame();
        PanelMouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y);
    }

    // What the panel's controls can set, straight into their variables.
    void ChangeSetting() {
        ShellState& s = shellState();
        Settings& st = s.settings;
        int32* switches[] = {&st.drawShapes,
                             &st.drawJoints,
                             &st.drawAABBs,
                             &st.drawContactPoints,
                             &st.drawContactNormals,
                             &st.drawContactImpulses,
                             &st.drawFrictionImpulses,
                             &st.drawCentersOfMass,
                             &st.drawStatistics,
                             &st.drawProfile,
                             &st.warmStarting,
                             &st.timeOfImpact,
                             &st.subStepping,
                             &st.sleep,
                             &st.pause};
        switch (m_storm.Int(0, 3)) {
            case 0:
                // Many iterations are slow; mostly stay low, sometimes go to the top.
                st.velIters = m_storm.Chance(0.1) ? m_storm.Int(kVelItersMin, kVelItersMax)
                                                  : m_storm.Int(kVelItersMin, 20);
                break;
            case 1:
                st.posIters = m_storm.Chance(0.1) ? m_storm.Int(kPosItersMin, kPosItersMax)
                                                  : m_storm.Int(kPosItersMin, 10);
                break;
            case 2:
                s.settingsHz =
                    static_cast<float>(m_storm.Int(static_cast<int>(kHertzMin), static_cast<int>(kHertzMax)));
                break;
            default: {
                int32* sw = m_storm.Pick(switches);
                *sw = 1 - *sw;
            }
        }
    }

    // The scene's mouse operations with world points far off the view too.
    void LaunchOrSpawn() {
        Test* t = shellState().test;
        const b2Vec2 p(static_cast<float>(m_storm.Int(-100, 100)), static_cast<float>(m_storm.Int(-50, 100)));
        switch (m_storm.Int(0, 2)) {
            case 0:
                t->LaunchBomb();
                break;
            case 1:
                t->ShiftMouseDown(p);
                break;
            default:
                t->CompleteBombSpawn(p);
        }
    }

    int m_row;
    PanelHost* m_host;
    Storm m_storm;
    Storm::Table m_table;
    const char* m_last = "nothing";
    int m_away = 0;
};

class ShellGuard {
public:
    ShellGuard(PanelHost* host) { ShellStart(host, g_testEntries); }
    ~ShellGuard() { ShellStop(); }
};

class InputStorm : public ::testing::TestWithParam<int> {};

TEST_P(InputStorm, NothingBreaks) {
    const int row = GetParam();
    // The scenes find their data files (the race track) in the working
    // folder, as the program does in data/.
    ScratchFolder folder(ScratchFolder::kWithTrack);
    PanelContext context;
    PanelHost host;
    host.panelWidth = kPanelWidth;
    ShellGuard shell(&host);
    ShellState& s = shellState();
    PanelReshape(1152, 720);
    s.testSelection = row;
    SimulationLoop();
    ASSERT_EQ(s.testIndex, row);

    ShellStorm storm(row, &host);
    int stepped = 0;
    for (int frame = 0; frame < kFramesPerScene; ++frame) {
        storm.Events();
        storm.ComeHome();
        storm.Calm();
        SimulationLoop();
        ASSERT_TRUE(everyBodyFinite(s.test->m_world))
            << s.entry->name << ", frame " << frame << ", after " << storm.Last();
        stepped += s.settings.pause ? 0 : 1;
    }
    // The storm was mostly about running scenes.
    EXPECT_GT(stepped, kFramesPerScene / 2);
}

std::string rowName(const ::testing::TestParamInfo<int>& info) {
    std::string name = std::to_string(info.param) + "_";
    for (const char* c = g_testEntries[info.param].name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryScene, InputStorm, ::testing::Range(0, tableRows()), rowName);

}  // namespace
