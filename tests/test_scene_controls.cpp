// Each scene's own controls in the panel do what their keys do: for every
// control of every scene, a scene driven by the control and one driven by
// the key end in the same state. The real panel shows them with their keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scenes/TestEntries.h"
#include "scenes/kovrel_Conveyors.h"
#include "scenes/kovrel_Explosions.h"
#include "scenes/kovrel_StickyProjectiles.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

enum class Kind { Button, Hold, CheckBox, IntSlider, FloatSlider };

struct Control {
    Kind kind;
    std::string label;
    std::string keys;
    bool on = false;     // a check box's state as shown
    float value = 0.0f;  // a slider's value as shown
    float low = 0.0f, high = 0.0f;
};

// Lists the controls a scene draws, or uses one of them.
class FakeControls : public SceneControls {
public:
    std::vector<Control> listed;
    std::string target;  // the label to use; empty: use none
    Hold hold = Idle;    // what a hold button reports
    float setTo = 0.0f;  // where a slider is moved

    bool Button(const char* label, const char* keys) override {
        note(Kind::Button, label, keys);
        return target == label;
    }
    Hold HoldButton(const char* label, const char* keys) override {
        note(Kind::Hold, label, keys);
        return target == label ? hold : Idle;
    }
    bool CheckBox(const char* label, const char* keys, bool on) override {
        note(Kind::CheckBox, label, keys).on = on;
        return target == label;
    }
    bool Slider(const char* label, const char* keys, int* value, int low, int high) override {
        Control& c = note(Kind::IntSlider, label, keys);
        c.value = static_cast<float>(*value);
        c.low = static_cast<float>(low);
        c.high = static_cast<float>(high);
        if (target == label) {
            *value = static_cast<int>(setTo);
            return true;
        }
        return false;
    }
    bool Slider(const char* label, const char* keys, float* value, float low, float high) override {
        Control& c = note(Kind::FloatSlider, label, keys);
        c.value = *value;
        c.low = low;
        c.high = high;
        if (target == label) {
            *value = setTo;
            return true;
        }
        return false;
    }

private:
    Control& note(Kind kind, const char* label, const char* keys) {
        listed.push_back(Control{kind, label, keys});
        return listed.back();
    }
};

std::vector<Control> controlsOf(Test* scene) {
    FakeControls ui;
    scene->Controls(&ui);
    return ui.listed;
}

const Control* findControl(const std::vector<Control>& controls, const std::string& label) {
    for (const Control& c : controls) {
        if (c.label == label) {
            return &c;
        }
    }
    return nullptr;
}

// A slider's value as the scene shows it now.
float shownValue(Test* scene, const std::string& label) {
    const std::vector<Control> controls = controlsOf(scene);
    const Control* c = findControl(controls, label);
    return c ? c->value : -1.0f;
}

void use(Test* scene, const std::string& label, SceneControls::Hold hold = SceneControls::Idle,
         float setTo = 0.0f) {
    FakeControls ui;
    ui.target = label;
    ui.hold = hold;
    ui.setTo = setTo;
    scene->Controls(&ui);
}

// What a scene has come to: every body, and the lines of its last frame.
struct SceneState {
    std::vector<float> numbers;
    std::vector<std::string> lines;
};

SceneState stateOf(SceneRunner& runner) {
    SceneState s;
    for (b2Body* b : worldBodies(runner.Scene()->m_world)) {
        const b2Vec2 p = b->GetPosition(), v = b->GetLinearVelocity();
        s.numbers.insert(s.numbers.end(), {p.x, p.y, b->GetAngle(), v.x, v.y, b->GetAngularVelocity()});
    }
    s.lines = runner.recorder.Lines();
    return s;
}

void expectSameState(const SceneState& key, const SceneState& control, const std::string& what) {
    EXPECT_EQ(control.lines, key.lines) << what;
    ASSERT_EQ(control.numbers.size(), key.numbers.size()) << what;
    for (size_t i = 0; i < key.numbers.size(); ++i) {
        ASSERT_NEAR(control.numbers[i], key.numbers[i], 1e-5f) << what << ", number " << i;
    }
}

const int kWarmUp = 30, kHeld = 60, kAfter = 60;

class SceneControlsTest : public ::testing::TestWithParam<int> {
protected:
    // The race reads its track from the working folder.
    void SetUp() override {
        ASSERT_NE(getcwd(m_cwd, sizeof m_cwd), nullptr);
        ASSERT_EQ(chdir(sourcePath("data").c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(m_cwd), 0); }

    // A fresh scene of the row, after a few frames.
    void Fresh(SceneRunner& runner) {
        std::srand(1);
        runner.Set(g_testEntries[GetParam()].factory());
        runner.Frames(kWarmUp);
    }
    const char* Name() const { return g_testEntries[GetParam()].name; }

private:
    char m_cwd[4096];
};

}  // namespace

