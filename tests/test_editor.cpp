// The window as a world editor, through the shell and its panel as the
// window has them: a click selects (a drag still grabs), the selection is
// drawn and inspected, every value can be typed and goes through the scene
// file reader's checks, Delete removes, Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y)
// undo and redo every edit, move and delete, and what a save writes
// afterwards is the world as edited, names and all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "scenefile/Sarnex.h"
#include "scenes/kovrel_SceneFile.h"
#include "tests/EveryKindWorld.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const b2Color kSelectionColor(1.0f, 0.8f, 0.2f);

bool isSelectionColor(const b2Color& c) {
    return c.r == kSelectionColor.r && c.g == kSelectionColor.g && c.b == kSelectionColor.b;
}

// A saved world in a form that does not depend on the order of its lists:
// each body with its fixtures as the file has them, and each joint with the
// names of its bodies instead of their places. Bodies and joints must be
// named.
std::multiset<std::string> canonical(const std::string& text) {
    Json::Value root;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    std::multiset<std::string> items;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    std::vector<std::string> names;
    for (const Json::Value& body : root["body"]) {
        names.push_back(body["name"].asString());
        items.insert("body " + Json::writeString(writer, body));
    }
    for (Json::Value joint : root["joint"]) {
        joint["bodyA"] = names.at(joint["bodyA"].asUInt());
        joint["bodyB"] = names.at(joint["bodyB"].asUInt());
        items.insert("joint " + Json::writeString(writer, joint));
    }
    return items;
}

class EditorTest : public ::testing::Test {
protected:
    EditorTest() : folder(ScratchFolder::kWithTrack) {
        DebugDraw::SetDefaultOutput(&recorder);
        writeFile("level.json", readFile(sourcePath("tests/data/scenetool/valid.json")));
        window.reset(new ShellWithPanel(g_testEntries, &g_sceneFiles));
        Frame();
    }
    ~EditorTest() override {
        window.reset();
        DebugDraw::SetDefaultOutput(nullptr);
    }

    Shell& S() { return *window->shell; }
    Panel& P() { return *window->panel; }
    EditorState& E() { return S().editor(); }
    ::Test& Scene() { return *S().scene(); }
    PanelHost& Host() { return window->host; }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            recorder.Clear();
            S().SimulationLoop();
        }
    }
    void Open(const std::string& path, bool paused = true) {
        S().settings().pause = paused ? 1 : 0;
        S().OpenFile(path.c_str());
        Frame();
    }
    b2Body* Named(const char* name) { return Scene().Names().getBodyByName(name); }

    // The window pixel of a world point.
    void Pixel(const b2Vec2& p, int* x, int* y) {
        const b2Vec2 lower = Host().lower, upper = Host().upper;
        const float u = (p.x - lower.x) / (upper.x - lower.x);
        const float v = (p.y - lower.y) / (upper.y - lower.y);
        *x = static_cast<int>(std::lround(u * static_cast<float>(Host().viewport[2])));
        *y = static_cast<int>(std::lround((1.0f - v) * static_cast<float>(Host().viewport[3])));
    }
    // A click as a person makes it, on a world point.
    void ClickAt(const b2Vec2& p) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        P().PassiveMotion(x, y);
        Frame();
        P().Mouse(MouseButton::Left, true, x, y);
        Frame();
        P().Mouse(MouseButton::Left, false, x, y);
        Frame();
    }
    // Press, move in steps, release.
    void DragFromTo(const b2Vec2& from, const b2Vec2& to) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Pixel(from, &x0, &y0);
        Pixel(to, &x1, &y1);
        P().PassiveMotion(x0, y0);
        Frame();
        P().Mouse(MouseButton::Left, true, x0, y0);
        Frame();
        for (int i = 1; i <= 5; ++i) {
            P().MouseMotion(x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5);
            Frame();
        }
        P().Mouse(MouseButton::Left, false, x1, y1);
        Frame();
    }
    void Key(unsigned char key, int modifiers = 0) {
        P().Keyboard(key, modifiers);
        P().KeyboardUp(key, modifiers);
        Frame();
    }
    void ClickOnItem(const std::string& label) {
        Frame();
        const PanelItem* item = P().FindItem(label.c_str());
        ASSERT_NE(item, nullptr) << label;
        const int x = static_cast<int>((item->x0 + item->x1) / 2), y = static_cast<int>((item->y0 + item->y1) / 2);
        P().PassiveMotion(x, y);
        Frame();
        P().Mouse(MouseButton::Left, true, x, y);
        Frame();
        P().Mouse(MouseButton::Left, false, x, y);
        Frame();
    }
    // Types into an inspector field and presses Enter.
    void TypeInto(const std::string& label, const std::string& text) {
        ClickOnItem(label);
        ASSERT_TRUE(P().Typing()) << label;
        for (char c : text + "\r") {
            P().Keyboard(static_cast<unsigned char>(c));
            P().KeyboardUp(static_cast<unsigned char>(c));
            Frame();
        }
        ASSERT_FALSE(P().Typing()) << "Enter ends the typing";
        Frame();
    }
    std::string Said() const {
        std::string all;
        for (const std::string& line : window->shell->Status()) {
            all += line + "\n";
        }
        return all;
    }
    // The inspector row with this label, or null.
    const InspectorRow* Row(const std::vector<InspectorRow>& rows, const std::string& label, int nth = 0) {
        for (const InspectorRow& r : rows) {
            if (r.label == label && nth-- == 0) {
                return &r;
            }
        }
        return nullptr;
    }
    int SelectionShapes() const {
        int n = 0;
        for (const DrawRecorder::Shape& s : recorder.shapes) {
            n += isSelectionColor(s.color) ? 1 : 0;
        }
        return n;
    }

    ScratchFolder folder;
    DrawRecorder recorder;
    std::unique_ptr<ShellWithPanel> window;
};

