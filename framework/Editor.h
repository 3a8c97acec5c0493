// The editor's state: the help overlay, the selection, the inspector's
// values and the history of edits. The shell owns it and tells it whenever
// the running world is replaced (another scene, a restart, an opened file);
// everything that points into the old world is dropped then.
//
// Every edit is tried first: the selected body (or joint) and what it is
// joined to are described as a scene file describes them, the edit is made
// in that description, and the description is read back by the scene file
// reader into a world of its own. Only an edit that reads back without a
// new error reaches the running world, as the reader built it; otherwise
// the reader's reason is said and the old value stays. Bodies and fixtures
// are changed in place (scenes keep pointers to them); a joint is replaced
// by the one the reader builds.
//
// The history lasts as long as the running world. Stepping keeps it: an
// undo puts back the value an edit replaced, on the body as it is now, and
// an undone Delete brings the body back as it was when it was deleted. An
// edit of something the scene itself removed since (a bomb replaced, an
// arrow that stuck) leaves the history with it.
#pragma once

#include <box2d/box2d.h>
#include <json/json.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "framework/Test.h"

class WorldExcerpt;

// A body or a joint as the editor knows it: a number that stays the same
// while the object is deleted and brought back again by an undo (as a new
// object of Box2D's).
struct EditorRef {
    enum Kind { None, Body, Joint };
    Kind kind = None;
    int handle = -1;
    bool operator==(const EditorRef& o) const { return kind == o.kind && handle == o.handle; }
    bool operator!=(const EditorRef& o) const { return !(*this == o); }
};

// Where an inspector value sits in the element's scene file description:
// a key of the body or joint, or of one of the body's fixtures, and keys
// and array places under it ("position", "x"; "polygon", "vertices", "y", 2).
struct ValuePath {
    int fixture = -1;               // counted from the end of the body's fixture list; -1: the element's own
    std::vector<std::string> keys;  // a key, or an array place written as its number
};

// A key of a description set from one value to another.
struct KeyChange {
    ValuePath path;
    Json::Value before;  // null: the key was absent
    Json::Value after;
};

// One row of the inspector.
struct InspectorRow {
    enum Kind {
        Heading,   // a title; `fold` rows start a group that can be closed
        Number,    // a float
        Integer,   // a whole number
        Bits,      // 16 bits, shown in hex
        Flag,      // on or off
        Text,      // a name
        BodyType,  // static, kinematic or dynamic
        Link,      // another body or joint, which a click selects
        Fixed,     // a value the scene file does not read back: shown only
    };
    Kind kind = Heading;
    int depth = 0;      // rows below a folding heading of smaller depth belong to it
    bool fold = false;  // a heading whose rows can be folded away
    bool open = true;   // and whether they show at first
    std::string label;  // "position", "density", "vertex 2"
    std::string text;   // the value as shown; a link's target
    bool on = false;    // a flag's value
    int choice = 0;     // a body type
    ValuePath path;     // what an edit of this row changes
    // A vector: two numbers, x in text and path, y in these.
    bool vector = false;
    std::string text2;
    ValuePath path2;
    EditorRef link;  // a link's target
};

// What an editing operation did, and what to tell the user.
struct EditOutcome {
    bool done = false;
    std::vector<std::string> lines;
};

class EditorState : public WorldWatcher {
public:
    // The help overlay (every key and mouse action) is shown; it stays
    // shown across scenes until it is closed.
    bool helpShown = false;
    // The outline of the world's bodies and joints is shown (as it is
    // while something is selected).
    bool outlineShown = false;

    // ---- the world -------------------------------------------------------------

    // The running world is about to go (`leaving`, null for none): nothing
    // of it is kept.
    void WorldReplaced(Test* leaving);
    // The scene whose world runs from now on.
    void WorldArrived(Test* scene);
    // After each frame's step: what the scene or the guard destroyed
    // meanwhile without the editor hearing of it leaves the selection and
    // the history.
    void AfterStep(Test& scene);

