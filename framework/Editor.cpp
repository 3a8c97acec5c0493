/*
 * Lets a user select, edit, move and delete bodies and joints of a running Box2D world, with undo
 * and redo. Elements are known by handles that outlast the objects, so history entries survive a
 * delete and its undo. An edit describes the element and what it is joined to as JSON, reads that
 * back in a trial world, and compares the problems with those of the unedited text before the
 * running world is touched; a body then takes the result in place, a joint is normally destroyed
 * and built again. A delete keeps a JSON snapshot to rebuild from.
 */
#include "framework/Editor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "b2compat/B2Compat.h"
#include "framework/Description.h"
#include "framework/WorldExcerpt.h"
#include "scenefile/Guards.h"
#include "scenefile/JointTypes.h"
#include "scenefile/ReadBack.h"
#include "scenefile/ReaderFields.h"
#include "scenefile/WorldLimits.h"

using description::copyOrNull;
using description::keyOf;
using description::nameIn;
using description::setAt;
using description::valueAt;

namespace {

// The longest history kept; older steps are forgotten first.
const size_t kHistoryLimit = 1000;

const b2Color kSelectionColor(1.0f, 0.8f, 0.2f);

// ---- the world -----------------------------------------------------------------

int countFixtures(const b2Body* body) {
    int n = 0;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        ++n;
    }
    return n;
}

// Counts from the head of Box2D's fixture list, the same order in which the description's fixture
// array is used here. Gives null when the list is shorter than that, so callers compare the
// fixture counts first.
b2Fixture* fixtureAt(b2Body* body, int position) {
    b2Fixture* f = body->GetFixtureList();
    for (int i = 0; f && i < position; ++i) {
        f = f->GetNext();
    }
    return f;
}

// A joint whose type has no entry in the scene file's table can be neither described nor built
// again, so edits and deletes turn it down and excerpts around a body leave it out.
bool writable(const b2Joint* joint) {
    return scenefile::jointTypeOf(joint) != nullptr;
}

// Keeps the order in which items came, which matters: an item's position in an excerpt's list is
// also its index in the description's arrays, and a set ordered by address would lose that.
template <typename T>
void addOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// The gear joints of the world that join one of `joints`.
std::vector<b2Joint*> gearsOver(b2World* world, const std::vector<b2Joint*>& joints) {
    std::vector<b2Joint*> gears;
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() != e_gearJoint) {
            continue;
        }
        b2GearJoint* gear = static_cast<b2GearJoint*>(j);
        for (b2Joint* joined : joints) {
            if (gear->GetJoint1() == joined || gear->GetJoint2() == joined) {
                addOnce(gears, j);
                break;
            }
        }
    }
    return gears;
}

// Projects p on the line through a and b and clamps the result to the segment. With a = (0,0), b =
// (4,0) and p = (5,0), t is 20 / 16 = 1.25, clamped to 1, so the distance is 1, measured from b. A
// segment of no length takes t = 0, which avoids the division by zero and measures from a.
float distanceToSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b) {
    const b2Vec2 ab = b - a;
    const float length2 = ab.LengthSquared();
    const float t = length2 > 0.0f ? b2Clamp(b2Dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    return b2Distance(p, a + t * ab);
}

// Edges and chains enclose no area and Box2D's TestPoint is false for them, so they count as hit
// when the point lies within reach of a piece. Circles and polygons have to contain the point
// itself; reach does not widen them.
bool fixtureHit(b2Fixture* f, const b2Vec2& p, float reach) {
    const b2Shape* shape = f->GetShape();
    const b2Transform& xf = f->GetBody()->GetTransform();
    switch (shape->GetType()) {
        case b2Shape::e_edge: {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            return distanceToSegment(p, b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2)) <= reach;
        }
        case b2Shape::e_chain: {
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
            // A chain of n vertices has n - 1 pieces. A closed loop needs no extra one, because
            // Box2D stores its first vertex again at the end.
            for (int32 i = 0; i + 1 < chain->m_count; ++i) {
                if (distanceToSegment(p, b2Mul(xf, chain->m_vertices[i]),
                                      b2Mul(xf, chain->m_vertices[i + 1])) <= reach) {
                    return true;
                }
            }
            return false;
        }
        default:
            return f->TestPoint(p);
    }
}

class FixturesAround : public b2QueryCallback {
public:
    bool ReportFixture(b2Fixture* fixture) override {
        found.push_back(fixture);
        // True tells Box2D to go on with the query, so the list gets every fixture whose box
        // overlaps. They are candidates only; the exact test comes afterwards.
        return true;
    }
    std::vector<b2Fixture*> found;
};

// Box2D wakes both bodies of a joint it destroys. The bodies of an excerpt
// that slept before the editor destroyed and made joints sleep again
// afterwards, when nothing of their state is lost by it (a sleeping body
// has no velocity, unless a scene file gave it one).
class Sleepers {
public:
    explicit Sleepers(const std::vector<b2Body*>& bodies, const b2Body* leaving = nullptr) {
        for (b2Body* b : bodies) {
            // The body about to be destroyed is left out: its pointer would dangle by the time
            // PutBack runs. The object has to be made before the joints are destroyed, as waking
            // has already happened afterwards.
            if (b != leaving && !b->IsAwake()) {
                m_bodies.push_back(b);
            }
        }
    }
    void PutBack() {
        for (b2Body* b : m_bodies) {
            // Putting a body to sleep sets its velocities to zero in Box2D, so one that was
            // described with a velocity while asleep stays awake rather than lose it.
            if (b->IsAwake() && b->GetLinearVelocity() == b2Vec2(0.0f, 0.0f) &&
                b->GetAngularVelocity() == 0.0f) {
                b->SetAwake(false);
            }
        }
    }

private:
    std::vector<b2Body*> m_bodies;
};

// ---- reading back ------------------------------------------------------------

std::string problemKey(const sarnex::Problem& p) {
    // The message is no part of the key. An old problem whose wording changes with an edited
    // number still counts as the old one, while the same code at another path counts as new.
    return p.path + "|" + std::to_string(int(p.code));
}

std::set<std::string> problemKeys(const sarnex::ReadResult& r, sarnex::Severity severity) {
    std::set<std::string> keys;
    for (const sarnex::Problem& p : r.problems) {
        if (p.severity == severity) {
            keys.insert(problemKey(p));
        }
    }
    return keys;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The document's places ("body[2]", "joint[0]") of the problem.
int placeIn(const std::string& path, const char* what) {
    // "body[2].position" asked for "body" gives 2, as atoi stops at the bracket; asked for "joint"
    // it gives -1. The result is a place in the excerpt's lists, not in the world's.
    const std::string start = std::string(what) + "[";
    if (!startsWith(path, start)) {
        return -1;
    }
    return std::atoi(path.c_str() + start.size());
}

}  // namespace

// The part of the world an edit is tried on: the element, what it is
// joined to, and the gears over its joints. Gears come last, as the reader
// reads them.
struct EditorState::Excerpt {
    // Positions in these two lists are the indices the description uses, so bodies[2] is "body[2]"
    // in a problem's path. Neither list may be reordered once a description was made from it.
    std::vector<b2Body*> bodies;
    std::vector<b2Joint*> joints;

    // A gear needs the two joints it joins, and their bodies, to be described and read back, so
    // they come along. Box2D lets a gear join revolute and prismatic joints only, which means the
    // recursion ends after one level.
    void add(b2Joint* j) {
        addOnce(joints, j);
        addOnce(bodies, j->GetBodyA());
        addOnce(bodies, j->GetBodyB());
        if (j->GetType() == e_gearJoint) {
            b2GearJoint* gear = static_cast<b2GearJoint*>(j);
            add(gear->GetJoint1());
            add(gear->GetJoint2());
        }
    }
    void addGearsOver(b2World* world, const std::vector<b2Joint*>& over) {
        for (b2Joint* gear : gearsOver(world, over)) {
            add(gear);
        }
    }
    // The partition is stable, so within each group the order stays. It moves joints to other
    // places, and therefore runs before indexOf is asked or a description is made.
    void order() {
        std::stable_partition(joints.begin(), joints.end(),
                              [](b2Joint* j) { return j->GetType() != e_gearJoint; });
    }
    int indexOf(const b2Joint* j) const {
        for (size_t k = 0; k < joints.size(); ++k) {
            if (joints[k] == j) {
                return int(k);
            }
        }
        return -1;
    }

