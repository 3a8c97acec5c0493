// Every scene of the table under a storm of input through the panel and the
// shell, as the window delivers it: keys the shell and the scenes know and
// random others, mouse presses, drags and releases with and without
// modifiers, wheel turns, clicks on the panel, settings within the panel's
// limits, window resizes (down to nothing), restarts and scene switches.
// Nothing may abort or leak, and every body must stay at a finite place.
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
const std::string kKnownKeys = " prxzhabdefmqsw PRXZHABDEFMQSW 0123456789.-e\r\b\x1b";
const SpecialKey kSpecialKeys[] = {SpecialKey::Left,   SpecialKey::Right,  SpecialKey::Up,   SpecialKey::Down,
                                   SpecialKey::Home,   SpecialKey::F1,     SpecialKey::F5,   SpecialKey::End,
                                   SpecialKey::PageUp, SpecialKey::Insert, SpecialKey::Other};
const int kModifiers[] = {0, kShiftKey, kShiftKey, kCtrlKey, kShiftKey | kCtrlKey, kAltKey};

// The storm on one row of the table: each event is a row of the table
// below, with a random set of modifier keys held.
class ShellStorm {
public:
    ShellStorm(int row, ShellWithPanel* window)
        : m_row(row), m_window(window), m_storm(7919u * static_cast<unsigned>(row) + 1u) {
        Storm& s = m_storm;
        m_table = {
            {"known key", 25, [this, &s] { P().Keyboard(s.Key(kKnownKeys), m_mods); }},
            {"any key", 3, [this, &s] { P().Keyboard(static_cast<unsigned char>(s.Int(1, 255)), m_mods); }},
            {"key up", 12, [this, &s] { P().KeyboardUp(s.Key(kKnownKeys), m_mods); }},
            {"special key", 4, [this, &s] { P().KeyboardSpecial(s.Pick(kSpecialKeys), m_mods); }},
            {"mouse down", 6,
             [this] {
                 int x = m_storm.Int(0, Width() - 1), y = m_storm.Int(0, Height() - 1);
                 if (m_storm.Chance(0.5)) {
                     OnSomeBody(&x, &y);
                 }
                 P().Mouse(Button(), true, x, y, m_mods);
             }},
            {"mouse up", 6,
             [this] {
                 P().Mouse(Button(), false, m_storm.Int(-50, Width() + 50), m_storm.Int(-50, Height() + 50),
                           m_mods);
             }},
            {"drag", 16,
             [this] {
                 P().MouseMotion(m_storm.Int(-200, Width() + 200), m_storm.Int(-200, Height() + 200));
             }},
            {"hover", 3,
             [this] { P().PassiveMotion(m_storm.Int(0, Width() - 1), m_storm.Int(0, Height() - 1)); }},
            {"wheel", 5,
             [this] {
                 P().MouseWheel(m_storm.Chance(0.5) ? 1 : -1, m_storm.Int(0, Width() - 1),
                                m_storm.Int(0, Height() - 1));
             }},
            {"panel click", 8, [this] { ClickOnThePanel(); }},
            {"setting", 5, [this] { ChangeSetting(); }},
            {"restart", 2,
             [this] {
                 if (m_storm.Chance(0.5)) {
                     S().Restart();
                 } else {
                     P().Keyboard('r');
                 }
             }},
            {"switch", 1,
             [this] {
                 if (m_storm.Chance(0.2)) {
                     P().Keyboard(m_storm.Chance(0.5) ? ']' : '[');
                 }
             }},
            {"resize", 1,
             [this] {
                 if (m_storm.Chance(0.6)) {
                     P().Reshape(1152, 720);
                 } else {
                     P().Reshape(m_storm.Int(0, 1400), m_storm.Int(0, 900));
                 }
             }},
            {"bomb", 3, [this] { LaunchOrSpawn(); }},
        };
    }

    // The events before one frame.
    void Events() {
        const int events = m_storm.Int(0, 4);
        for (int e = 0; e < events; ++e) {
            m_mods = m_storm.Pick(kModifiers);
            m_last = m_storm.Act(m_table);
        }
    }
    const char* Last() const { return m_last; }

    // Scene switches come back to this test's row after a while.
    void ComeHome() {
        if (S().table().index != m_row) {
            if (++m_away > 20) {
                S().table().selection = m_row;
                m_away = 0;
            }
        }
    }

