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
#include <iterator>
#include <set>
#include <map>
#include <memory>
#include <sstream>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"
#include "scenes/kovrel_Conveyors.h"
#include "scenes/kovrel_Explosions.h"
#include "scenes/kovrel_HovercarSuspension.h"
#include "scenes/kovrel_SceneFile.h"
#include "scenes/kovrel_StickyProjectiles.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "scenes/kovrel_Trajectories.h"
#include "tests/EveryKindWorld.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const b2Color kSelectionColor(1.0f, 0.8f, 0.2f);

bool isSelectionColor(const b2Color& c) {
    return c.r == kSelectionColor.r && c.g == kSelectionColor.g && c.b == kSelectionColor.b;
}

// A saved world in a form that does not depend on the order of its lists:
// each body with its fixtures as the file has them, each joint with the
// descriptions of its bodies (and a gear with those of its joints) in place
// of their places in the lists, and without the place among the joints a
// gear was made at.
std::multiset<std::string> canonical(const std::string& text) {
    Json::Value root;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["commentStyle"] = "None";
    std::multiset<std::string> items;
    std::vector<std::string> bodies, joints;
    for (const Json::Value& body : root["body"]) {
        bodies.push_back(Json::writeString(writer, body));
        items.insert("body " + bodies.back());
    }
    for (Json::Value joint : root["joint"]) {
        joint.removeMember("createdAfter");
        joint["bodyA"] = bodies.at(joint["bodyA"].asUInt());
        joint["bodyB"] = bodies.at(joint["bodyB"].asUInt());
        for (const char* key : {"joint1", "joint2"}) {
            if (joint.isMember(key)) {
                joint[key] = joints.at(joint[key].asUInt());
            }
        }
        joints.push_back(Json::writeString(writer, joint));
        items.insert("joint " + joints.back());
    }
    return items;
}

// What one of two canonical worlds holds and the other does not.
std::string difference(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    std::string text;
    for (const std::string& s : onlyA) {
        text += "only before: " + s.substr(0, 600) + "\n";
    }
    for (const std::string& s : onlyB) {
        text += "only after:  " + s.substr(0, 600) + "\n";
    }
    return text;
}