    static Excerpt AroundBody(const Test& scene, b2Body* body) {
        Excerpt e;
        // The body goes in first, before any joint can add its partner, so that it is at place 0.
        // The edit, delete and restore code all count on "body[0]" being the element itself.
        e.bodies.push_back(body);
        std::vector<b2Joint*> own;
        for (b2JointEdge* je = body->GetJointList(); je; je = je->next) {
            // The mouse grab's joint is not part of the scene, and a joint the format has no key
            // for cannot be written. Both stay out of the excerpt and are untouched by an edit of
            // the body.
            if (EditorState::Listed(scene, je->joint) && writable(je->joint)) {
                own.push_back(je->joint);
                e.add(je->joint);
            }
        }
        e.addGearsOver(body->GetWorld(), own);
        e.order();
        return e;
    }
    static Excerpt AroundJoint(b2Joint* joint) {
        Excerpt e;
        e.add(joint);
        e.addGearsOver(joint->GetBodyA()->GetWorld(), {joint});
        e.order();
        return e;
    }
};

// A body's description, alone; a joint's, among the bodies and joints it
// names.
Json::Value EditorState::description(Test& scene, b2Body* body) {
    WorldExcerpt excerpt;
    return excerpt.Describe({body}, {}, scene.Names())["body"][0];
}

Json::Value EditorState::description(Test& scene, b2Joint* joint) {
    WorldExcerpt excerpt;
    const Excerpt around = Excerpt::AroundJoint(joint);
    // The joint's place is looked up instead of taken as 0: when it is a gear, the ordering puts
    // the joints it joins in front of it.
    return excerpt.Describe(around.bodies, around.joints,
                            scene.Names())["joint"][Json::ArrayIndex(around.indexOf(joint))];
}

// ---- the world -----------------------------------------------------------------

void EditorState::WorldReplaced(Test* leaving) {
    // The listener is taken off first, so that tearing down the old scene no longer calls into an
    // editor whose handles are already cleared.
    if (leaving) {
        leaving->Watch(nullptr);
    }
    forgetWorld();
    m_scene = nullptr;
}

void EditorState::WorldArrived(Test* scene) {
    forgetWorld();
    m_scene = scene;
    if (scene) {
        scene->Watch(this);
    }
}

// Handles are positions in the two slot lists and start again from 0 once those are emptied. The
// selection, the history and a running move all hold handles, so they have to go at the same time;
// an old one would otherwise name some other element of the next world.
void EditorState::forgetWorld() {
    m_bodies.clear();
    m_joints.clear();
    m_bodyHandles.clear();
    m_jointHandles.clear();
    m_selection = EditorRef();
    m_undo.clear();
    m_redo.clear();
    m_move = Move();
}

// Gives a body its number the first time somebody asks. Slots are not taken out while the world
// stays, even after a delete, so the number remains valid for history entries and can be tied to a
// new body when an undo builds one.
int EditorState::handleOf(b2Body* body) {
    const auto it = m_bodyHandles.find(body);
    if (it != m_bodyHandles.end()) {
        return it->second;
    }
    m_bodies.push_back(BodySlot{body, State::Live});
    const int handle = int(m_bodies.size()) - 1;
    m_bodyHandles[body] = handle;
    return handle;
}

int EditorState::handleOf(b2Joint* joint) {
    const auto it = m_jointHandles.find(joint);
    if (it != m_jointHandles.end()) {
        return it->second;
    }
    m_joints.push_back(JointSlot());
    const int handle = int(m_joints.size()) - 1;
    track(handle, joint);
    return handle;
}

// Ties a handle to another body, or to none after a delete. The old address leaves the map first:
// Box2D may hand the same memory to a later body, which would then be taken for this one. The old
// pointer serves only as a map key here, so it may already be dead.
void EditorState::track(int handle, b2Body* body) {
    BodySlot& slot = m_bodies[size_t(handle)];
    if (slot.body) {
        m_bodyHandles.erase(slot.body);
    }
    slot = BodySlot{body, body ? State::Live : State::Deleted};
    if (body) {
        m_bodyHandles[body] = handle;
    }
}

void EditorState::track(int handle, b2Joint* joint) {
    JointSlot& slot = m_joints[size_t(handle)];
    if (slot.joint) {
        m_jointHandles.erase(slot.joint);
    }
    slot = JointSlot();
    slot.joint = joint;
    slot.state = joint ? State::Live : State::Deleted;
    if (joint) {
        // Type and bodies are copied out of the joint, because AfterStep compares them with
        // whatever joint sits at this address later. They show when the memory was given to a
        // different joint.
        slot.type = joint->GetType();
        slot.bodyA = joint->GetBodyA();
        slot.bodyB = joint->GetBodyB();
        m_jointHandles[joint] = handle;
    }
}

EditorRef EditorState::RefOf(b2Body* body) {
    return EditorRef{EditorRef::Body, handleOf(body)};
}

EditorRef EditorState::RefOf(b2Joint* joint) {
    return EditorRef{EditorRef::Joint, handleOf(joint)};
}

// Gives null for a reference of the other kind, for a handle out of range, and for a slot that is
// deleted or gone. Callers can thus keep a reference for any length of time and ask here before
// each use.
b2Body* EditorState::BodyOf(const EditorRef& ref) const {
    if (ref.kind != EditorRef::Body || ref.handle < 0 || ref.handle >= int(m_bodies.size())) {
        return nullptr;
    }
    const BodySlot& slot = m_bodies[size_t(ref.handle)];
    return slot.state == State::Live ? slot.body : nullptr;
}

b2Joint* EditorState::JointOf(const EditorRef& ref) const {
    if (ref.kind != EditorRef::Joint || ref.handle < 0 || ref.handle >= int(m_joints.size())) {
        return nullptr;
    }
    const JointSlot& slot = m_joints[size_t(ref.handle)];
    return slot.state == State::Live ? slot.joint : nullptr;
}

// Something the editor knows went without it: whatever is about it goes
// from the selection and the history.
void EditorState::gone(const EditorRef& ref) {
    // Gone is final, unlike Deleted: a deleted element has a snapshot in the history that can
    // bring it back under its handle, while one that went without the editor has none.
    if (ref.kind == EditorRef::Body) {
        BodySlot& slot = m_bodies[size_t(ref.handle)];
        m_bodyHandles.erase(slot.body);
        slot = BodySlot{nullptr, State::Gone};
    } else if (ref.kind == EditorRef::Joint) {
        JointSlot& slot = m_joints[size_t(ref.handle)];
        m_jointHandles.erase(slot.joint);
        slot = JointSlot();
        slot.state = State::Gone;
    }
    if (m_selection == ref) {
        m_selection = EditorRef();
    }
    if (m_move.active && ref.kind == EditorRef::Body && m_move.handle == ref.handle) {
        m_move = Move();
    }
    // Entries are dropped by the element they are about. A delete of something else whose snapshot
    // merely mentions this one stays, and restore finds out then that a partner is missing.
    auto about = [&](const Entry& e) { return e.ref == ref; };
    m_undo.erase(std::remove_if(m_undo.begin(), m_undo.end(), about), m_undo.end());
    m_redo.erase(std::remove_if(m_redo.begin(), m_redo.end(), about), m_redo.end());
}

// Box2D reports a fixture to the listener when its whole body is being destroyed, so one fixture
// going means the body goes. Further fixtures of that body find no handle any more and do nothing.
// During the editor's own deletes the flag keeps the handle and the history alive.
void EditorState::FixtureGoing(b2Fixture* fixture) {
    if (m_destroying) {
        return;
    }
    const auto it = m_bodyHandles.find(fixture->GetBody());
    if (it != m_bodyHandles.end()) {
        gone(EditorRef{EditorRef::Body, it->second});
    }
}

void EditorState::JointGoing(b2Joint* joint) {
    // The editor's own destruction of a joint is followed by track, which marks it as deleted or
    // ties it to the rebuilt one. Treating it as a loss here would wipe the very entries that undo
    // needs.
    if (m_destroying) {
        return;
    }
    const auto it = m_jointHandles.find(joint);
    if (it != m_jointHandles.end()) {
        gone(EditorRef{EditorRef::Joint, it->second});
    }
}

