// The scene base class and the scene table row. A scene derives from Test,
// builds its bodies in its constructor and overrides the hooks it needs;
// the settings it reads are in framework/Settings.h.
#pragma once

#include <box2d/box2d.h>

#include <any>
#include <map>
#include <string>
#include <vector>

#include "framework/DebugDraw.h"
#include "framework/Settings.h"
#include "framework/WorldNames.h"
#include "scenefile/Step.h"

class Test;

// Where the view of a scene starts: the world point at its centre, and how
// far around it the world must show (half width, half height). The view
// starts at zoom 1 (50 world units from bottom to top) and zooms out as far
// as the viewport's shape needs to show all of that.
struct SceneView {
    b2Vec2 center = b2Vec2(0.0f, 20.0f);
    b2Vec2 halfExtents = b2Vec2(0.0f, 0.0f);
};

// What a scene offers in the panel besides its keys. The panel hands one to
// the scene's Controls every frame; each call draws one control, labelled
// with the keys that do the same, and tells whether the user used it, so
// the scene acts with the same code its key runs.
class SceneControls {
public:
    enum Hold { Idle, Pressed, Held, Released };
    virtual ~SceneControls() = default;
    // A push button: true on the frame it is clicked.
    virtual bool Button(const char* label, const char* keys) = 0;
    // A button that acts for as long as it is held down, as a held key does.
    virtual Hold HoldButton(const char* label, const char* keys) = 0;
    // A check box showing `on`: true when clicked (the scene switches).
    virtual bool CheckBox(const char* label, const char* keys, bool on) = 0;
    // A slider over low..high: true when moved, with the new value in *value.
    virtual bool Slider(const char* label, const char* keys, int* value, int low, int high) = 0;
    virtual bool Slider(const char* label, const char* keys, float* value, float low, float high) = 0;
};

// The step times of the last frames in which the profile was shown, in
// milliseconds, oldest first: what the panel plots.
class StepTimes {
public:
    static constexpr int kCapacity = 300;  // five seconds at 60 frames a second
    void Add(float ms);
    int Count() const { return m_count; }
    float At(int i) const { return m_values[(m_next - m_count + i + kCapacity) % kCapacity]; }

private:
    float m_values[kCapacity] = {};
    int m_next = 0;
    int m_count = 0;
};

typedef Test* TestCreateFcn();

// For each row of the shell's table, the options its scene kept when it was
// last deleted (Test::KeptOptions), handed to the next scene of that row.
class KeptSceneOptions {
public:
    // Before the scene of `row` is deleted; a null scene keeps nothing.
    void Keep(int row, const Test* leaving);
    // After a scene of `row` is built.
    void Hand(int row, Test* arriving) const;

private:
    std::map<int, std::any> m_rows;
};

// One row of the scene table; the table ends with a row whose factory is
// null. The program hands its table to the shell when it makes it.
struct TestRegistryEntry {
    const char* name;
    TestCreateFcn* factory;
};

// Keeps the grab joint pointer valid when the world destroys joints along
// with a body.
class DestructionListener : public b2DestructionListener {
public:
    ~DestructionListener() override = default;
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

    Test* m_owner = nullptr;
};

// Hears what the world destroys along with a body (the destruction
// listener's goodbyes), so that the shell's editor can drop its pointers to
// those objects in time.
class WorldWatcher {
public:
    virtual ~WorldWatcher() = default;
    // The fixture goes, and its body with it.
    virtual void FixtureGoing(b2Fixture* fixture) = 0;
    virtual void JointGoing(b2Joint* joint) = 0;
};

const int32 kMaxContactRecords = 2048;

// One contact point recorded in PreSolve during the last world step.
struct ContactRecord {
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    b2Vec2 normal;
    b2Vec2 position;
    b2PointState state;
    float normalImpulse;
    float tangentImpulse;
};

// Finds the first dynamic fixture under a point for the mouse grab.
class QueryCallback : public b2QueryCallback {
public:
    explicit QueryCallback(const b2Vec2& point) : m_point(point), m_fixture(nullptr) {}
    ~QueryCallback() override = default;
    bool ReportFixture(b2Fixture* fixture) override;

    b2Vec2 m_point;
    b2Fixture* m_fixture;
};

class Test : public b2ContactListener {
public:
    Test();
    ~Test() override;