    // WorldWatcher: the world destroys these along with a body.
    void FixtureGoing(b2Fixture* fixture) override;
    void JointGoing(b2Joint* joint) override;

    // ---- selection ----------------------------------------------------------------

    // The body under a world point (any type; a shape's inside, or within
    // `reach` of an edge or chain), preferring solid shapes to sensors and
    // moving bodies to static ones; null for none.
    b2Body* BodyAt(Test& scene, const b2Vec2& p, float reach) const;
    void Select(b2Body* body);
    void Select(b2Joint* joint);
    void Select(const EditorRef& ref);
    void ClearSelection() { m_selection = EditorRef(); }
    const EditorRef& Selection() const { return m_selection; }
    bool HasSelection() const { return m_selection.kind != EditorRef::None; }
    b2Body* SelectedBody() const;
    b2Joint* SelectedJoint() const;
    // The live object of a reference; null while deleted or gone.
    b2Body* BodyOf(const EditorRef& ref) const;
    b2Joint* JointOf(const EditorRef& ref) const;
    EditorRef RefOf(b2Body* body);
    EditorRef RefOf(b2Joint* joint);
    // Whether the outline and the inspector are shown.
    bool WindowShown() const { return outlineShown || HasSelection(); }

    // How the outline and the inspector call an object: its name, or its
    // place as a save would number it ("body 3", "joint 1"), with what it
    // is ("body 3 (static)", "joint 1 (revolute)").
    std::string NameOf(Test& scene, b2Body* body) const;
    std::string NameOf(Test& scene, b2Joint* joint) const;
    // The bodies and joints the outline lists: everything but the mouse
    // grab's anchor and joint.
    static bool Listed(const Test& scene, const b2Body* body);
    static bool Listed(const Test& scene, const b2Joint* joint);

    // The selection drawn over the world, through the scene's drawing
    // object.
    void DrawSelection(Test& scene) const;

    // ---- the inspector --------------------------------------------------------------

    // The rows of the selected element.
    std::vector<InspectorRow> Inspect(Test& scene);
    // What was typed into a row, as the scene file holds such a value (a
    // number as the bits of its float, whole numbers, 0x bits, a name);
    // false, with the reason, for text that is no such value.
    static bool ValueOf(InspectorRow::Kind kind, const std::string& typed, Json::Value* value,
                        std::string* why);
    // Sets the value at `path` of the selected element, tried as every
    // edit is; `what` names it for the user ("density").
    EditOutcome Change(Test& scene, const ValuePath& path, const Json::Value& value, const std::string& what);
    // The same for the element `ref` (the one selected when the typing
    // began).
    EditOutcome Change(Test& scene, const EditorRef& ref, const ValuePath& path, const Json::Value& value,
                       const std::string& what);

    // ---- delete, undo, redo ------------------------------------------------------

    // Deletes the selected body with its joints, or the selected joint.
    EditOutcome Delete(Test& scene);
    EditOutcome Undo(Test& scene);
    EditOutcome Redo(Test& scene);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    size_t UndoCount() const { return m_undo.size(); }
    size_t RedoCount() const { return m_redo.size(); }

    // ---- moving the selected body while paused -------------------------------