// What the listener does not hear of: bodies without fixtures, and joints
// the scene or the guard destroyed themselves (a joint made where one of
// them was is another joint when its type or its bodies differ). A walk
// over the world, and only while the editor knows of something.
void EditorState::AfterStep(Test& scene) {
    if (m_bodyHandles.empty() && m_jointHandles.empty()) {
        return;
    }
    size_t found = 0;
    for (b2Body* b = scene.m_world->GetBodyList(); b; b = b->GetNext()) {
        // Each known address still in the world adds one, so equal numbers mean that no known body
        // is missing. The set of live bodies is built only when the numbers differ.
        found += m_bodyHandles.count(b);
    }
    if (found != m_bodyHandles.size()) {
        std::set<const b2Body*> live;
        for (b2Body* b = scene.m_world->GetBodyList(); b; b = b->GetNext()) {
            live.insert(b);
        }
        // The handles are gathered first, because gone() erases from the map that this loop walks.
        std::vector<int> lost;
        for (const auto& entry : m_bodyHandles) {
            if (!live.count(entry.first)) {
                lost.push_back(entry.second);
            }
        }
        for (int handle : lost) {
            gone(EditorRef{EditorRef::Body, handle});
        }
    }
    if (m_jointHandles.empty()) {
        return;
    }
    // Only joints that match in address, type and both bodies count as the same. One whose address
    // was used again for another kind of joint is left out, which makes the sizes differ and its
    // handle go.
    std::set<int> same;
    for (b2Joint* j = scene.m_world->GetJointList(); j; j = j->GetNext()) {
        const auto it = m_jointHandles.find(j);
        if (it != m_jointHandles.end()) {
            const JointSlot& slot = m_joints[size_t(it->second)];
            if (slot.type == j->GetType() && slot.bodyA == j->GetBodyA() && slot.bodyB == j->GetBodyB()) {
                same.insert(it->second);
            }
        }
    }
    if (same.size() != m_jointHandles.size()) {
        std::vector<int> lost;
        for (const auto& entry : m_jointHandles) {
            if (!same.count(entry.second)) {
                lost.push_back(entry.second);
            }
        }
        for (int handle : lost) {
            gone(EditorRef{EditorRef::Joint, handle});
        }
    }
}

// ---- selection ----------------------------------------------------------------

bool EditorState::Listed(const Test& scene, const b2Body* body) {
    return body != scene.GrabAnchor();
}

bool EditorState::Listed(const Test& scene, const b2Joint* joint) {
    return joint != scene.m_grabJoint;
}

b2Body* EditorState::BodyAt(Test& scene, const b2Vec2& p, float reach) const {
    FixturesAround around;
    const b2Vec2 d(reach, reach);
    b2AABB box;
    box.lowerBound = p - d;
    box.upperBound = p + d;
    scene.m_world->QueryAABB(&around, box);
    b2Body* best = nullptr;
    int bestRank = -1;
    for (b2Fixture* f : around.found) {
        if (!fixtureHit(f, p, reach) || !Listed(scene, f->GetBody())) {
            continue;
        }
        // Solid before sensor, then dynamic, kinematic, static.
        const b2BodyType type = f->GetBody()->GetType();
        // A solid dynamic body ranks 3 + 2 = 5, a solid static one 3, a dynamic sensor 2 and a
        // static sensor 0, so a solid wall wins over a moving sensor in front of it. Among equals
        // the first one the query found stays, as only a higher rank replaces it.
        const int rank = (f->IsSensor() ? 0 : 3) + (type == b2_dynamicBody     ? 2
                                                    : type == b2_kinematicBody ? 1
                                                                               : 0);
        if (rank > bestRank) {
            best = f->GetBody();
            bestRank = rank;
        }
    }
    return best;
}

void EditorState::Select(b2Body* body) {
    m_selection = body ? RefOf(body) : EditorRef();
}

void EditorState::Select(b2Joint* joint) {
    m_selection = joint ? RefOf(joint) : EditorRef();
}

void EditorState::Select(const EditorRef& ref) {
    // A reference to something deleted or gone clears the selection instead of being kept.
    m_selection = (BodyOf(ref) || JointOf(ref)) ? ref : EditorRef();
}

b2Body* EditorState::SelectedBody() const {
    return BodyOf(m_selection);
}

b2Joint* EditorState::SelectedJoint() const {
    return JointOf(m_selection);
}

// An element without a name is shown by its place among the listed bodies. Box2D puts new bodies
// at the head of its list, so this number shifts when bodies come or go. Text for a message or the
// history is therefore taken before the world is changed.
std::string EditorState::NameOf(Test& scene, b2Body* body) const {
    int index = 0;
    for (b2Body* b = scene.m_world->GetBodyList(); b && b != body; b = b->GetNext()) {
        index += Listed(scene, b) ? 1 : 0;
    }
    const std::string name = scene.Names().getBodyName(body);
    return name.empty() ? "body " + std::to_string(index) : name;
}

std::string EditorState::NameOf(Test& scene, b2Joint* joint) const {
    // A save numbers the gears after every other joint.
    int index = 0;
    const bool gear = joint->GetType() == e_gearJoint;
    for (b2Joint* j = scene.m_world->GetJointList(); j; j = j->GetNext()) {
        if (!Listed(scene, j)) {
            continue;
        }
        if (j == joint) {
            break;
        }
        index += (j->GetType() == e_gearJoint) == gear ? 1 : 0;
    }
    // The index so far counts only the gears in front of this one. With three other joints in the
    // world, the second gear has index 1 + 3 = 4 and is shown as "joint 4".
    if (gear) {
        for (b2Joint* j = scene.m_world->GetJointList(); j; j = j->GetNext()) {
            index += Listed(scene, j) && j->GetType() != e_gearJoint ? 1 : 0;
        }
    }
    const std::string name = scene.Names().getJointName(joint);
    return name.empty() ? "joint " + std::to_string(index) : name;
}

// Draws from the current transforms on each call and stores nothing, so a deleted selection simply
// draws nothing. The line width belongs to the shared drawing object and is set back to 1 before
// the points and on the way out.
void EditorState::DrawSelection(Test& scene) const {
    DebugDraw& draw = scene.m_draw;
    if (b2Joint* joint = SelectedJoint()) {
        draw.SetLineWidth(3.0f);
        draw.DrawSegment(joint->GetAnchorA(), joint->GetAnchorB(), kSelectionColor);
        draw.SetLineWidth(1.0f);
        draw.DrawPoint(joint->GetAnchorA(), 8.0f, kSelectionColor);
        draw.DrawPoint(joint->GetAnchorB(), 8.0f, kSelectionColor);
        return;
    }
    b2Body* body = SelectedBody();
    if (!body) {
        return;
    }
    const b2Transform& xf = body->GetTransform();
    draw.SetLineWidth(3.0f);
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        switch (shape->GetType()) {
            case b2Shape::e_circle: {
                const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
                draw.DrawCircle(b2Mul(xf, circle->m_p), circle->m_radius, kSelectionColor);
                break;
            }
            case b2Shape::e_polygon: {
                const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
                b2Vec2 vertices[b2_maxPolygonVertices];
                for (int32 i = 0; i < polygon->m_count; ++i) {
                    vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
                }
                draw.DrawPolygon(vertices, polygon->m_count, kSelectionColor);
                break;
            }
            case b2Shape::e_edge: {
                const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
                draw.DrawSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), kSelectionColor);
                break;
            }
            case b2Shape::e_chain: {
                const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
                for (int32 i = 0; i + 1 < chain->m_count; ++i) {
                    draw.DrawSegment(b2Mul(xf, chain->m_vertices[i]), b2Mul(xf, chain->m_vertices[i + 1]),
                                     kSelectionColor);
                }
                break;
            }
            default:
                break;
        }
    }
    draw.SetLineWidth(1.0f);
    draw.DrawPoint(body->GetWorldCenter(), 6.0f, kSelectionColor);
}

// ---- edits --------------------------------------------------------------------------

namespace {

// Values a description gives twice, as the older format's keys give them
// and exactly, in keys that win over those (FORMAT.md, "Exact copies"): a
// polygon's centroid and normals beside its vertices, the mass from the
// fixtures beside the mass keys, a joint's 2.4 spring beside its frequency
// and ratio, a pulley's rest lengths beside its lengths, a mouse joint's
// anchor in body coordinates beside the world point. A typed value of the
// one takes the other out, so that what was typed is what the body or
// joint gets.
std::vector<std::vector<std::string>> givenExactlyBeside(const std::vector<std::string>& keys) {
    if (keys.size() >= 2 && keys[0] == "polygon" && keys[1] == "vertices") {
        return {{"polygon", "centroid"}, {"polygon", "normals"}};
    }
    // The first key alone decides, so an edit of one component, such as "massData-center" with
    // "x", also drops the flag. The paths returned are meant for the same body, fixture or joint
    // as the typed one.
    const std::string key = keys.empty() ? std::string() : keys[0];
    if (key == "massData-mass" || key == "massData-center" || key == "massData-I") {
        return {{"massData-fromFixtures"}};
    }
    if (key == "frequency" || key == "dampingRatio" || key == "springFrequency" ||
        key == "springDampingRatio") {
        return {{"stiffness"}, {"damping"}};
    }
    if (key == "lengthA" || key == "lengthB") {
        return {{"restLengthA"}, {"restLengthB"}};
    }
    if (key == "anchorB") {
        return {{"localAnchorB"}};
    }
    return {};
}

// Whether an edit of this key makes the body's mass the one its fixtures
// give, as Box2D's own setters do.
bool resetsMass(const ValuePath& path) {
    if (path.keys.empty()) {
        return false;
    }
    const std::string& key = path.keys[0];
    // Density and the shape keys belong to a fixture, type and fixedRotation to the body. The same
    // word in the other place does not count, and typed mass keys are not listed, so a typed mass
    // stays as typed.
    if (path.fixture >= 0) {
        return key == "density" || key == "circle" || key == "polygon" || key == "edge" || key == "chain";
    }
    return key == "type" || key == "fixedRotation";
}

}  // namespace