    void BeginContact(b2Contact* contact) override { B2_NOT_USED(contact); }
    void EndContact(b2Contact* contact) override { B2_NOT_USED(contact); }
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    using b2ContactListener::PostSolve;
    virtual void Step(Settings* settings);
    // The view the shell shows when the scene is chosen and on Home: one
    // that holds what the user is asked to touch or watch.
    virtual SceneView StartView() const { return SceneView(); }
    // The scene's own controls in the panel (none by default).
    virtual void Controls(SceneControls* ui) { B2_NOT_USED(ui); }
    // The user's choices of how the scene runs (a blast method, a count, a
    // way of drawing) that outlast the scene: when it goes, the shell keeps
    // them and hands them to the next scene of the same row, on a restart
    // or when the user comes back to it. Empty: the scene has none.
    virtual std::any KeptOptions() const { return std::any(); }
    // Called right after the constructor with what a scene of the same row
    // kept (or nothing). A scene takes only options of its own type.
    virtual void TakeOptions(const std::any& options) { B2_NOT_USED(options); }
    virtual void Keyboard(unsigned char key) { B2_NOT_USED(key); }
    virtual void KeyboardUp(unsigned char key) { B2_NOT_USED(key); }
    virtual void MouseDown(const b2Vec2& p);
    virtual void MouseUp(const b2Vec2& p);
    // Called for joints the world destroys along with a body, except the
    // grab joint.
    virtual void JointDestroyed(b2Joint* joint) { B2_NOT_USED(joint); }
    // Takes a pointer to const, so the world never calls it; scenes that
    // want solver impulses override the listener's PostSolve instead.
    virtual void PostSolve(const b2Contact* contact, const b2ContactImpulse* impulse) {
        B2_NOT_USED(contact);
        B2_NOT_USED(impulse);
    }

    // The time step this frame's Test::Step will take: 1 / hertz, or 0 when
    // the world stands still (paused without a single step, or no rate).
    // Scenes that change velocities directly before Test::Step (impulses,
    // counters of steps) do so only when it is above 0, so that a paused
    // world gathers nothing.
    static float FrameTimeStep(const Settings* settings);

    // The origin body while it is only the grab's anchor (no fixture, and no
    // joint except the grab joint). A save leaves it out, with the grab
    // joint. Null when the scene uses the body itself (for ground fixtures
    // or joints of its own).
    b2Body* GrabAnchor() const;

    // ---- what the editor asks of a scene --------------------------------------

    // The names of the world's bodies, fixtures and joints; a save writes
    // them.
    WorldNames& Names() { return m_names; }
    // Whether the user may delete `body` (with its fixtures and joints) or
    // `joint`: false, with the reason, for what the scene cannot run
    // without.
    virtual bool MayDelete(const b2Body* body, std::string* why) const;
    virtual bool MayDelete(const b2Joint* joint, std::string* why) const;
    // The user deletes `body`, which MayDelete allowed: the scene forgets
    // every pointer it keeps to it or into it. Test forgets the bomb, and
    // puts a new origin body in the place of the old one as the grab's
    // anchor.
    virtual void LetGo(b2Body* body);
    // From now on the world is stepped with the guarded step, like a world
    // from a scene file. Called once the user edited the world: a value a
    // scene file may hold (a body flung at 1e30 m/s) can bring a world to a
    // state Box2D cannot step.
    void StepGuarded() { m_guarded = true; }
    // Who hears of what the world destroys along with a body; null: no one.
    void Watch(WorldWatcher* watcher) { m_watcher = watcher; }
    // What the last step took, as the profile lines show it: Box2D's, or,
    // for a step at rest, which Box2D does not make, its contact work.
    const b2Profile& StepProfile() const { return m_restedLast ? m_restProfile : m_world->GetProfile(); }
    // From the destruction listener: the names go, the watcher hears of it.
    void Goodbye(b2Fixture* fixture);
    void Goodbye(b2Joint* joint);

    void DrawTitle(int x, int y, const char* string);
    void ShiftMouseDown(const b2Vec2& p);
    void MouseMove(const b2Vec2& p);
    void LaunchBomb();
    void LaunchBomb(const b2Vec2& position, const b2Vec2& velocity);
    void SpawnBomb(const b2Vec2& p);
    void CompleteBombSpawn(const b2Vec2& p);