    // Big loads on a slow sanitized build are kept short, and so are pauses:
    // the storm is for the running scenes.
    void Calm() {
        Settings& st = S().settings();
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
    Shell& S() { return *m_window->shell; }
    Panel& P() { return *m_window->panel; }
    int Width() { return S().view().width > 0 ? S().view().width : 1; }
    int Height() { return S().view().height > 0 ? S().view().height : 1; }
    MouseButton Button() { return m_storm.Chance(0.8) ? MouseButton::Left : MouseButton::Right; }

    // The window pixel over a random body of the scene, if it is in view.
    void OnSomeBody(int* x, int* y) {
        const ShellView& view = S().view();
        std::vector<b2Body*> bodies = worldBodies(S().scene()->m_world);
        if (bodies.empty()) {
            return;
        }
        const b2Vec2 p = bodies[m_storm.Int(0, static_cast<int>(bodies.size()) - 1)]->GetWorldCenter();
        const b2Vec2 lo = m_window->host.lower, hi = m_window->host.upper;
        if (view.tw <= 0 || view.th <= 0 || !(hi.x > lo.x) || !(hi.y > lo.y)) {
            return;
        }
        const float u = (p.x - lo.x) / (hi.x - lo.x), v = (p.y - lo.y) / (hi.y - lo.y);
        if (u >= 0.0f && u < 1.0f && v > 0.0f && v <= 1.0f) {
            *x = static_cast<int>(u * view.tw);
            *y = static_cast<int>(view.th - v * view.th);
        }
    }

    // A click somewhere on the panel, pressed in one frame of the panel
    // and released in the next.
    void ClickOnThePanel() {
        const int x = m_storm.Int(Width() - kPanelWidth, Width() - 1);
        const int y = m_storm.Int(0, b2Min(Height() - 1, 600));
        P().Mouse(MouseButton::Left, true, x, y);
        m_window->host.EndFrame();
        P().Mouse(MouseButton::Left, false, x, y);
    }

    // What the panel's controls can set, straight into their variables.
    void ChangeSetting() {
        Settings& st = S().settings();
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
                st.velIters = m_storm.Chance(0.1) ? m_storm.Int(kVelIters.low, kVelIters.high)
                                                  : m_storm.Int(kVelIters.low, 20);
                break;
            case 1:
                st.posIters = m_storm.Chance(0.1) ? m_storm.Int(kPosIters.low, kPosIters.high)
                                                  : m_storm.Int(kPosIters.low, 10);
                break;
            case 2:
                S().hertz() = static_cast<float>(
                    m_storm.Int(static_cast<int>(kHertz.low), static_cast<int>(kHertz.high)));
                break;
            default: {
                int32* sw = m_storm.Pick(switches);
                *sw = 1 - *sw;
            }
        }
    }

    // The scene's mouse operations with world points far off the view too.
    void LaunchOrSpawn() {
        Test* t = S().scene();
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
    ShellWithPanel* m_window;
    int m_mods = 0;
    Storm m_storm;
    Storm::Table m_table;
    const char* m_last = "nothing";
    int m_away = 0;
};

class InputStorm : public ::testing::TestWithParam<int> {};

TEST_P(InputStorm, NothingBreaks) {
    const int row = GetParam();
    // The scenes find their data files (the race track) in the working
    // folder, as the program does in data/.
    ScratchFolder folder(ScratchFolder::kWithTrack);
    // With the program's scene file hooks: Ctrl+S saves into the scratch
    // folder, asks again, keeps backups.
    ShellWithPanel window(g_testEntries, &g_sceneFiles);
    Shell& s = *window.shell;
    s.table().selection = row;
    s.SimulationLoop();
    ASSERT_EQ(s.table().index, row);

    ShellStorm storm(row, &window);
    int stepped = 0;
    for (int frame = 0; frame < kFramesPerScene; ++frame) {
        storm.Events();
        storm.ComeHome();
        storm.Calm();
        window.host.now += 1.0 / 60.0;
        s.SimulationLoop();
        ASSERT_TRUE(everyBodyFinite(s.scene()->m_world))
            << s.SceneName() << ", frame " << frame << ", after " << storm.Last();
        stepped += s.settings().pause ? 0 : 1;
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