EditOutcome EditorState::Change(Test& scene, const ValuePath& path, const Json::Value& value,
                                const std::string& what) {
    return Change(scene, m_selection, path, value, what);
}

// Turns one typed value into a list of key changes, tries and applies them, and records them when
// that worked. A refusal leaves the history alone and says why in the lines. EndMove comes through
// here too, so a drag obeys the same rules as a typed position.
EditOutcome EditorState::Change(Test& scene, const EditorRef& ref, const ValuePath& path,
                                const Json::Value& value, const std::string& what) {
    EditOutcome out;
    b2Body* body = BodyOf(ref);
    b2Joint* joint = JointOf(ref);
    if (!body && !joint) {
        out.lines.push_back("Not changed: what it belonged to is gone");
        return out;
    }
    // The value it has now, from the element's description.
    const Json::Value self = body ? description(scene, body) : description(scene, joint);
    const Json::Value* fixtures = valueAt(self, {"fixture"});
    const int count = fixtures ? int(fixtures->size()) : 0;
    if (path.fixture >= count) {
        out.lines.push_back("Not changed: the fixture is gone");
        return out;
    }
    // A path numbers the fixtures from the far end of the list, since Box2D puts new ones at its
    // head. Of three fixtures, path 0 is array place 2 and path 2 is array place 0. A negative
    // number means the body or joint itself; a joint has no fixtures, so any other number was
    // refused above.
    const Json::Value& at = path.fixture < 0 ? self : (*fixtures)[Json::ArrayIndex(count - 1 - path.fixture)];
    const Json::Value before = copyOrNull(valueAt(at, path.keys));
    if (before == value) {
        // Neither done nor a line: the caller sees that nothing happened, and no empty step gets
        // into the history or clears the redo list.
        return out;  // nothing to change
    }
    std::vector<KeyChange> changes = {KeyChange{path, before, value}};
    for (const std::vector<std::string>& keys : givenExactlyBeside(path.keys)) {
        if (const Json::Value* exact = valueAt(at, keys)) {
            ValuePath dropped = path;
            dropped.keys = keys;
            // The dropped value is kept as this change's "before" and null as its "after". An undo
            // of a typed frequency thus also puts the exact stiffness back.
            changes.push_back(KeyChange{dropped, *exact, Json::Value()});
        }
    }
    Entry entry;
    entry.kind = Entry::Edit;
    entry.ref = ref;
    // The name is taken before the edit, which may itself change it.
    entry.what = what + " of " + (body ? NameOf(scene, body) : NameOf(scene, joint));
    // The list goes in by reference and may come back longer, with the mass keys the edit brought
    // about. It is copied to the entry only afterwards, so that undo and redo replay those as
    // well.
    out = applyChanges(scene, ref, changes, true, resetsMass(path));
    if (out.done) {
        entry.changes = changes;
        record(entry);
        out.lines.insert(out.lines.begin(), "Changed " + entry.what);
    }
    return out;
}

// A new step ends the redo line: the undone steps were made from a state that no longer follows.
// At the limit, step 1001 pushes out the oldest one.
void EditorState::record(Entry entry) {
    m_undo.push_back(std::move(entry));
    if (m_undo.size() > kHistoryLimit) {
        m_undo.erase(m_undo.begin());
    }
    m_redo.clear();
}

// The same list serves all three uses: an edit and a redo write the "after" values, an undo the
// "before" ones. The mass is worked out for the first edit alone, because a replay already has the
// mass keys among its changes.
EditOutcome EditorState::applyChanges(Test& scene, const EditorRef& ref, std::vector<KeyChange>& changes,
                                      bool after, bool resetMass) {
    if (b2Body* body = BodyOf(ref)) {
        return applyToBody(scene, body, changes, after, resetMass);
    }
    if (b2Joint* joint = JointOf(ref)) {
        return applyToJoint(scene, joint, changes, after);
    }
    EditOutcome out;
    out.lines.push_back("Not changed: it is gone");
    return out;
}

namespace {

// The new errors of the read (not in `base`), and its new warnings.
struct Verdict {
    // These point into the problems of the read that was judged, so that result has to outlive the
    // verdict and must not be assigned anew while it is in use.
    const sarnex::Problem* error = nullptr;
    std::vector<const sarnex::Problem*> warnings;
};

// Only what the edit added counts. An element nearby that already had an error before the edit
// does not block it, since that error has the same path and code in both reads.
Verdict judge(const sarnex::ReadResult& base, const sarnex::ReadResult& tried) {
    Verdict v;
    const std::set<std::string> errors = problemKeys(base, sarnex::Severity::kError);
    const std::set<std::string> warnings = problemKeys(base, sarnex::Severity::kWarning);
    for (const sarnex::Problem& p : tried.problems) {
        if (p.severity == sarnex::Severity::kError && !errors.count(problemKey(p)) && !v.error) {
            v.error = &p;
        }
        // Whether a sleeping body touches anything depends on more of the
        // world than the excerpt holds.
        if (p.severity == sarnex::Severity::kWarning && p.code != sarnex::Code::kAsleepInTheAir &&
            !warnings.count(problemKey(p))) {
            v.warnings.push_back(&p);
        }
    }
    // A read that gave no world cannot be used even if it shows no new error. The first problem
    // then serves as the reason, so that the refusal has a text.
    if (!tried.world && !v.error && !tried.problems.empty()) {
        v.error = &tried.problems.front();
    }
    return v;
}

// The first error about the element at `place` ("body[0]", "joint[2]").
const sarnex::Problem* errorAbout(const sarnex::ReadResult& r, const std::string& place) {
    for (const sarnex::Problem& p : r.problems) {
        // The dot keeps the match to the element and what is inside it: "body[0]" covers
        // "body[0].position" but nothing of "body[1]".
        if (p.severity == sarnex::Severity::kError && (p.path == place || startsWith(p.path, place + "."))) {
            return &p;
        }
    }
    return nullptr;
}

// Where in the world the problem is, in the user's words, for a problem of
// the excerpt that is not about the edited element itself.
std::string whereText(const EditorState& editor, Test& scene, const std::vector<b2Body*>& bodies,
                      const std::vector<b2Joint*>& joints, const sarnex::Problem& p, const std::string& own) {
    // An empty text means the message can stand alone: the problem is about the edited element or
    // about no place at all. Otherwise the excerpt's place is turned back into the world's name,
    // as in "door: ", because the user never sees the excerpt's numbers.
    if (p.path.empty() || p.path == own || startsWith(p.path, own + ".")) {
        return std::string();
    }
    const int body = placeIn(p.path, "body");
    if (body >= 0 && body < int(bodies.size())) {
        return editor.NameOf(scene, bodies[size_t(body)]) + ": ";
    }
    const int joint = placeIn(p.path, "joint");
    if (joint >= 0 && joint < int(joints.size())) {
        return editor.NameOf(scene, joints[size_t(joint)]) + ": ";
    }
    return std::string();
}

// Both shapes must be of the same kind, as the target is cast by the source's type. For a running
// body, shapesAsGiven has compared the two before this is reached.
void copyShape(const b2Shape* from, b2Shape* to) {
    switch (from->GetType()) {
        case b2Shape::e_circle:
            *static_cast<b2CircleShape*>(to) = *static_cast<const b2CircleShape*>(from);
            break;
        case b2Shape::e_polygon:
            *static_cast<b2PolygonShape*>(to) = *static_cast<const b2PolygonShape*>(from);
            break;
        case b2Shape::e_edge:
            *static_cast<b2EdgeShape*>(to) = *static_cast<const b2EdgeShape*>(from);
            break;
        case b2Shape::e_chain: {
            // The chain owns its vertices: made anew, never shared.
            const b2ChainShape* c = static_cast<const b2ChainShape*>(from);
            b2ChainShape* live = static_cast<b2ChainShape*>(to);
            // Box2D's CreateChain asserts that the shape holds no vertices yet, so the old ones
            // are freed first.
            live->Clear();
            live->CreateChain(c->m_vertices, c->m_count, c->m_prevVertex, c->m_nextVertex);
            break;
        }
        default:
            break;
    }
}

}  // namespace

namespace {

// The keys an edit changes: the body's own, and each fixture's by its
// place in the body's list.
struct ChangedKeys {
    std::set<std::string> body;
    std::map<int, std::set<std::string>> fixtures;