// ---- select and inspect -----------------------------------------------------

TEST_F(EditorTest, AClickSelectsADragGrabsAndEscapeClears) {
    Open("level.json", false);
    b2Body* box = Named("box");
    ASSERT_NE(box, nullptr);

    // Running: a click on the box selects it, drawn highlighted through the
    // scene's drawing object, and the window beside the panel inspects it.
    ClickAt(box->GetWorldCenter());
    EXPECT_EQ(E().SelectedBody(), box);
    Frame();
    EXPECT_GT(SelectionShapes(), 0) << "the selection is drawn";
    const PanelItem* world = P().FindItem("World window");
    ASSERT_NE(world, nullptr);
    EXPECT_LE(world->x1, S().view().width - kPanelWidth + 1) << "left of the panel";
    EXPECT_NE(P().FindItem("Inspector: box"), nullptr);
    EXPECT_NE(P().FindItem("Outline: box  (dynamic)"), nullptr);

    // A drag on the ball grabs it as before, and selects nothing.
    b2Body* ball = Named("ball");
    const b2Vec2 from = ball->GetWorldCenter();
    int x0 = 0, y0 = 0;
    Pixel(from, &x0, &y0);
    P().PassiveMotion(x0, y0);
    Frame();
    P().Mouse(MouseButton::Left, true, x0, y0);
    Frame();
    EXPECT_NE(Scene().m_grabJoint, nullptr) << "running, a press grabs at once";
    P().MouseMotion(x0 + 40, y0);
    Frame();
    P().Mouse(MouseButton::Left, false, x0 + 40, y0);
    Frame();
    EXPECT_EQ(Scene().m_grabJoint, nullptr);
    EXPECT_EQ(E().SelectedBody(), box) << "a drag does not select";

    // A click on nothing clears; picking a row of the outline selects.
    ClickAt(b2Vec2(0.0f, 40.0f));
    EXPECT_FALSE(E().HasSelection());
    Frame();
    EXPECT_EQ(P().FindItem("World window"), nullptr) << "nothing selected, no outline asked for";
    ClickOnItem("Outline");
    ClickOnItem("Outline: ball  (dynamic)");
    EXPECT_EQ(E().SelectedBody(), ball);
    ClickOnItem("Outline: hinge  (revolute)");
    EXPECT_NE(E().SelectedJoint(), nullptr);
    Frame();
    EXPECT_GT(SelectionShapes(), 0) << "a joint is drawn highlighted too";

    // Escape clears the selection first, then closes the help, then quits.
    Key('h');
    Key(kEscapeKey);
    EXPECT_FALSE(E().HasSelection());
    EXPECT_TRUE(E().helpShown);
    Key(kEscapeKey);
    EXPECT_FALSE(E().helpShown);
    EXPECT_FALSE(Host().exited);
}