    b2Body* m_originBody;
    ContactRecord m_contactRecords[kMaxContactRecords];
    int32 m_contactCount;
    DestructionListener m_destroyListener;
    DebugDraw m_draw;
    int32 m_textY;
    b2World* m_world;
    b2Body* m_bomb;
    b2MouseJoint* m_grabJoint;
    b2Vec2 m_spawnPoint;
    bool m_spawning;
    b2Vec2 m_pointer;
    int32 m_steps;
    b2Profile m_profileMax;
    b2Profile m_profileAverage;
    StepTimes m_stepTimes;

protected:
    // A panel button that does what the key does: pressing it presses the
    // key, holding it holds the key.
    void KeyButton(SceneControls* ui, const char* label, unsigned char key);
    void HoldKeyButton(SceneControls* ui, const char* label, unsigned char key);

    // Replaces the scene's world by one made elsewhere (a scene file read,
    // say), which the scene owns from now on, and wires it up as the
    // constructor wires its own: listeners, drawing object, origin body.
    // `origin`, a static body of that world, serves as the origin body;
    // null makes a new one. Only for a constructor, before anything points
    // into the old world.
    //
    // Such a world may come to where Box2D cannot step it (a body flies
    // out of the range, its state overflows), so Step steps it with the
    // guarded step, which takes out what would break the step; each
    // removal is a line on standard output (a step's bodies of a pile-up
    // share one) and goes to GuardReported.
    void AdoptWorld(b2World* world, b2Body* origin = nullptr);

    // The world is drawn through `draw` (a scene's own kind of drawing
    // object, which forwards to m_draw's output) instead of m_draw.
    void DrawWorldThrough(DebugDraw* draw);

    // Called for each body of an adopted world that the guard would remove.
    // A scene that owns the body (a car it built) fixes it itself, adds a
    // line that says what it did and returns true; false lets the guard
    // remove it. By default: the bomb is removed here, with its own line; a
    // body the scene cannot lose (MayDelete) goes back to its last safe
    // place; any other body is let go of (LetGo) and the guard removes it.
    virtual bool KeepGuardedBody(const sarnex::Hazard& hazard, std::vector<std::string>* lines);
    // What the guard did in this frame's step, one line each, once the
    // lines are on standard output: for a scene that shows them.
    virtual void GuardReported(const std::vector<std::string>& lines) { B2_NOT_USED(lines); }
    // How many bodies and joints the guard took out of the adopted world
    // (what a scene put right itself not counted).
    int GuardRemovals() const { return m_guardRemovals; }

    // Draws one line of text at (5, m_textY) and moves m_textY down 15.
    void PrintLine(const char* format, ...) DEMO_PRINTF(2, 3);
    // Prints the text in as many lines as it needs to fit the view's width,
    // broken at spaces where it can; the lines after the first are
    // indented by two spaces.
    void PrintWrapped(const std::string& text);

private:
    void WireWorld(b2World* world, b2Body* origin);
    // Returns whether the world was stepped (the guard may refuse).
    bool GuardedStep(float timeStep, const Settings* settings);
    // The step of a world at rest, when Box2D's would change nothing but
    // its contacts (see Test.cpp); returns whether it was that.
    bool StepAtRest(float timeStep, const Settings* settings);
    void PutBack(b2Body* body);
    void DrawContactPoints(const Settings* settings);

    // Whether the world came from elsewhere and is stepped behind the guard;
    // what the guard last refused to step.
    bool m_guarded = false;
    std::string m_refused;
    int m_guardRemovals = 0;

    // Where the bodies the scene cannot do without were after the last
    // guarded step that left them safe.
    std::vector<std::pair<b2Body*, b2Transform>> m_safePlaces;

    WorldNames m_names;
    WorldWatcher* m_watcher = nullptr;
    DebugDraw* m_worldDraw = &m_draw;

    // The last step Box2D made: whether every body slept before it, and the
    // time step and switches it was made with. The profile shown after a
    // step at rest: its contact work.
    struct LastStep {
        bool atRest = false;
        float timeStep = 0.0f;
        bool timeOfImpact = false, subStepping = false;
    };
    LastStep m_lastStep;
    bool m_restedLast = false;  // the last step was one at rest
    b2Profile m_restProfile{};
};
