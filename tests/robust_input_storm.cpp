// Every scene of the table under a storm of input through the panel and the
// shell, as the window delivers it: keys the shell and the scenes know and
// random others, mouse presses, drags and releases with and without
// modifiers, wheel turns, clicks on the panel, settings within the panel's
// limits, window resizes (down to nothing), restarts and scene switches.
// Nothing may abort or leak, and every body must stay at a finite place.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/ShellFixture.h"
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

class Storm {
public:
    Storm(int row, PanelHost* host)
        : m_row(row), m_host(host), m_rng(7919u * static_cast<unsigned>(row) + 1u) {}

    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p; }

    void Event() {
        ShellState& s = shellState();
        const int w = s.width > 0 ? s.width : 1, h = s.height > 0 ? s.height : 1;
        const int kind = Int(0, 99);
        m_host->modifiers = kModifiers[Int(0, 5)];
        if (kind < 25) {
            PanelKeyboard(
                static_cast<unsigned char>(kKnownKeys[Int(0, static_cast<int>(kKnownKeys.size()) - 1)]), 0,
                0);
        } else if (kind < 28) {
            PanelKeyboard(static_cast<unsigned char>(Int(1, 255)), 0, 0);
        } else if (kind < 40) {
            PanelKeyboardUp(
                static_cast<unsigned char>(kKnownKeys[Int(0, static_cast<int>(kKnownKeys.size()) - 1)]), 0,
                0);
        } else if (kind < 44) {
            PanelKeyboardSpecial(kSpecialKeys[Int(0, sizeof kSpecialKeys / sizeof kSpecialKeys[0] - 1)], 0,
                                 0);
        } else if (kind < 50) {
            int x = Int(0, w - 1), y = Int(0, h - 1);
            if (Chance(0.5)) {
                OnSomeBody(&x, &y);
            }
            PanelMouse(Chance(0.8) ? GLUT_LEFT_BUTTON : GLUT_RIGHT_BUTTON, GLUT_DOWN, x, y);
        } else if (kind < 56) {
            PanelMouse(Chance(0.8) ? GLUT_LEFT_BUTTON : GLUT_RIGHT_BUTTON, GLUT_UP, Int(-50, w + 50),
                       Int(-50, h + 50));
        } else if (kind < 72) {
            PanelMouseMotion(Int(-200, w + 200), Int(-200, h + 200));
        } else if (kind < 75) {
            PanelPassiveMotion(Int(0, w - 1), Int(0, h - 1));
        } else if (kind < 80) {
            PanelMouseWheel(0, Chance(0.5) ? 1 : -1, Int(0, w - 1), Int(0, h - 1));
        } else if (kind < 88) {
            // A click somewhere on the panel.
            const int x = Int(w - kPanelWidth, w - 1), y = Int(0, b2Min(h - 1, 600));
            PanelMouse(GLUT_LEFT_BUTTON, GLUT_DOWN, x, y);
            m_host->EndFrame();
            PanelMouse(GLUT_LEFT_BUTTON, GLUT_UP, x, y);
        } else if (kind < 93) {
            ChangeSetting();
        } else if (kind < 95) {
            if (Chance(0.5)) {
                Restart(0);
            } else {
                PanelKeyboard('r', 0, 0);
            }
        } else if (kind < 96) {
            if (Chance(0.2)) {
                PanelKeyboard(Chance(0.5) ? ']' : '[', 0, 0);
            }
        } else if (kind < 97) {
            if (Chance(0.6)) {
                PanelReshape(1152, 720);
            } else {
                PanelReshape(Int(0, 1400), Int(0, 900));
            }
        } else {
            LaunchOrSpawn();
        }
    }

    // The window pixel over a random body of the scene, if it is in view.
    void OnSomeBody(int* x, int* y) {
        const ShellState& s = shellState();
        std::vector<b2Body*> bodies = worldBodies(s.test->m_world);
        const b2Vec2 p = bodies[Int(0, static_cast<int>(bodies.size()) - 1)]->GetWorldCenter();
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
        switch (Int(0, 3)) {
            case 0:
                // Many iterations are slow; mostly stay low, sometimes go to the top.
                st.velIters = Chance(0.1) ? Int(kVelItersMin, kVelItersMax) : Int(kVelItersMin, 20);
                break;
            case 1:
                st.posIters = Chance(0.1) ? Int(kPosItersMin, kPosItersMax) : Int(kPosItersMin, 10);
                break;
            case 2:
                s.settingsHz =
                    static_cast<float>(Int(static_cast<int>(kHertzMin), static_cast<int>(kHertzMax)));
                break;
            default: {
                int32* sw = switches[Int(0, sizeof switches / sizeof switches[0] - 1)];
                *sw = 1 - *sw;
            }
        }
    }

    // The scene's mouse operations with world points far off the view too.
    void LaunchOrSpawn() {
        Test* t = shellState().test;
        const b2Vec2 p(static_cast<float>(Int(-100, 100)), static_cast<float>(Int(-50, 100)));
        switch (Int(0, 2)) {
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
        if (st.pause && Chance(0.03)) {
            st.pause = 0;
        }
        if (st.velIters > 20 && Chance(0.05)) {
            st.velIters = 8;
        }
        if (st.posIters > 10 && Chance(0.05)) {
            st.posIters = 3;
        }
    }

private:
    int m_row;
    PanelHost* m_host;
    std::mt19937 m_rng;
    int m_away = 0;
};

::testing::AssertionResult everyBodyFinite(b2World* world) {
    int i = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext(), ++i) {
        const b2Vec2 p = b->GetPosition();
        const b2Vec2 v = b->GetLinearVelocity();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(b->GetAngle()) ||
            !std::isfinite(v.x) || !std::isfinite(v.y)) {
            return ::testing::AssertionFailure() << "body " << i << " at (" << p.x << ", " << p.y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The scenes find their data files (the race track) in the working folder,
// as the program does in data/.
class InDataFolder {
public:
    InDataFolder() {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            m_cwd = cwd;
        }
        EXPECT_EQ(chdir(sourcePath("data").c_str()), 0);
    }
    ~InDataFolder() {
        if (!m_cwd.empty()) {
            EXPECT_EQ(chdir(m_cwd.c_str()), 0);
        }
    }

private:
    std::string m_cwd;
};

class ShellGuard {
public:
    ShellGuard(PanelHost* host) { ShellStart(host, g_testEntries); }
    ~ShellGuard() { ShellStop(); }
};

class InputStorm : public ::testing::TestWithParam<int> {};

TEST_P(InputStorm, NothingBreaks) {
    const int row = GetParam();
    InDataFolder folder;
    PanelContext context;
    PanelHost host;
    host.panelWidth = kPanelWidth;
    ShellGuard shell(&host);
    ShellState& s = shellState();
    PanelReshape(1152, 720);
    s.testSelection = row;
    SimulationLoop();
    ASSERT_EQ(s.testIndex, row);

    Storm storm(row, &host);
    int stepped = 0;
    for (int frame = 0; frame < kFramesPerScene; ++frame) {
        const int events = storm.Int(0, 4);
        for (int e = 0; e < events; ++e) {
            storm.Event();
        }
        storm.ComeHome();
        storm.Calm();
        SimulationLoop();
        ASSERT_TRUE(everyBodyFinite(s.test->m_world)) << s.entry->name << ", frame " << frame;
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