TEST_F(EditorTest, PausedAClickSelectsWithoutTouchingTheWorld) {
    Open("level.json", true);
    Frame(2);
    ASSERT_FALSE(S().document().Unsaved());
    b2Body* box = Named("box");
    const bool awake = box->IsAwake();
    ClickAt(box->GetWorldCenter());
    EXPECT_EQ(E().SelectedBody(), box);
    EXPECT_EQ(Scene().m_grabJoint, nullptr);
    EXPECT_EQ(box->IsAwake(), awake);
    EXPECT_FALSE(S().document().Unsaved()) << "looking is not a change";
    // A click on the ground's edge, which has no inside, selects it too
    // (left of the outline and inspector, which now cover the right of the
    // view).
    ClickAt(b2Vec2(-10.0f, 0.0f));
    EXPECT_EQ(E().SelectedBody(), Named("ground"));
}

TEST_F(EditorTest, TheInspectorShowsTheBodyItsFixturesAndItsJoints) {
    Open("level.json");
    E().Select(Named("box"));
    const std::vector<InspectorRow> rows = E().Inspect(Scene());
    for (const char* label : {"name", "type", "position", "angle", "linear velocity", "angular velocity", "mass",
                              "inertia", "centre of mass", "linear damping", "angular damping", "gravity scale",
                              "bullet", "fixed rotation", "awake", "enabled", "fixture 0: polygon", "vertices (4)",
                              "vertex 0", "density", "friction", "restitution", "sensor", "category bits",
                              "mask bits", "group index", "joints", "revolute"}) {
        EXPECT_NE(Row(rows, label), nullptr) << label;
    }
    EXPECT_EQ(Row(rows, "name")->text, "box");
    EXPECT_EQ(Row(rows, "type")->choice, 2);
    EXPECT_EQ(Row(rows, "position")->text, "0");
    EXPECT_EQ(Row(rows, "position")->text2, "10");
    EXPECT_EQ(Row(rows, "mass")->text, "2");
    EXPECT_EQ(Row(rows, "inertia")->text, "0.375");
    EXPECT_EQ(Row(rows, "density")->text, "2");
    EXPECT_EQ(Row(rows, "mask bits")->text, "0xFFFF");
    EXPECT_TRUE(Row(rows, "awake")->on);
    EXPECT_TRUE(Row(rows, "enabled")->on);
    EXPECT_EQ(Row(rows, "revolute")->text, "hinge to ball");

    // The ground: an edge and a chain, each with its own rows.
    E().Select(Named("ground"));
    const std::vector<InspectorRow> ground = E().Inspect(Scene());
    EXPECT_NE(Row(ground, "fixture 0: chain"), nullptr);
    EXPECT_NE(Row(ground, "fixture 1: edge"), nullptr);
    EXPECT_EQ(Row(ground, "name", 2)->text, "floor") << "the edge's name, after the body's and the chain's";
    EXPECT_EQ(Row(ground, "friction", 1)->text, "0.5");

    // The hinge: its type, its bodies (which a click selects), its values.
    E().Select(Scene().m_world->GetJointList());
    const std::vector<InspectorRow> hinge = E().Inspect(Scene());
    EXPECT_EQ(Row(hinge, "type")->text, "revolute");
    EXPECT_EQ(Row(hinge, "body A")->text, "box");
    EXPECT_EQ(Row(hinge, "body B")->text, "ball");
    EXPECT_EQ(Row(hinge, "anchorA")->text, "1.5");
    EXPECT_EQ(Row(hinge, "anchorA")->text2, "-3");
    for (const char* label : {"enableLimit", "lowerLimit", "upperLimit", "enableMotor", "motorSpeed",
                              "maxMotorTorque", "refAngle", "collide connected"}) {
        EXPECT_NE(Row(hinge, label), nullptr) << label;
    }
    EXPECT_EQ(Row(hinge, "jointSpeed")->kind, InspectorRow::Fixed) << "Box2D works it out; never read";
}

// ---- edit ----------------------------------------------------------------------

struct EditCase {
    const char* body;
    const char* label;
    int nth;       // which row of that label
    bool y;        // the second value of a vector row
    const char* typed;
    const char* said;  // in the refusal; null: taken
};