    // Reduces each change to its first key and turns the path's fixture number into a place in the
    // list, so that fixtureAt can use it. Changes of "position", "x" and of "position", "y" both
    // become "position". No path may have an empty key list here, as its first key is read
    // unchecked.
    ChangedKeys(const std::vector<KeyChange>& changes, int fixtureCount) {
        for (const KeyChange& c : changes) {
            if (c.path.fixture < 0) {
                body.insert(c.path.keys[0]);
            } else {
                fixtures[fixtureCount - 1 - c.path.fixture].insert(c.path.keys[0]);
            }
        }
    }
    bool has(const char* key) const { return body.count(key) != 0; }
};

// What Box2D made of the shapes the reader read: a polygon that is not
// convex loses vertices to its hull, and a chain may not change its number
// of pieces (the fixture keeps its broad-phase proxies).
bool shapesAsGiven(b2Body* live, b2Body* made, const Json::Value& self, const ChangedKeys& keys,
                   std::string* why) {
    for (const auto& entry : keys.fixtures) {
        const b2Fixture* was = fixtureAt(live, entry.first);
        const b2Fixture* read = fixtureAt(made, entry.first);
        // Fixtures are paired by their place in the lists of both bodies. Only those the edit
        // changes are compared; the others keep the shape they have.
        if (was->GetType() != read->GetType() ||
            was->GetShape()->GetChildCount() != read->GetShape()->GetChildCount()) {
            *why = "the shape would change its kind or its number of pieces";
            return false;
        }
        if (read->GetType() == b2Shape::e_polygon && entry.second.count("polygon")) {
            // The x values in the edited text give the number of vertices asked for. If five were
            // given and one lies inside the hull, Box2D keeps four, and the edit is refused rather
            // than silently changed.
            const Json::Value* xs =
                valueAt(self["fixture"][Json::ArrayIndex(entry.first)], {"polygon", "vertices", "x"});
            const int given = xs ? int(xs->size()) : 0;
            const int kept = static_cast<const b2PolygonShape*>(read->GetShape())->m_count;
            if (kept != given) {
                *why = "the polygon would not be convex (Box2D would keep " + std::to_string(kept) +
                       " of its " + std::to_string(given) + " vertices)";
                return false;
            }
        }
    }
    return true;
}

// The mass data the body the reader made has, in the form Box2D takes
// back: what it reports adds the centre's share to the inertia, which
// rounding can leave at or below that share.
bool massToTake(b2Body* made, b2MassData* mass, std::string* why) {
    *mass = massDataToWrite(made);
    // The check wants a body definition, so one is put together from the type, the rotation flag
    // and the place of the body that was read.
    b2BodyDef def;
    def.type = made->GetType();
    def.fixedRotation = made->IsFixedRotation();
    def.position = made->GetPosition();
    def.angle = made->GetAngle();
    return massDataUsable(def, *mass, why);
}

// The running body takes what the reader built of the edited description,
// in place. It leaves the broad phase while its type or its fixtures
// change, so that every contact ends under the old state and begins anew
// under the new one, and the scenes that count their contacts (fluids,
// one-way walls, the race's puddles) stay right.
void takeFromRead(Test& scene, b2Body* body, b2Body* made, const Json::Value& self, const ChangedKeys& keys,
                  const b2MassData& mass) {
    bool fixturesChange = false;
    for (const auto& entry : keys.fixtures) {
        for (const std::string& k : entry.second) {
            // Name and density play no part in a contact, so they leave the contacts running. The
            // rest does: a Box2D contact holds the friction and restitution mixed when it began,
            // and shape, filter and sensor decide whether it exists.
            fixturesChange = fixturesChange || (k != "name" && k != "density");
        }
    }
    // Read before the body is switched off below. Asked afterwards, IsEnabled would be false and
    // the body would stay out of the world for good.
    const bool enabled = keys.has("active") ? made->IsEnabled() : body->IsEnabled();
    const bool refresh = keys.has("type") || keys.has("active") || fixturesChange;
    if (refresh && body->IsEnabled()) {
        body->SetEnabled(false);
    }
    // The type comes before the fixtures and the mass, because SetType works out a mass of its own
    // and, for a static body, clears the velocities.
    if (keys.has("type")) {
        body->SetType(made->GetType());
    }
    for (const auto& entry : keys.fixtures) {
        b2Fixture* live = fixtureAt(body, entry.first);
        b2Fixture* read = fixtureAt(made, entry.first);
        for (const std::string& k : entry.second) {
            if (k == "name") {
                scene.Names().Name(live, nameIn(self["fixture"][Json::ArrayIndex(entry.first)]));
            } else if (k == "density") {
                // SetDensity leaves the body's mass as it was in Box2D. The mass that goes with
                // the new density is set further down, after all fixtures are done.
                live->SetDensity(read->GetDensity());
            } else if (k == "friction") {
                live->SetFriction(read->GetFriction());
            } else if (k == "restitution") {
                live->SetRestitution(read->GetRestitution());
            } else if (k == "sensor") {
                live->SetSensor(read->IsSensor());
            } else if (startsWith(k, "filter-")) {
                live->SetFilterData(read->GetFilterData());
            } else {
                // Whatever key is left is taken as a shape key. The shape is overwritten in place,
                // so the fixture, its user data and its name stay. This is possible because the
                // body is off the broad phase at this point: shape keys count as a fixture change
                // above.
                copyShape(read->GetShape(), live->GetShape());
            }
        }
    }
    if (keys.has("position") || keys.has("angle")) {
        body->SetTransform(made->GetPosition(), made->GetAngle());
    }
    if (keys.has("linearVelocity")) {
        body->SetLinearVelocity(made->GetLinearVelocity());
    }
    if (keys.has("angularVelocity")) {
        body->SetAngularVelocity(made->GetAngularVelocity());
    }
    if (keys.has("linearDamping")) {
        body->SetLinearDamping(made->GetLinearDamping());
    }
    if (keys.has("angularDamping")) {
        body->SetAngularDamping(made->GetAngularDamping());
    }
    if (keys.has("gravityScale")) {
        body->SetGravityScale(made->GetGravityScale());
    }
    if (keys.has("bullet")) {
        body->SetBullet(made->IsBullet());
    }
    if (keys.has("allowSleep")) {
        body->SetSleepingAllowed(made->IsSleepingAllowed());
    }
    if (keys.has("fixedRotation")) {
        body->SetFixedRotation(made->IsFixedRotation());
    }
    // SetType and SetFixedRotation both make Box2D compute the mass from the fixtures, so the
    // wanted mass has to be written after them. Any fixture change is included as well; writing an
    // unchanged mass again does no harm.
    const bool massChanged = keys.has("massData-mass") || keys.has("massData-center") ||
                             keys.has("massData-I") || keys.has("type") || keys.has("fixedRotation") ||
                             !keys.fixtures.empty();
    if (massChanged && body->GetType() == b2_dynamicBody) {
        body->SetMassData(&mass);
    }
    // Comes after the velocities, because setting a velocity other than zero wakes the body. In
    // the other order a body that should sleep would be awake again.
    if (keys.has("awake")) {
        body->SetAwake(made->IsAwake());
    }
    // Switching the body on creates its broad-phase proxies from the shapes and the place it has
    // now, which is why this follows both. Without a refresh the two values are equal and nothing
    // happens.
    if (refresh && enabled != body->IsEnabled()) {
        body->SetEnabled(enabled);
    }
    if (keys.has("name")) {
        scene.Names().Name(body, nameIn(self));
    }
}

}  // namespace

// The mass the fixtures give now, as Box2D's setters make it: worked out on
// the body the reader built from the edited description, then written into
// that description as its mass data, one more change of the edit.
bool EditorState::fixturesMass(WorldExcerpt& excerpt, b2Body* made, const Json::Value& original,
                               Json::Value& self, std::vector<KeyChange>& changes, std::string* why) {
    // Asked first, while nothing has been written: on a refusal the description and the list of
    // changes are as they came in. The body belongs to the trial read, so resetting its mass does
    // not touch the running one.
    if (!fixtureMassUsable(made, nullptr, why)) {
        return false;
    }
    made->ResetMassData();
    // As the writer writes it: a dynamic body Box2D leaves without mass
    // (no fixture has a density) takes its fixtures' mass by a flag.
    const b2MassData mass = massDataToWrite(made);
    // Take a dynamic body whose one fixture has density 0: its mass comes out as 0, so the three
    // numeric keys are all taken out and only the flag is written as true.
    const bool fromFixtures = made->GetType() == b2_dynamicBody && mass.mass == 0.0f;
    const char* const keys[4] = {"massData-I", "massData-center", "massData-fromFixtures", "massData-mass"};
    const Json::Value values[4] = {
        !fromFixtures && mass.I != 0.0f ? excerpt.Number(mass.I) : Json::Value(),
        !fromFixtures && (mass.center.x != 0.0f || mass.center.y != 0.0f) ? excerpt.Vector(mass.center)
                                                                          : Json::Value(),
        fromFixtures ? Json::Value(true) : Json::Value(),
        mass.mass != 0.0f ? excerpt.Number(mass.mass) : Json::Value(),
    };
    for (int k = 0; k < 4; ++k) {
        ValuePath path;
        path.keys = {keys[k]};
        // Compared with the text before the edit, not with the one being edited, so that an undo
        // gets the true earlier value. Keys that come out the same add no change. A null stands
        // for an absent key on both sides, and setAt removes it.
        const Json::Value was = keyOf(original, keys[k]);
        setAt(self, path.keys, values[k]);
        if (was != values[k]) {
            changes.push_back(KeyChange{path, was, values[k]});
        }
    }
    return true;
}