TEST_P(SceneControlsTest, EachControlDoesWhatItsKeyDoes) {
    std::vector<Control> controls;
    {
        SceneRunner runner;
        Fresh(runner);
        controls = controlsOf(runner.Scene());
    }
    for (const Control& c : controls) {
        const std::string what = std::string(Name()) + ": " + c.label + " (" + c.keys + ")";
        ASSERT_FALSE(c.keys.empty()) << what << " shows no key";
        const unsigned char key = static_cast<unsigned char>(c.keys[0]);
        SceneRunner byKey, byControl;
        Fresh(byKey);
        SceneState keyState;
        switch (c.kind) {
            case Kind::Button:
            case Kind::CheckBox:
                byKey.Scene()->Keyboard(key);
                byKey.Scene()->KeyboardUp(key);
                byKey.Frames(kAfter);
                keyState = stateOf(byKey);
                Fresh(byControl);
                use(byControl.Scene(), c.label);
                byControl.Frames(kAfter);
                break;
            case Kind::Hold:
                byKey.Scene()->Keyboard(key);
                byKey.Frames(kHeld);
                byKey.Scene()->KeyboardUp(key);
                byKey.Frames(kAfter);
                keyState = stateOf(byKey);
                Fresh(byControl);
                use(byControl.Scene(), c.label, SceneControls::Pressed);
                for (int i = 0; i < kHeld; ++i) {
                    byControl.Frame();
                    use(byControl.Scene(), c.label, SceneControls::Held);
                }
                use(byControl.Scene(), c.label, SceneControls::Released);
                byControl.Frames(kAfter);
                break;
            case Kind::IntSlider:
            case Kind::FloatSlider: {
                // The first key moves the value up, the second down; the
                // slider moved to where the first key took it does the same.
                ASSERT_EQ(c.keys.size(), 3u) << what;
                byKey.Scene()->Keyboard(key);
                const float up = shownValue(byKey.Scene(), c.label);
                EXPECT_TRUE(up > c.value || c.value == c.high) << what;
                byKey.Frames(kAfter);
                keyState = stateOf(byKey);
                Fresh(byControl);
                use(byControl.Scene(), c.label, SceneControls::Idle, up);
                byControl.Frames(kAfter);

                byKey.Scene()->Keyboard(static_cast<unsigned char>(c.keys[2]));
                EXPECT_LT(shownValue(byKey.Scene(), c.label), up) << what;
                // Beyond its ends the slider holds at them, as the keys do.
                use(byKey.Scene(), c.label, SceneControls::Idle, c.high * 10.0f + 10.0f);
                EXPECT_EQ(shownValue(byKey.Scene(), c.label), c.high) << what;
                use(byKey.Scene(), c.label, SceneControls::Idle, c.low - 10.0f);
                EXPECT_EQ(shownValue(byKey.Scene(), c.label), c.low) << what;
                break;
            }
        }
        expectSameState(keyState, stateOf(byControl), what);
        if (c.kind == Kind::CheckBox) {
            const std::vector<Control> after = controlsOf(byControl.Scene());
            const Control* box = findControl(after, c.label);
            ASSERT_NE(box, nullptr) << what;
            EXPECT_EQ(box->on, !c.on) << what << ": the box shows the switch";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneControlsTest, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char* p = g_testEntries[info.param].name; *p; ++p) {
                                 if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

// The scenes the user drives or aims have controls; which ones, so that a
// control that goes missing is noticed.
TEST(SceneControlsList, ScenesOfferTheirActions) {
    struct Expected {
        const char* scene;
        std::vector<std::string> labels;
    };
    const Expected expected[] = {
        {"Explosions", {"Blast", "Next method", "Rays", "Pause after blast"}},
        {"Buoyancy", {}},
        {"Buoyancy - boat", {"Drive"}},
        {"One-way walls example", {"Run left", "Run right", "Jump"}},
        {"One-way walls", {}},
        {"Top-down car race", {"Forward", "Reverse", "Steer left", "Steer right"}},
        {"Hovercar suspension", {"Left", "Right", "Up"}},
        {"Sticky projectiles", {"Fire", "Speed", "Stick by weld joint", "Arrow picture"}},
        {"Trajectories", {"Speed", "Launch", "Reset", "Computer: launch", "Computer: reset"}},
        {"Conveyor belts",
         {"Circle left", "Circle right", "Circle jump", "Trapezoid left", "Trapezoid right"}},
    };
    SceneRunner runner;
    for (int row = 0; g_testEntries[row].factory; ++row) {
        ASSERT_STREQ(g_testEntries[row].name, expected[row].scene);
        runner.Set(g_testEntries[row].factory());
        std::vector<std::string> labels;
        for (const Control& c : controlsOf(runner.Scene())) {
            labels.push_back(c.label);
        }
        EXPECT_EQ(labels, expected[row].labels) << expected[row].scene;
    }
}

// The real panel with real scenes: the section under the list shows each
// control with its key, and a click or a held press reaches the scene.
class PanelSceneSection : public ::testing::Test {
protected:
    PanelSceneSection() : withPanel((DebugDraw::SetDefaultOutput(&recorder), g_testEntries)) {
        S().SimulationLoop();
    }
    ~PanelSceneSection() override { DebugDraw::SetDefaultOutput(nullptr); }

    Shell& S() { return *withPanel.shell; }
    Panel& P() { return *withPanel.panel; }
    void Press(const char* label, bool down) {
        const PanelItem* item = P().FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        const int x = static_cast<int>((item->x0 + item->x1) / 2),
                  y = static_cast<int>((item->y0 + item->y1) / 2);
        P().PassiveMotion(x, y);
        S().SimulationLoop();
        P().Mouse(MouseButton::Left, down, x, y);
        S().SimulationLoop();
    }
    void Choose(int row) {
        S().table().selection = row;
        S().SimulationLoop();
        S().SimulationLoop();
    }

    DrawRecorder recorder;
    ShellWithPanel withPanel;
};

std::string g_clipboard;
void keepClipboard(void*, const char* text) {
    g_clipboard = text;
}

TEST_F(PanelSceneSection, ShowsTheScenesControlsWithTheirKeysUnderTheList) {
    P().MakeCurrent();
    ImGuiIO& io = ImGui::GetIO();
    io.SetClipboardTextFn = keepClipboard;
    ImGui::NewFrame();
    ImGui::LogToClipboard();
    P().Build(1152, 720);
    ImGui::LogFinish();
    ImGui::Render();
    const std::string shown = g_clipboard;
    const char* inOrder[] = {
        "{ Explosions }", "[ Blast (b) ]", "[ Next method (a) ]", "Rays (w/s)", "[ ] Pause after blast (q)",
        "Vel Iters"};
    size_t at = 0;
    for (const char* text : inOrder) {
        const size_t found = shown.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << " in\n" << shown;
        at = found;
    }
}

TEST_F(PanelSceneSection, ClickAndHoldReachTheScene) {
    // Explosions: the check box switches the pause after a blast.
    auto* explosions = static_cast<kovrel_Explosions*>(S().scene());
    const bool before = explosions->pauseAfterBlast();
    Press("Pause after blast", true);
    Press("Pause after blast", false);
    EXPECT_EQ(explosions->pauseAfterBlast(), !before);

    // Sticky projectiles: "Fire" fires one arrow.
    Choose(7);
    auto* sticky = static_cast<kovrel_StickyProjectiles*>(S().scene());
    const int bodies = sticky->m_world->GetBodyCount();
    Press("Fire", true);
    Press("Fire", false);
    EXPECT_EQ(sticky->m_world->GetBodyCount(), bodies + 1);

    // Conveyor belts: the circle's belt runs while its button is held.
    Choose(9);
    auto* conveyors = static_cast<kovrel_Conveyors*>(S().scene());
    Press("Circle left", true);
    S().SimulationLoop();
    EXPECT_EQ(conveyors->m_circleSurface.speed, -5.0f);
    Press("Circle left", false);
    EXPECT_EQ(conveyors->m_circleSurface.speed, 0.0f);
}

// Every control of every scene, with its keys, shows whole: nothing reaches
// past the right edge of the scene list, which spans the panel's width (less
// the scroll bar in a low window). "Particles (w/s)" is the longest label.
TEST_F(PanelSceneSection, EveryControlShowsWholeWithItsKeys) {
    static_cast<kovrel_Explosions*>(S().scene())->setExplosionType(ExplosionType::Particle);
    const int sizes[][2] = {{1152, 720}, {640, 400}};
    for (const auto& size : sizes) {
        P().Reshape(size[0], size[1]);
        for (int row = 0; g_testEntries[row].factory; ++row) {
            Choose(row);
            const PanelItem* list = P().FindItem("");
            ASSERT_NE(list, nullptr);
            for (const Control& c : controlsOf(S().scene())) {
                const PanelItem* item = P().FindItem(c.label.c_str());
                ASSERT_NE(item, nullptr) << c.label;
                EXPECT_LE(item->x1, list->x1 + 0.5f) << g_testEntries[row].name << ": " << c.label << " ("
                                                     << c.keys << ") in " << size[0] << " x " << size[1];
            }
        }
    }
}

namespace {

// The help overlay lists the running scene's controls with their keys, for
// every scene.
TEST_F(PanelSceneSection, TheHelpListsEveryScenesControlsWithTheirKeys) {
    S().ToggleHelp();
    for (int row = 0; g_testEntries[row].factory; ++row) {
        Choose(row);
        S().SimulationLoop();  // the help fits its new rows from their first frame on
        const PanelItem* help = P().FindItem("Help overlay");
        ASSERT_NE(help, nullptr) << g_testEntries[row].name;
        const std::vector<Control> controls = controlsOf(S().scene());
        const std::string title =
            std::string(g_testEntries[row].name) + (controls.empty() ? ": no keys of its own" : ":");
        EXPECT_NE(P().FindItem(title.c_str()), nullptr) << title;
        for (const Control& c : controls) {
            const PanelItem* keys = P().FindItem(c.keys.c_str());
            ASSERT_NE(keys, nullptr) << g_testEntries[row].name << ": " << c.label << " (" << c.keys << ")";
            EXPECT_GE(keys->y0, help->y0) << c.keys;
            EXPECT_LE(keys->y1, help->y1) << c.keys;
        }
    }
}

}  // namespace