// What the reader refuses is refused, the old value kept; what it takes is
// taken, as it builds it.
TEST_F(EditorTest, EveryEditGoesThroughTheReadersChecks) {
    Open("level.json");
    const EditCase cases[] = {
        {"box", "density", 0, false, "-1", "\"density\" is negative"},
        {"box", "friction", 0, false, "-0.5", "\"friction\" is negative"},
        {"box", "linear damping", 0, false, "-2", "\"linearDamping\" is negative"},
        {"box", "position", 0, false, "1e6", "outside the range"},
        {"box", "angle", 0, false, "nan", "\"angle\" is not a finite number"},
        {"box", "angle", 0, false, "1e40", "not a finite number"},
        {"box", "centre of mass", 0, false, "5", "inertia"},
        {"box", "type", 0, false, "7", "\"type\" is 7, not 0, 1 or 2"},
        {"box", "vertex 2", 0, false, "-0.25", nullptr},
        {"box", "vertex 1", 0, false, "0", nullptr},
        {"box", "vertex 1", 0, true, "0", "would not be convex"},
        {"ball", "radius", 0, false, "-1", "\"radius\" is negative"},
        {"ball", "mass", 0, false, "abc", "is not a number"},
        {"ground", "vertex 1", 0, true, "4.999", "chain"},
        {"box", "density", 0, false, "4", nullptr},
        {"box", "position", 0, true, "12.5", nullptr},
        {"box", "gravity scale", 0, false, "0.5", nullptr},
        {"ball", "radius", 0, false, "0.75", nullptr},
        {"box", "vertex 2", 0, true, "0.75", nullptr},
        {"box", "name", 0, false, "crate", nullptr},
    };
    for (const EditCase& c : cases) {
        b2Body* body = Named(c.body);
        if (!body) {
            body = Named("crate");
        }
        ASSERT_NE(body, nullptr) << c.body;
        E().Select(body);
        const std::vector<InspectorRow> rows = E().Inspect(Scene());
        const InspectorRow* row = Row(rows, c.label, c.nth);
        ASSERT_NE(row, nullptr) << c.label;
        const std::string before = c.y ? row->text2 : row->text;
        const size_t history = E().UndoCount();
        S().ChangeValue(E().Selection(), c.y ? row->path2 : row->path, row->kind, c.typed, c.label);
        const std::vector<InspectorRow> after = E().Inspect(Scene());
        const InspectorRow* now = Row(after, c.label, c.nth);
        ASSERT_NE(now, nullptr) << c.label;
        if (c.said) {
            EXPECT_NE(Said().find("Not changed"), std::string::npos) << c.label << " " << c.typed << ": " << Said();
            EXPECT_NE(Said().find(c.said), std::string::npos) << c.label << " " << c.typed << ": " << Said();
            EXPECT_EQ(c.y ? now->text2 : now->text, before) << c.label << " kept";
            EXPECT_EQ(E().UndoCount(), history);
        } else {
            EXPECT_EQ(Said().rfind("Changed ", 0), 0u) << c.label << ": " << Said();
            EXPECT_EQ(E().UndoCount(), history + 1);
        }
    }
    // As the reader built them.
    b2Body* box = Named("crate");
    ASSERT_NE(box, nullptr) << "the name was taken";
    EXPECT_EQ(box->GetFixtureList()->GetDensity(), 4.0f);
    EXPECT_EQ(box->GetPosition().y, 12.5f);
    EXPECT_EQ(box->GetGravityScale(), 0.5f);
    EXPECT_EQ(static_cast<b2CircleShape*>(Named("ball")->GetFixtureList()->GetShape())->m_radius, 0.75f);
    EXPECT_TRUE(S().document().Unsaved()) << "an edit marks the document";
    EXPECT_TRUE(S().document().QuitAsks());
}

// Typed as a user types: a click into the field, the text, Enter.
TEST_F(EditorTest, AValueTypedIntoTheInspectorIsCommittedOnEnter) {
    Open("level.json");
    ClickAt(Named("box")->GetWorldCenter());
    ASSERT_EQ(E().SelectedBody(), Named("box"));
    TypeInto("Inspector: density", "-3");
    EXPECT_EQ(Named("box")->GetFixtureList()->GetDensity(), 2.0f);
    EXPECT_NE(Said().find("\"density\" is negative"), std::string::npos) << Said();
    TypeInto("Inspector: density", "3");
    EXPECT_EQ(Named("box")->GetFixtureList()->GetDensity(), 3.0f);
    TypeInto("Inspector: position y", "15");
    EXPECT_EQ(Named("box")->GetPosition().y, 15.0f);
    // Escape while typing puts the old text back and changes nothing.
    ClickOnItem("Inspector: angle");
    ASSERT_TRUE(P().Typing());
    for (char c : std::string("9")) {
        Key(static_cast<unsigned char>(c));
    }
    Key(kEscapeKey);
    Frame();
    EXPECT_EQ(Named("box")->GetAngle(), 0.0f);
    EXPECT_TRUE(E().HasSelection()) << "Escape was the field's";
    // A check box is one click.
    ClickOnItem("Inspector: bullet");
    EXPECT_TRUE(Named("box")->IsBullet());
}

}  // namespace