// Works in two halves. Up to takeFromRead everything happens on a copy of the description and in
// trial reads, and each return leaves the running body as it was. From there on no step can
// refuse.
EditOutcome EditorState::applyToBody(Test& scene, b2Body* body, std::vector<KeyChange>& changes, bool after,
                                     bool resetMass) {
    EditOutcome out;
    const std::string name = NameOf(scene, body);
    const Excerpt around = Excerpt::AroundBody(scene, body);
    WorldExcerpt excerpt;
    const Json::Value document = excerpt.Describe(around.bodies, around.joints, scene.Names());
    const sarnex::ReadResult base = excerpt.Read(document);
    // Without a clean read of the body as it stands there is nothing to compare the edit with, and
    // the values taken over later come from such a read.
    if (const sarnex::Problem* p = errorAbout(base, "body[0]")) {
        out.lines.push_back("Not changed: " + name + " does not read back from a scene file: " + p->message);
        return out;
    }
    const int count = countFixtures(body);
    Json::Value edited = document;
    Json::Value& self = edited["body"][0];
    for (const KeyChange& c : changes) {
        // The fixture number comes from the history on an undo or redo, so it is checked against
        // the body as it is now.
        if (c.path.fixture >= count) {
            out.lines.push_back("Not changed: the fixture is gone");
            return out;
        }
        Json::Value& at =
            c.path.fixture < 0 ? self : self["fixture"][Json::ArrayIndex(count - 1 - c.path.fixture)];
        setAt(at, c.path.keys, after ? c.after : c.before);
    }
    sarnex::ReadResult tried = excerpt.Read(edited);
    std::string why;
    // The fixtures' mass is known only after Box2D has built the edited shapes, hence two reads.
    // The first gives the body to work the mass out on, the second reads the text with that mass
    // in it and is the one judged and applied.
    if (resetMass && !tried.bodies.empty() && tried.bodies[0] && !errorAbout(tried, "body[0]")) {
        if (!fixturesMass(excerpt, tried.bodies[0], document["body"][0], self, changes, &why)) {
            out.lines.push_back("Not changed: " + why);
            return out;
        }
        tried = excerpt.Read(edited);
    }
    const Verdict verdict = judge(base, tried);
    if (verdict.error) {
        out.lines.push_back("Not changed: " +
                            whereText(*this, scene, around.bodies, around.joints, *verdict.error, "body[0]") +
                            verdict.error->message);
        return out;
    }
    b2Body* made = tried.bodies.empty() ? nullptr : tried.bodies[0];
    // Fixtures are matched by position from here on. If the reader had left one out, the pairs
    // would shift and a fixture would take its neighbour's values, so the counts must agree.
    if (!made || countFixtures(made) != count) {
        out.lines.push_back("Not changed: " + name + " does not read back whole");
        return out;
    }
    const ChangedKeys keys(changes, count);
    b2MassData mass;
    if (!shapesAsGiven(body, made, self, keys, &why) || !massToTake(made, &mass, &why)) {
        out.lines.push_back("Not changed: " + why);
        return out;
    }
    takeFromRead(scene, body, made, self, keys, mass);
    out.done = true;
    for (const sarnex::Problem* w : verdict.warnings) {
        out.lines.push_back("Note: " + whereText(*this, scene, around.bodies, around.joints, *w, "body[0]") +
                            w->message);
    }
    return out;
}

// Builds the joints of `going` again from the description, as the reader
// builds them, in the excerpt's order (gears after the joints they join);
// the old ones were destroyed already. Each keeps its handle and the user
// data it had.
bool EditorState::rebuildJoints(Test& scene, WorldExcerpt& excerpt, const Excerpt& around,
                                const Json::Value& document, const std::vector<JointPlace>& going,
                                std::vector<std::string>* lines) {
    // Starts with the joints that stayed and null for those destroyed, whose pointers are dead.
    // Each place is filled as its joint is made, so a gear, coming last, finds the new joints it
    // has to join.
    std::vector<b2Joint*> live = around.joints;
    for (const JointPlace& g : going) {
        live[size_t(g.index)] = nullptr;
    }
    bool all = true;
    for (const JointPlace& g : going) {
        b2Joint* made = excerpt.ReadJoint(scene.m_world, document["joint"][Json::ArrayIndex(g.index)],
                                          around.bodies, live, scene.Names());
        if (made) {
            made->GetUserData().pointer = g.userData;
        } else {
            lines->push_back("Lost " + g.name + ": it could not be built again");
            all = false;
        }
        live[size_t(g.index)] = made;
        // The old handle now leads to the new joint, so the selection and older history entries
        // still work. After a failure the handle is marked gone instead, and the entries about it
        // are dropped.
        track(g.handle, made);
        if (!made) {
            gone(EditorRef{EditorRef::Joint, g.handle});
        }
    }
    return all;
}

// The joints that go with these (gears over them), in the excerpt's order,
// with what they need to come back; false, with the reason, when the scene
// cannot run without one of them.
bool EditorState::jointsGoing(Test& scene, const Excerpt& around, const std::vector<b2Joint*>& joints,
                              std::vector<JointPlace>* going, std::string* why) {
    // Gears over the given joints join the list even if the caller did not name them, as they
    // cannot exist without the joints they join. The walk then follows the excerpt's order, so the
    // result has its gears last, which rebuilding needs.
    std::vector<b2Joint*> all = joints;
    for (b2Joint* gear : gearsOver(scene.m_world, joints)) {
        addOnce(all, gear);
    }
    for (size_t k = 0; k < around.joints.size(); ++k) {
        b2Joint* j = around.joints[k];
        if (std::find(all.begin(), all.end(), j) == all.end()) {
            continue;
        }
        std::string reason;
        // The scene is asked about every joint before any is destroyed. On a refusal the list may
        // be half filled, and callers drop it.
        if (!scene.MayDelete(j, &reason)) {
            *why = NameOf(scene, j) + ": " + reason;
            return false;
        }
        // Handle, user data and name are noted now because none of them can be had from the joint
        // once it is destroyed.
        going->push_back(JointPlace{int(k), handleOf(j), j->GetUserData().pointer, NameOf(scene, j),
                                    j->GetType() == e_gearJoint});
    }
    return true;
}

// Destroys the joints, gears first (Box2D would leave a gear pointing at a
// joint that is gone), and forgets their names: the world reports no
// joint it is asked to destroy.
void EditorState::destroyJoints(Test& scene, const Excerpt& around, const std::vector<JointPlace>& going) {
    m_destroying = true;
    for (int pass = 0; pass < 2; ++pass) {
        for (const JointPlace& g : going) {
            // In pass 0 this holds for gears, in pass 1 for all others. The places in the excerpt
            // stay the same, but its pointers to these joints are dead afterwards.
            if (g.gear == (pass == 0)) {
                b2Joint* j = around.joints[size_t(g.index)];
                scene.Names().Forget(j);
                scene.m_world->DestroyJoint(j);
                track(g.handle, static_cast<b2Joint*>(nullptr));
            }
        }
    }
    m_destroying = false;
}