std::string everyKindDocument() {
    Sarnex s(false);
    std::unique_ptr<b2World> world(buildEveryKindWorld(s));
    return s.writeToString(world.get());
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
        const int x = static_cast<int>((item->x0 + item->x1) / 2),
                  y = static_cast<int>((item->y0 + item->y1) / 2);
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
    // A copy of the selection's row with this label.
    InspectorRow RowOf(const std::string& label, int nth = 0) {
        const std::vector<InspectorRow> rows = E().Inspect(Scene());
        const InspectorRow* r = Row(rows, label, nth);
        EXPECT_NE(r, nullptr) << label;
        return r ? *r : InspectorRow();
    }
    // Types a value into the selection's row, as the panel hands it on.
    void Set(const std::string& label, const std::string& typed, int nth = 0) {
        const InspectorRow r = RowOf(label, nth);
        S().ChangeValue(E().Selection(), r.path, r.kind, typed, label);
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
    for (const char* label : {"name",
                              "type",
                              "position",
                              "angle",
                              "linear velocity",
                              "angular velocity",
                              "mass",
                              "inertia",
                              "centre of mass",
                              "linear damping",
                              "angular damping",
                              "gravity scale",
                              "bullet",
                              "fixed rotation",
                              "awake",
                              "enabled",
                              "fixture 0: polygon",
                              "vertices (4)",
                              "vertex 0",
                              "density",
                              "friction",
                              "restitution",
                              "sensor",
                              "category bits",
                              "mask bits",
                              "group index",
                              "joints",
                              "revolute"}) {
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
    EXPECT_NE(Row(ground, "fixture 0: edge"), nullptr);
    EXPECT_NE(Row(ground, "fixture 1: chain"), nullptr);
    EXPECT_EQ(Row(ground, "name", 1)->text, "floor") << "the edge's name, after the body's";
    EXPECT_EQ(Row(ground, "friction", 0)->text, "0.5");
    EXPECT_EQ(Row(ground, "first end")->text, "-20");
    EXPECT_EQ(Row(ground, "vertex 2")->text, "-15");

    // The hinge: its type, its bodies (which a click selects), its values.
    E().Select(Scene().m_world->GetJointList());
    const std::vector<InspectorRow> hinge = E().Inspect(Scene());
    EXPECT_EQ(Row(hinge, "type")->text, "revolute");
    EXPECT_EQ(Row(hinge, "body A")->text, "box");
    EXPECT_EQ(Row(hinge, "body B")->text, "ball");
    EXPECT_EQ(Row(hinge, "anchorA")->text, "1.5");
    EXPECT_EQ(Row(hinge, "anchorA")->text2, "-3");
    for (const char* label : {"enableLimit", "lowerLimit", "upperLimit", "enableMotor", "motorSpeed",
                              "maxMotorTorque", "refAngle", "bodies collide"}) {
        EXPECT_NE(Row(hinge, label), nullptr) << label;
    }
    EXPECT_EQ(Row(hinge, "jointSpeed")->kind, InspectorRow::Fixed) << "Box2D works it out; never read";
}

// ---- edit ----------------------------------------------------------------------

struct EditCase {
    const char* body;
    const char* label;
    int nth;  // which row of that label
    bool y;   // the second value of a vector row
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
        {"box", "vertex 2", 0, false, "0", nullptr},
        {"box", "vertex 2", 0, true, "-0.25", "would not be convex"},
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
            EXPECT_NE(Said().find("Not changed"), std::string::npos)
                << c.label << " " << c.typed << ": " << Said();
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

// Values a scene file gives exactly beside the ones typed (a box's
// centroid and normals, a spring's stiffness) give way to what is typed,
// and come back with the undo.
TEST_F(EditorTest, ATypedValueWinsOverTheExactValueBesideIt) {
    writeFile("every.json", everyKindDocument());
    Open("every.json");
    ASSERT_TRUE(g_sceneFiles.save(&Scene(), "before.json", false).saved);
    // The ramp SetAsBox made: its description has a centroid.
    b2Body* ground = Named("ground");
    ASSERT_NE(ground, nullptr);
    E().Select(ground);
    int fixture = -1;
    const std::vector<InspectorRow> rows = E().Inspect(Scene());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label.find(": polygon") != std::string::npos) {
            fixture = rows[i].path.fixture;
        }
    }
    ASSERT_GE(fixture, 0) << "the ground holds the ramp";
    for (const InspectorRow& r : rows) {
        if (r.label == "vertex 0" && r.path.fixture == fixture) {
            S().ChangeValue(E().Selection(), r.path, r.kind, "14.25", "vertex 0 x");
        }
    }
    EXPECT_EQ(Said().rfind("Changed ", 0), 0u) << Said();
    // The spring between limits made with a stiffness of its own: a typed
    // frequency is the frequency it gets.
    b2DistanceJoint* spring = nullptr;
    for (b2Joint* j = Scene().m_world->GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() == e_distanceJoint && static_cast<b2DistanceJoint*>(j)->GetStiffness() == 37.5f) {
            spring = static_cast<b2DistanceJoint*>(j);
        }
    }
    ASSERT_NE(spring, nullptr);
    E().Select(spring);
    Set("frequency", "2");
    EXPECT_EQ(Said().rfind("Changed ", 0), 0u) << Said();
    spring = static_cast<b2DistanceJoint*>(E().SelectedJoint());
    EXPECT_NEAR(distanceJointFrequency(spring).frequencyHz, 2.0f, 1e-4f);
    EXPECT_NE(spring->GetStiffness(), 37.5f);
    S().Undo();
    S().Undo();
    ASSERT_TRUE(g_sceneFiles.save(&Scene(), "after.json", false).saved);
    EXPECT_EQ(difference(canonical(readFile("before.json")), canonical(readFile("after.json"))), "");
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

// ---- delete, undo, redo ------------------------------------------------------

// Every body of the world with every kind of object deleted and brought
// back one after the other: the world saved afterwards holds the same
// bodies, fixtures, joints (gears among them) and names, value for value.
TEST_F(EditorTest, AnUndoneDeleteBringsTheBodyBackWithItsFixturesJointsAndNames) {
    writeFile("every.json", everyKindDocument());
    Open("every.json");
    ASSERT_TRUE(g_sceneFiles.save(&Scene(), "before.json", false).saved);
    std::vector<b2Body*> listed;
    for (b2Body* b = Scene().m_world->GetBodyList(); b; b = b->GetNext()) {
        if (EditorState::Listed(Scene(), b)) {
            listed.push_back(b);
        }
    }
    const int bodies = Scene().m_world->GetBodyCount();
    const int joints = Scene().m_world->GetJointCount();
    ASSERT_GT(joints, 5);
    for (size_t i = 0; i < listed.size(); ++i) {
        // The list changes with every undo: take the body at the same place.
        b2Body* body = Scene().m_world->GetBodyList();
        for (size_t k = 0; k < i; ++k) {
            body = body->GetNext();
        }
        if (!EditorState::Listed(Scene(), body)) {
            continue;
        }
        E().Select(body);
        Key(kDeleteKey);
        EXPECT_EQ(Scene().m_world->GetBodyCount(), bodies - 1) << Said();
        EXPECT_FALSE(E().HasSelection());
        Frame(3);
        Key('z', kCtrlKey);
        EXPECT_EQ(Scene().m_world->GetBodyCount(), bodies) << Said();
        EXPECT_EQ(Scene().m_world->GetJointCount(), joints) << Said();
        EXPECT_TRUE(E().HasSelection()) << "the body that came back is selected";
    }
    ASSERT_TRUE(g_sceneFiles.save(&Scene(), "after.json", false).saved);
    EXPECT_EQ(difference(canonical(readFile("before.json")), canonical(readFile("after.json"))), "");

    // Redo deletes again, with either key; undo brings it back again.
    b2Body* box = Named("box");
    ASSERT_NE(box, nullptr);
    E().Select(box);
    Key(kDeleteKey);
    Key('z', kCtrlKey);
    Key('z', kCtrlKey | kShiftKey);
    EXPECT_EQ(Named("box"), nullptr) << Said();
    Key('z', kCtrlKey);
    EXPECT_NE(Named("box"), nullptr);
    Key('y', kCtrlKey);
    EXPECT_EQ(Named("box"), nullptr);
    Key('z', kCtrlKey);
    Frame(60);
    ASSERT_TRUE(g_sceneFiles.save(&Scene(), "ran.json", false).saved);
    Sarnex reader(false);
    EXPECT_TRUE(reader.readFile("ran.json").ok()) << "the world ran on and saves whole";
}

// A deleted joint comes back, and so does a gear over it; a joint of the
// gear is deleted with it.
TEST_F(EditorTest, DeletingAJointTakesTheGearsOverIt) {
    writeFile("every.json", everyKindDocument());
    Open("every.json");
    b2Joint* gear = nullptr;
    for (b2Joint* j = Scene().m_world->GetJointList(); j; j = j->GetNext()) {
        gear = j->GetType() == e_gearJoint ? j : gear;
    }
    ASSERT_NE(gear, nullptr);
    const int joints = Scene().m_world->GetJointCount();
    E().Select(static_cast<b2GearJoint*>(gear)->GetJoint1());
    S().DeleteSelection();
    EXPECT_EQ(Scene().m_world->GetJointCount(), joints - 2) << Said();
    Frame(5);
    S().Undo();
    EXPECT_EQ(Scene().m_world->GetJointCount(), joints) << Said();
    int gears = 0;
    for (b2Joint* j = Scene().m_world->GetJointList(); j; j = j->GetNext()) {
        gears += j->GetType() == e_gearJoint ? 1 : 0;
    }
    EXPECT_EQ(gears, 1);
    // A joint's value: the joint the reader builds takes its place, and
    // the gear over it follows.
    E().Select(static_cast<b2GearJoint*>(gear =
                                             [&] {
                                                 b2Joint* g = nullptr;
                                                 for (b2Joint* j = Scene().m_world->GetJointList(); j;
                                                      j = j->GetNext()) {
                                                     g = j->GetType() == e_gearJoint ? j : g;
                                                 }
                                                 return g;
                                             }())
                   ->GetJoint1());
    const std::vector<InspectorRow> rows = E().Inspect(Scene());
    const InspectorRow* anchor = Row(rows, "anchorA");
    ASSERT_NE(anchor, nullptr);
    S().ChangeValue(E().Selection(), anchor->path, anchor->kind, "0.125", "anchorA x");
    EXPECT_EQ(Said().rfind("Changed ", 0), 0u) << Said();
    EXPECT_EQ(Scene().m_world->GetJointCount(), joints);
    EXPECT_EQ(E().SelectedJoint()->GetBodyA()->GetLocalPoint(E().SelectedJoint()->GetAnchorA()).x, 0.125f);
    Frame(30);
    S().Undo();
    EXPECT_EQ(Said().rfind("Undid ", 0), 0u) << Said();
    EXPECT_EQ(Scene().m_world->GetJointCount(), joints);
}

// ---- moves ---------------------------------------------------------------------

TEST_F(EditorTest, PausedADragMovesTheSelectedBodyAndCtrlZPutsItBack) {
    Open("level.json", true);
    b2Body* box = Named("box");
    const b2Vec2 start = box->GetPosition();
    ClickAt(box->GetWorldCenter());
    ASSERT_EQ(E().SelectedBody(), box);
    DragFromTo(box->GetWorldCenter(), box->GetWorldCenter() + b2Vec2(-3.0f, 0.0f));
    EXPECT_EQ(Scene().m_grabJoint, nullptr) << "no grab while moving";
    EXPECT_NEAR(box->GetPosition().x, start.x - 3.0f, 0.1f);
    EXPECT_EQ(box->GetPosition().y, start.y);
    EXPECT_EQ(E().SelectedBody(), box);
    EXPECT_TRUE(S().document().Unsaved()) << "a move is an edit";
    Key('z', kCtrlKey);
    EXPECT_EQ(box->GetPosition(), start);
    Key('y', kCtrlKey);
    EXPECT_NEAR(box->GetPosition().x, start.x - 3.0f, 0.1f);
    // A drag that starts on another body grabs it once it moves (and does
    // nothing while paused); running, a drag on the selected body grabs.
    b2Body* ball = Named("ball");
    const b2Vec2 ballAt = ball->GetPosition();
    DragFromTo(ball->GetWorldCenter(), ball->GetWorldCenter() + b2Vec2(-2.0f, 0.0f));
    EXPECT_EQ(ball->GetPosition(), ballAt);
    EXPECT_EQ(E().SelectedBody(), box);
    S().settings().pause = 0;
    int x = 0, y = 0;
    Pixel(box->GetWorldCenter(), &x, &y);
    P().PassiveMotion(x, y);
    Frame();
    P().Mouse(MouseButton::Left, true, x, y);
    Frame();
    EXPECT_NE(Scene().m_grabJoint, nullptr);
    P().Mouse(MouseButton::Left, false, x, y);
    Frame();
}

// ---- mass ------------------------------------------------------------------------

// A density gives the body the mass of its fixtures, as Box2D's setter
// does; the undo gives back the mass the file gave it, to the bit.
TEST_F(EditorTest, ADensityGivesTheFixturesMassAndItsUndoTheFilesMass) {
    Open("level.json");
    b2Body* ball = Named("ball");
    ASSERT_EQ(ball->GetMass(), 0.5f);
    const float inertia = ball->GetInertia();
    E().Select(ball);
    Set("density", "1");
    EXPECT_FLOAT_EQ(ball->GetMass(), b2_pi * 0.25f);
    EXPECT_EQ(RowOf("mass").text, "0.7853982");
    S().Undo();
    EXPECT_EQ(ball->GetFixtureList()->GetDensity(), 0.625f);
    EXPECT_EQ(ball->GetMass(), 0.5f);
    EXPECT_EQ(ball->GetInertia(), inertia);
    // A type change works the same way: static and back.
    Set("type", "0");
    EXPECT_EQ(ball->GetType(), b2_staticBody);
    S().Undo();
    EXPECT_EQ(ball->GetType(), b2_dynamicBody);
    EXPECT_EQ(ball->GetMass(), 0.5f);
    EXPECT_EQ(ball->GetInertia(), inertia);
}

// ---- the built-in scenes --------------------------------------------------------

struct KeptCase {
    const char* scene;
    b2Body* (*kept)(::Test* scene);
};

int rowOf(const char* name) {
    for (int i = 0; g_testEntries[i].factory; ++i) {
        if (std::string(g_testEntries[i].name) == name) {
            return i;
        }
    }
    return -1;
}

// What a scene drives stays, with a reason; its other bodies go and come
// back.
TEST_F(EditorTest, ASceneKeepsTheBodiesItCannotRunWithout) {
    const KeptCase cases[] = {
        {"Hovercar suspension", [](::Test* t) { return static_cast<kovrel_HovercarSuspension*>(t)->m_car; }},
        {"Conveyor belts", [](::Test* t) { return static_cast<kovrel_Conveyors*>(t)->m_circleBody; }},
        {"Trajectories", [](::Test* t) { return static_cast<kovrel_Trajectories*>(t)->m_launcherBody; }},
        {"Explosions", [](::Test* t) { return static_cast<kovrel_Explosions*>(t)->m_centerBody; }},
        {"Top-down car race",
         [](::Test* t) { return static_cast<kovrel_TopdownCarRaceTrack*>(t)->m_car->m_body; }},
        {"Sticky projectiles",
         [](::Test* t) { return static_cast<kovrel_StickyProjectiles*>(t)->m_launcherBody; }},
    };
    for (const KeptCase& c : cases) {
        S().table().selection = rowOf(c.scene);
        Frame(2);
        ASSERT_STREQ(S().SceneName(), c.scene);
        b2Body* kept = c.kept(&Scene());
        const int bodies = Scene().m_world->GetBodyCount();
        E().Select(kept);
        S().DeleteSelection();
        EXPECT_NE(Said().find("Not deleted"), std::string::npos) << c.scene << ": " << Said();
        EXPECT_EQ(Scene().m_world->GetBodyCount(), bodies) << c.scene;
        // Another dynamic body goes and comes back.
        for (b2Body* b = Scene().m_world->GetBodyList(); b; b = b->GetNext()) {
            std::string why;
            if (b->GetType() == b2_dynamicBody && EditorState::Listed(Scene(), b) &&
                Scene().MayDelete(b, &why)) {
                E().Select(b);
                S().DeleteSelection();
                EXPECT_EQ(Scene().m_world->GetBodyCount(), bodies - 1) << c.scene << ": " << Said();
                Frame(10);
                S().Undo();
                EXPECT_EQ(Scene().m_world->GetBodyCount(), bodies) << c.scene << ": " << Said();
                break;
            }
        }
        Frame(10);
    }
}

// ---- how long the history lasts -----------------------------------------------

TEST_F(EditorTest, TheHistoryOutlivesStepsButNotTheWorldNorWhatTheSceneRemoves) {
    Open("level.json", false);
    b2Body* box = Named("box");
    E().Select(box);
    Set("gravity scale", "0.5");
    Frame(30);
    Key('z', kCtrlKey);
    EXPECT_EQ(box->GetGravityScale(), 1.0f) << "undone on the body as it is now";
    Key('y', kCtrlKey);
    EXPECT_EQ(box->GetGravityScale(), 0.5f);

    // A bomb the next bomb replaces takes its edits with it.
    Key(' ');
    b2Body* bomb = Scene().m_bomb;
    E().Select(bomb);
    Set("density", "5");
    ASSERT_EQ(E().UndoCount(), 2u) << Said();
    Key(' ');
    EXPECT_FALSE(E().HasSelection()) << "the old bomb is gone";
    EXPECT_EQ(E().UndoCount(), 1u);
    Key('z', kCtrlKey);
    EXPECT_EQ(box->GetGravityScale(), 1.0f);

    // Another world: a history of its own.
    Key('y', kCtrlKey);
    Key('r');
    EXPECT_FALSE(E().CanUndo());
    EXPECT_FALSE(E().CanRedo());
    EXPECT_FALSE(E().HasSelection());
}

// ---- names and the document ------------------------------------------------------

TEST_F(EditorTest, NamesTypedAreSavedAndAnEditMarksTheDocument) {
    Open("level.json");
    E().Select(Named("box"));
    Set("name", "crate");
    Frame();
    EXPECT_NE(Host().title.find(" *"), std::string::npos) << Host().title;
    Key('s', kCtrlKey);
    EXPECT_EQ(Said().rfind("Saved level.json", 0), 0u) << Said();
    const std::string saved = readFile("level.json");
    EXPECT_NE(saved.find("\"crate\""), std::string::npos);
    EXPECT_EQ(saved.find("\"box\""), std::string::npos);

    // In a scene of the table too.
    S().table().selection = rowOf("Buoyancy");
    Frame(2);
    b2Body* first = nullptr;
    for (b2Body* b = Scene().m_world->GetBodyList(); b; b = b->GetNext()) {
        first = b->GetType() == b2_dynamicBody && !first ? b : first;
    }
    E().Select(first);
    Set("name", "float");
    std::snprintf(S().PathField(), Shell::kPathFieldSize, "%s", "buoyancy.json");
    S().Save();
    EXPECT_NE(readFile("buoyancy.json").find("\"float\""), std::string::npos) << Said();
}

// The points tests/window_editor.sh clicks in a 1152 x 720 window: the
// panel's outline button, the box's row of the outline, the box's density
// field; and the ground's line, where a click selects the ground.
TEST_F(EditorTest, ThePointsTheWindowTestClicks) {
    Open("level.json", false);
    Frame(60);
    S().settings().pause = 1;
    auto at = [&](const char* label, int x, int y) {
        Frame();
        const PanelItem* item = P().FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(x > item->x0 && x < item->x1 && y > item->y0 && y < item->y1)
            << label << " is at " << item->x0 << "," << item->y0 << " .. " << item->x1 << "," << item->y1;
    };
    at("Outline", 1036, 556);
    ClickOnItem("Outline");
    at("Outline: box  (dynamic)", 787, 79);
    ClickOnItem("Outline: box  (dynamic)");
    at("Inspector: density", 836, 609);
    int x = 0, y = 0;
    Pixel(b2Vec2(-10.0f, 0.0f), &x, &y);
    EXPECT_NEAR(y, 469, 2);
    EXPECT_NEAR(x, 250, 2);
}

// The help overlay lists the editor's keys and clicks.
TEST_F(EditorTest, TheHelpListsTheEditorsKeys) {
    std::string listed;
    for (const ShellHelpRow& row : shellHelp()) {
        listed += std::string(row.input) + "\n";
    }
    for (const char* input :
         {"left click", "left drag, paused", "Delete", "Ctrl + z", "Ctrl + Shift + z", "Ctrl + y", "Escape"}) {
        EXPECT_NE(listed.find(std::string(input) + "\n"), std::string::npos) << input;
    }
}

}  // namespace