    // Starts a move when `p` is on the selected body.
    bool BeginMove(Test& scene, const b2Vec2& p, float reach);
    bool Moving() const { return m_move.active; }
    // The body follows the pointer wherever the scene file's range allows.
    void MoveTo(Test& scene, const b2Vec2& p);
    // Ends the move: one step of the history, tried as any edit is.
    EditOutcome EndMove(Test& scene);

private:
    enum class State { Live, Deleted, Gone };
    struct BodySlot {
        b2Body* body = nullptr;
        State state = State::Live;
    };
    struct JointSlot {
        b2Joint* joint = nullptr;
        State state = State::Live;
        // What the joint was when the editor met it, to tell it from
        // another made at the same place later.
        b2JointType type = e_unknownJoint;
        const b2Body* bodyA = nullptr;
        const b2Body* bodyB = nullptr;
    };
    // What a deleted body or joint was, to bring it back: the description
    // of it and of what it is joined to, which of those come back with it,
    // and the user data the scene had given them.
    struct Snapshot {
        Json::Value document;
        std::vector<int> bodies;  // handles, in the document's order
        std::vector<int> joints;
        std::vector<bool> jointsBack;  // the joints that come back
        bool bodyBack = false;         // body 0 comes back
        uintptr_t bodyData = 0;
        std::vector<uintptr_t> fixtureData;  // in the description's order
        std::vector<uintptr_t> jointData;
    };
    struct Entry {
        enum Kind { Edit, Delete } kind = Edit;
        EditorRef ref;
        std::vector<KeyChange> changes;
        Snapshot snapshot;
        std::string what;  // "density of box", "box deleted"
    };
    struct Move {
        bool active = false;
        int handle = -1;
        b2Vec2 offset = b2Vec2(0.0f, 0.0f);
        b2Vec2 start = b2Vec2(0.0f, 0.0f);
    };
    // The world as the editor tries an edit in it.
    struct Excerpt;
    // A joint that goes (deleted, or replaced by an edit) and comes back:
    // its place in the excerpt, its handle, its user data, its name.
    struct JointPlace {
        int index;
        int handle;
        uintptr_t userData;
        std::string name;
        bool gear;
    };

    static Json::Value description(Test& scene, b2Body* body);
    static Json::Value description(Test& scene, b2Joint* joint);
    int handleOf(b2Body* body);
    int handleOf(b2Joint* joint);
    // The handle stands for this object from now on (null: deleted).
    void track(int handle, b2Body* body);
    void track(int handle, b2Joint* joint);
    void forgetWorld();
    void gone(const EditorRef& ref);

    EditOutcome applyChanges(Test& scene, const EditorRef& ref, std::vector<KeyChange>& changes, bool after,
                             bool resetMass);
    EditOutcome applyToBody(Test& scene, b2Body* body, std::vector<KeyChange>& changes, bool after,
                            bool resetMass);
    static bool fixturesMass(WorldExcerpt& excerpt, b2Body* made, const Json::Value& original,
                             Json::Value& self, std::vector<KeyChange>& changes, std::string* why);
    EditOutcome applyToJoint(Test& scene, b2Joint* joint, std::vector<KeyChange>& changes, bool after);
    bool jointsGoing(Test& scene, const Excerpt& around, const std::vector<b2Joint*>& joints,
                     std::vector<JointPlace>* going, std::string* why);
    void destroyJoints(Test& scene, const Excerpt& around, const std::vector<JointPlace>& going);
    bool rebuildJoints(Test& scene, WorldExcerpt& excerpt, const Excerpt& around, const Json::Value& document,
                       const std::vector<JointPlace>& going, std::vector<std::string>* lines);
    // What a delete keeps to undo it: the excerpt around what goes, and
    // which of its joints come back.
    Snapshot snapshotOf(Test& scene, const Excerpt& around, const std::vector<JointPlace>& going);
    EditOutcome deleteBody(Test& scene, b2Body* body, Snapshot* snapshot);
    EditOutcome deleteJoint(Test& scene, b2Joint* joint, Snapshot* snapshot);
    EditOutcome restore(Test& scene, const Snapshot& snapshot);
    void record(Entry entry);

    Test* m_scene = nullptr;
    std::vector<BodySlot> m_bodies;
    std::vector<JointSlot> m_joints;
    std::unordered_map<const b2Body*, int> m_bodyHandles;
    std::unordered_map<const b2Joint*, int> m_jointHandles;
    EditorRef m_selection;
    std::vector<Entry> m_undo;
    std::vector<Entry> m_redo;
    Move m_move;
    // The editor destroys something itself: the goodbyes are its own.
    bool m_destroying = false;
};