// Tries the edit on a copy of the description first, as for a body, but then replaces the joint
// instead of changing it. The excerpt is made before anything is destroyed and holds what both the
// reading and the rebuilding need.
EditOutcome EditorState::applyToJoint(Test& scene, b2Joint* joint, std::vector<KeyChange>& changes,
                                      bool after) {
    EditOutcome out;
    if (!writable(joint)) {
        out.lines.push_back("Not changed: the scene file has no key for this kind of joint");
        return out;
    }
    const Excerpt around = Excerpt::AroundJoint(joint);
    const int index = around.indexOf(joint);
    const std::string own = "joint[" + std::to_string(index) + "]";
    WorldExcerpt excerpt;
    const Json::Value document = excerpt.Describe(around.bodies, around.joints, scene.Names());
    const sarnex::ReadResult base = excerpt.Read(document);
    if (const sarnex::Problem* p = errorAbout(base, own)) {
        out.lines.push_back("Not changed: " + NameOf(scene, joint) +
                            " does not read back from a scene file: " + p->message);
        return out;
    }
    Json::Value edited = document;
    Json::Value& self = edited["joint"][Json::ArrayIndex(index)];
    bool onlyName = true;
    for (const KeyChange& c : changes) {
        setAt(self, c.path.keys, after ? c.after : c.before);
        onlyName = onlyName && c.path.keys.size() == 1 && c.path.keys[0] == "name";
    }
    const sarnex::ReadResult tried = excerpt.Read(edited);
    const Verdict verdict = judge(base, tried);
    if (verdict.error) {
        out.lines.push_back(
            "Not changed: " + whereText(*this, scene, around.bodies, around.joints, *verdict.error, own) +
            verdict.error->message);
        return out;
    }
    // A new name needs no new joint. Keeping the old one also keeps the forces Box2D has stored in
    // it, which a rebuilt joint starts without.
    if (onlyName) {
        scene.Names().Name(joint, nameIn(self));
        out.done = true;
        return out;
    }
    // Box2D cannot change most of a joint once made: the joint the reader
    // builds takes its place, and so do the gears over it.
    std::vector<JointPlace> going;
    std::string why;
    // An edit destroys the joint for a moment, so the scene must agree to it just as for a delete.
    // A scene that holds on to the joint by its pointer can refuse here.
    if (!jointsGoing(scene, around, {joint}, &going, &why)) {
        out.lines.push_back("Not changed: " + why);
        return out;
    }
    // Made before the joints are destroyed and put back after the new ones exist, so that it notes
    // who slept before and undoes the waking from both steps.
    Sleepers sleepers(around.bodies);
    destroyJoints(scene, around, going);
    const bool rebuilt = rebuildJoints(scene, excerpt, around, edited, going, &out.lines);
    sleepers.PutBack();
    if (!rebuilt) {
        return out;
    }
    out.done = true;
    for (const sarnex::Problem* w : verdict.warnings) {
        out.lines.push_back("Note: " + w->message);
    }
    return out;
}

// ---- delete, undo, redo ----------------------------------------------------------

EditorState::Snapshot EditorState::snapshotOf(Test& scene, const Excerpt& around,
                                              const std::vector<JointPlace>& going) {
    // Has to run before anything is destroyed, since it describes the live bodies and joints. They
    // are stored as handles and not as pointers: a later undo of another step may have built them
    // again at another address.
    Snapshot snapshot;
    WorldExcerpt excerpt;
    snapshot.document = excerpt.Describe(around.bodies, around.joints, scene.Names());
    for (b2Body* b : around.bodies) {
        snapshot.bodies.push_back(handleOf(b));
    }
    for (b2Joint* j : around.joints) {
        snapshot.joints.push_back(handleOf(j));
    }
    // These two lists run parallel to the joints. They tell the joints that the delete takes away
    // from those described only because a gear or body needed them; the latter are looked up on
    // restore, not rebuilt.
    snapshot.jointsBack.assign(around.joints.size(), false);
    snapshot.jointData.assign(around.joints.size(), 0);
    for (const JointPlace& g : going) {
        snapshot.jointsBack[size_t(g.index)] = true;
        snapshot.jointData[size_t(g.index)] = g.userData;
    }
    return snapshot;
}

// All questions come first: whether the body may go, whether each of its joints can be written,
// whether the scene lets the joints go. Only then is the snapshot taken and the world changed, so
// a refusal leaves all as it was.
EditOutcome EditorState::deleteBody(Test& scene, b2Body* body, Snapshot* snapshot) {
    EditOutcome out;
    const std::string name = NameOf(scene, body);
    std::string why;
    if (!Listed(scene, body)) {
        out.lines.push_back("Not deleted: it is the mouse grab's anchor");
        return out;
    }
    if (!scene.MayDelete(body, &why)) {
        out.lines.push_back("Not deleted: " + name + ": " + why);
        return out;
    }
    std::vector<b2Joint*> own;
    for (b2JointEdge* je = body->GetJointList(); je; je = je->next) {
        if (!Listed(scene, je->joint)) {
            continue;
        }
        // Box2D destroys a body's joints along with it, so a joint that cannot be described would
        // be lost for good. The delete is refused for that reason.
        if (!writable(je->joint)) {
            out.lines.push_back("Not deleted: " + name +
                                " has a joint the scene file has no key for, which "
                                "could not come back");
            return out;
        }
        own.push_back(je->joint);
    }
    const Excerpt around = Excerpt::AroundBody(scene, body);
    std::vector<JointPlace> going;
    if (!jointsGoing(scene, around, own, &going, &why)) {
        out.lines.push_back("Not deleted: " + why);
        return out;
    }
    *snapshot = snapshotOf(scene, around, going);
    snapshot->bodyBack = true;
    snapshot->bodyData = body->GetUserData().pointer;
    // Noted in the order of the fixture list, which restore walks in the same way to hand the data
    // back.
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        snapshot->fixtureData.push_back(f->GetUserData().pointer);
    }

    scene.LetGo(body);
    Sleepers sleepers(around.bodies, body);
    // Gears over the body's joints first; the rest go with the body, and
    // the listener tells the scene and forgets their names.
    std::vector<JointPlace> gears;
    // A gear may join one of this body's joints and still hang on other bodies, so it is not sure
    // to go with the body. It would be left with a pointer to a destroyed joint, hence it is
    // destroyed on its own before.
    for (const JointPlace& g : going) {
        if (g.gear) {
            gears.push_back(g);
        }
    }
    destroyJoints(scene, around, gears);
    // Looked up while the body still exists. The flag set next keeps the listener calls that
    // DestroyBody sets off from marking the body and its joints as gone.
    const int handle = handleOf(body);
    m_destroying = true;
    scene.m_world->DestroyBody(body);
    m_destroying = false;
    sleepers.PutBack();
    // The slot changes to deleted but keeps its number, under which an undo puts the new body. The
    // joints below are treated the same way; for the gears that is a repeat without effect.
    track(handle, static_cast<b2Body*>(nullptr));
    for (const JointPlace& g : going) {
        track(g.handle, static_cast<b2Joint*>(nullptr));
    }
    if (m_selection.kind == EditorRef::Body && m_selection.handle == handle) {
        m_selection = EditorRef();
    }
    out.done = true;
    const std::string joints = going.size() == 1 ? " with its joint"
                               : going.empty()   ? std::string()
                                                 : " with its " + std::to_string(going.size()) + " joints";
    out.lines.push_back("Deleted " + name + joints + " (Ctrl+Z brings it back)");
    return out;
}

// Takes the gears over the joint with it and stores them in the same snapshot, so one undo brings
// all of them back. The bodies stay, and those that slept are put back to sleep.
EditOutcome EditorState::deleteJoint(Test& scene, b2Joint* joint, Snapshot* snapshot) {
    EditOutcome out;
    const std::string name = NameOf(scene, joint);
    if (!writable(joint)) {
        out.lines.push_back("Not deleted: the scene file has no key for this kind of joint");
        return out;
    }
    const Excerpt around = Excerpt::AroundJoint(joint);
    std::vector<JointPlace> going;
    std::string why;
    if (!jointsGoing(scene, around, {joint}, &going, &why)) {
        out.lines.push_back("Not deleted: " + why);
        return out;
    }
    *snapshot = snapshotOf(scene, around, going);
    // The reference is taken before the joint is destroyed, to be compared with the selection
    // afterwards.
    const EditorRef ref = RefOf(joint);
    Sleepers sleepers(around.bodies);
    destroyJoints(scene, around, going);
    sleepers.PutBack();
    if (m_selection == ref) {
        m_selection = EditorRef();
    }
    out.done = true;
    out.lines.push_back("Deleted " + name + " (Ctrl+Z brings it back)");
    return out;
}

// Rebuilds in the order of need: the body, then plain joints, then gears, each under the handle it
// had. What was not deleted is found again by its handle, and may be missing by now.
EditOutcome EditorState::restore(Test& scene, const Snapshot& snapshot) {
    EditOutcome out;
    WorldExcerpt excerpt;
    const Json::Value& document = snapshot.document;
    std::vector<b2Body*> bodies;
    for (size_t i = 0; i < snapshot.bodies.size(); ++i) {
        // The list keeps one entry for each body of the description, null where there is none,
        // because the joints refer to bodies by index. Leaving missing ones out would shift the
        // rest.
        bodies.push_back(
            i == 0 && snapshot.bodyBack ? nullptr : BodyOf(EditorRef{EditorRef::Body, snapshot.bodies[i]}));
    }
    if (snapshot.bodyBack) {
        b2Body* made = excerpt.ReadBody(scene.m_world, document["body"][0], scene.Names());
        if (!made) {
            out.lines.push_back("Could not bring the body back");
            return out;
        }
        made->GetUserData().pointer = snapshot.bodyData;
        size_t i = 0;
        // The user data goes back by position, and the loop stops at the shorter of the two lists.
        for (b2Fixture* f = made->GetFixtureList(); f && i < snapshot.fixtureData.size(); f = f->GetNext()) {
            f->GetUserData().pointer = snapshot.fixtureData[i++];
        }
        // With the old handle tied to the new body, earlier history entries about it can be undone
        // in turn.
        track(snapshot.bodies[0], made);
        bodies[0] = made;
        m_selection = EditorRef{EditorRef::Body, snapshot.bodies[0]};
    }
    std::vector<b2Joint*> joints;
    for (size_t k = 0; k < snapshot.joints.size(); ++k) {
        joints.push_back(snapshot.jointsBack[k] ? nullptr
                                                : JointOf(EditorRef{EditorRef::Joint, snapshot.joints[k]}));
    }
    // Checks an index taken from the description: it must be there, be an integer within the list,
    // and lead to something that still exists. The reader is not asked to build a joint on a
    // missing partner.
    auto present = [](const std::vector<b2Body*>& list, const Json::Value* index) {
        return index && index->isInt() && index->asInt() >= 0 && size_t(index->asInt()) < list.size() &&
               list[size_t(index->asInt())] != nullptr;
    };
    auto joined = [&](const Json::Value* index) {
        return index && index->isInt() && index->asInt() >= 0 && size_t(index->asInt()) < joints.size() &&
               joints[size_t(index->asInt())] != nullptr;
    };
    for (size_t k = 0; k < snapshot.joints.size(); ++k) {
        if (!snapshot.jointsBack[k]) {
            continue;
        }
        const Json::Value& description = document["joint"][Json::ArrayIndex(k)];
        // In a description, a gear is told from the other joints by its "joint1" key. It needs
        // both joints it joins in addition to the two bodies.
        const bool gear = valueAt(description, {"joint1"}) != nullptr;
        b2Joint* made = nullptr;
        if (present(bodies, valueAt(description, {"bodyA"})) &&
            present(bodies, valueAt(description, {"bodyB"})) &&
            (!gear ||
             (joined(valueAt(description, {"joint1"})) && joined(valueAt(description, {"joint2"}))))) {
            made = excerpt.ReadJoint(scene.m_world, description, bodies, joints, scene.Names());
        }
        if (made) {
            made->GetUserData().pointer = snapshot.jointData[k];
            track(snapshot.joints[k], made);
            if (!snapshot.bodyBack) {
                m_selection = EditorRef{EditorRef::Joint, snapshot.joints[k]};
            }
        } else {
            // A joint that cannot return does not fail the undo: the body is back already, and the
            // line tells what is missing.
            out.lines.push_back("A joint could not come back: what it joined is gone");
        }
        // Stored even when null, so that a gear later in the list sees whether the joint it needs
        // came back.
        joints[k] = made;
    }
    out.done = true;
    return out;
}

EditOutcome EditorState::Delete(Test& scene) {
    Entry entry;
    entry.kind = Entry::Delete;
    entry.ref = m_selection;
    EditOutcome out;
    if (b2Body* body = SelectedBody()) {
        // The name is read here because the element is gone when the entry gets its text, "the
        // delete of body 3" for instance.
        entry.what = NameOf(scene, body);
        out = deleteBody(scene, body, &entry.snapshot);
    } else if (b2Joint* joint = SelectedJoint()) {
        entry.what = NameOf(scene, joint);
        out = deleteJoint(scene, joint, &entry.snapshot);
    } else {
        out.lines.push_back("Nothing is selected: click a body first");
        return out;
    }
    if (out.done) {
        entry.what = "the delete of " + entry.what;
        record(std::move(entry));
    }
    return out;
}

EditOutcome EditorState::Undo(Test& scene) {
    EditOutcome out;
    if (m_undo.empty()) {
        out.lines.push_back("Nothing to undo");
        return out;
    }
    // A copy, taken out of the list before the work starts. Applying it can drop entries through
    // gone(), which would move or destroy an element still in use.
    Entry entry = m_undo.back();
    m_undo.pop_back();
    if (entry.kind == Entry::Edit) {
        // Writes the earlier values of all recorded keys, among them the mass keys the edit
        // brought about. No new mass is worked out, as that would replace the recorded one.
        out = applyChanges(scene, entry.ref, entry.changes, false, false);
        if (out.done) {
            m_selection = entry.ref;
        }
    } else {
        out = restore(scene, entry.snapshot);
    }
    if (out.done) {
        out.lines.insert(out.lines.begin(), "Undid " + entry.what);
        // Pushed directly and not through record(), which would clear the redo list being filled
        // here.
        m_redo.push_back(std::move(entry));
    } else {
        // What cannot be undone any more leaves the history, so that the
        // steps before it can still be undone.
        out.lines.insert(out.lines.begin(), "Could not undo " + entry.what + "; it leaves the history");
    }
    return out;
}

EditOutcome EditorState::Redo(Test& scene) {
    EditOutcome out;
    if (m_redo.empty()) {
        out.lines.push_back("Nothing to redo");
        return out;
    }
    Entry entry = m_redo.back();
    m_redo.pop_back();
    if (entry.kind == Entry::Edit) {
        out = applyChanges(scene, entry.ref, entry.changes, true, false);
        if (out.done) {
            m_selection = entry.ref;
        }
    } else if (b2Body* body = BodyOf(entry.ref)) {
        // Deletes anew and overwrites the snapshot. The world may have moved on since the first
        // delete, and the next undo should bring back the state just before this one.
        out = deleteBody(scene, body, &entry.snapshot);
    } else if (b2Joint* joint = JointOf(entry.ref)) {
        out = deleteJoint(scene, joint, &entry.snapshot);
    }
    // If the element is no longer there, none of the branches ran, done is still false and the
    // step is reported as not possible.
    if (out.done) {
        out.lines.insert(out.lines.begin(), "Redid " + entry.what);
        m_undo.push_back(std::move(entry));
    } else {
        out.lines.insert(out.lines.begin(), "Could not redo " + entry.what + "; it leaves the history");
    }
    return out;
}

// ---- moving while paused ----------------------------------------------------------

bool EditorState::BeginMove(Test& scene, const b2Vec2& p, float reach) {
    b2Body* body = SelectedBody();
    // The press has to land on the selected body, and that body has to be the one a click would
    // pick there; otherwise no move starts.
    if (!body || BodyAt(scene, p, reach) != body) {
        return false;
    }
    m_move.active = true;
    m_move.handle = m_selection.handle;
    // The offset keeps the body from jumping to the pointer. Pressed at (2,1) with the body at
    // (3,1) it is (1,0), and a pointer at (5,4) then puts the body at (6,4).
    m_move.offset = body->GetPosition() - p;
    m_move.start = body->GetPosition();
    return true;
}

void EditorState::MoveTo(Test& scene, const b2Vec2& p) {
    B2_NOT_USED(scene);
    b2Body* body = m_move.active ? BodyOf(EditorRef{EditorRef::Body, m_move.handle}) : nullptr;
    if (!body) {
        return;
    }
    // As far as a scene file may hold the body: its place and its shapes
    // within the range.
    const b2Vec2 target = p + m_move.offset;
    if (!coordinateInRange(target)) {
        // A place out of range is skipped and the body waits at the last good one until the
        // pointer returns.
        return;
    }
    // The shapes are tested at the place the body would get, before it is moved, because a large
    // shape can pass the limit while the body's own position is still within it.
    const b2Transform xf(target, b2Rot(body->GetAngle()));
    std::string why;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (!shapeInRange(*f->GetShape(), xf, &why)) {
            return;
        }
    }
    // Moves the body directly, with no history entry for each pointer step; EndMove makes one
    // entry of the whole drag.
    body->SetTransform(target, body->GetAngle());
}

EditOutcome EditorState::EndMove(Test& scene) {
    EditOutcome out;
    b2Body* body = m_move.active ? BodyOf(EditorRef{EditorRef::Body, m_move.handle}) : nullptr;
    const b2Vec2 start = m_move.start;
    // Cleared before anything else can return, so that the drag ends in every case. The start was
    // copied out above for that reason.
    m_move = Move();
    // A press without movement ends here and leaves no step in the history.
    if (!body || body->GetPosition() == start) {
        return out;
    }
    // Back to where it was, then moved as a typed position is.
    const b2Vec2 end = body->GetPosition();
    // Change reads the old value from the body. With the body still at the end place, old and new
    // would be equal and nothing would be recorded. If the change is refused, the body stays at
    // the start.
    body->SetTransform(start, body->GetAngle());
    WorldExcerpt encoding;
    ValuePath path;
    path.keys = {"position"};
    // Change works on the selection, so the moved body is selected again in case something else
    // was chosen during the drag.
    m_selection = RefOf(body);
    out = Change(scene, path, encoding.Vector(end), "place");
    if (out.done) {
        out.lines = {"Moved " + NameOf(scene, body) + " (Ctrl+Z puts it back)"};
    }
    return out;
}
