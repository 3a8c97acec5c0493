#include "framework/Test.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "b2compat/B2Compat.h"
#include "framework/Grab.h"
#include "framework/WorldDrawing.h"
#include "scenefile/WorldLimits.h"

namespace {

bool everyBodyAsleep(const b2World* world) {
    for (const b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (b->IsAwake()) {
            return false;
        }
    }
    return true;
}

// Whether a contact waits to have its filter looked at again (its fixture's
// filter changed, a joint between its bodies came or went): Box2D keeps
// that in a protected flag, read here through a member pointer.
struct ContactFlags : b2Contact {
    static bool Refiltered(const b2Contact* c) { return (c->*(&ContactFlags::m_flags) & e_filterFlag) != 0; }
};

bool anyContactRefiltered(const b2World* world) {
    for (const b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        if (ContactFlags::Refiltered(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void DestructionListener::SayGoodbye(b2Joint* joint) {
    if (m_owner->m_grabJoint == joint) {
        m_owner->m_grabJoint = nullptr;
    } else {
        m_owner->JointDestroyed(joint);
    }
    m_owner->Goodbye(joint);
}

void DestructionListener::SayGoodbye(b2Fixture* fixture) {
    m_owner->Goodbye(fixture);
}

bool QueryCallback::ReportFixture(b2Fixture* fixture) {
    b2Body* body = fixture->GetBody();
    if (body->GetType() == b2_dynamicBody && fixture->TestPoint(m_point)) {
        m_fixture = fixture;
        return false;
    }
    return true;
}

void StepTimes::Add(float ms) {
    m_values[m_next] = ms;
    m_next = (m_next + 1) % kCapacity;
    if (m_count < kCapacity) {
        ++m_count;
    }
}

void KeptSceneOptions::Keep(int row, const Test* leaving) {
    if (leaving) {
        m_rows[row] = leaving->KeptOptions();
    }
}

void KeptSceneOptions::Hand(int row, Test* arriving) const {
    const auto kept = m_rows.find(row);
    arriving->TakeOptions(kept == m_rows.end() ? std::any() : kept->second);
}

Test::Test() {
    m_world = nullptr;
    m_bomb = nullptr;
    m_textY = 30;
    m_grabJoint = nullptr;
    m_contactCount = 0;
    m_destroyListener.m_owner = this;
    WireWorld(new b2World(b2Vec2(0.0f, -10.0f)), nullptr);
    m_spawning = false;
    m_steps = 0;
    m_spawnPoint.SetZero();
    m_pointer.SetZero();

    m_profileMax = b2Profile{};
    m_profileAverage = b2Profile{};
}

void Test::AdoptWorld(b2World* world, b2Body* origin) {
    WireWorld(world, origin);
    m_guarded = true;
}

void Test::DrawWorldThrough(DebugDraw* draw) {
    m_worldDraw = draw;
    m_world->SetDebugDraw(draw);
}

void Test::WireWorld(b2World* world, b2Body* origin) {
    delete m_world;
    m_world = world;
    m_lastStep = LastStep{};
    m_restedLast = false;
    m_bomb = nullptr;
    m_grabJoint = nullptr;
    m_world->SetDestructionListener(&m_destroyListener);
    m_world->SetContactListener(this);
    m_world->SetDebugDraw(m_worldDraw);

    if (origin) {
        m_originBody = origin;
        return;
    }
    b2BodyDef bodyDef;
    m_originBody = m_world->CreateBody(&bodyDef);
}

Test::~Test() {
    delete m_world;
    m_world = nullptr;
}

void Test::Goodbye(b2Fixture* fixture) {
    m_names.Forget(fixture);
    m_names.Forget(fixture->GetBody());
    if (m_watcher) {
        m_watcher->FixtureGoing(fixture);
    }
}

void Test::Goodbye(b2Joint* joint) {
    m_names.Forget(joint);
    if (m_watcher) {
        m_watcher->JointGoing(joint);
    }
}

bool Test::MayDelete(const b2Body* body, std::string* why) const {
    B2_NOT_USED(body);
    B2_NOT_USED(why);
    return true;
}

bool Test::MayDelete(const b2Joint* joint, std::string* why) const {
    if (joint == m_grabJoint) {
        *why = "it is the mouse grab's joint";
        return false;
    }
    return true;
}

void Test::LetGo(b2Body* body) {
    if (body == m_bomb) {
        m_bomb = nullptr;
    }
    // The grab needs an anchor; a scene that built on the origin body (its
    // ground) uses it only while it is being built.
    if (body == m_originBody) {
        b2BodyDef bodyDef;
        m_originBody = m_world->CreateBody(&bodyDef);
    }
}

b2Body* Test::GrabAnchor() const {
    if (!m_originBody || m_originBody->GetFixtureList()) {
        return nullptr;
    }
    for (const b2JointEdge* e = m_originBody->GetJointList(); e; e = e->next) {
        if (e->joint != m_grabJoint) {
            return nullptr;
        }
    }
    return m_originBody;
}

bool Test::KeepGuardedBody(const sarnex::Hazard& hazard, std::vector<std::string>* lines) {
    if (m_bomb && hazard.body == m_bomb) {
        m_world->DestroyBody(m_bomb);
        m_bomb = nullptr;
        lines->push_back("Removed the bomb: " + hazard.message);
        return true;
    }
    std::string why;
    if (MayDelete(hazard.body, &why)) {
        // The guard removes it; whatever the scene keeps of it goes first.
        LetGo(hazard.body);
        return false;
    }
    PutBack(hazard.body);
    lines->push_back("Stopped where it last was safe, since the scene cannot do without it: " +
                     hazard.message);
    return true;
}

// A body the scene cannot do without, whose state the step would break or
// broke: back at its last safe place, at rest.
void Test::PutBack(b2Body* body) {
    b2Transform at(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    for (const auto& safe : m_safePlaces) {
        if (safe.first == body) {
            at = safe.second;
        }
    }
    body->SetTransform(at.p, at.q.GetAngle());
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
}

// The scene goes on without what the guard took out.
bool Test::GuardedStep(float timeStep, const Settings* settings) {
    std::vector<std::string> lines;
    sarnex::StepGuard guard;
    guard.action = sarnex::StepGuard::Action::kRemove;
    guard.ownBody = [&](const sarnex::Hazard& h) { return KeepGuardedBody(h, &lines); };
    const sarnex::StepResult result =
        sarnex::guardedStep(m_world, timeStep, settings->velIters, settings->posIters, guard);
    // The bodies the scene cannot do without are not left in a state it
    // would use before the next step could put them right; their safe
    // places are kept for the next step.
    for (const sarnex::Hazard& h : result.after) {
        std::string why;
        if (!MayDelete(h.body, &why)) {
            PutBack(h.body);
            lines.push_back("Stopped where it last was safe, since the scene cannot do without it: " +
                            h.message);
        }
    }
    m_safePlaces.clear();
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        std::string why;
        b2Vec2 corner;
        if (!MayDelete(b, &why) && bodyBoxesInRange(b, &corner) && isFinite(b->GetAngle())) {
            m_safePlaces.emplace_back(b, b->GetTransform());
        }
    }
    const std::vector<std::string> removed = sarnex::removalLines(result.removed);
    m_guardRemovals += static_cast<int>(result.removed.size());
    lines.insert(lines.begin(), removed.begin(), removed.end());
    // A refusal that lasts is told once, not every frame.
    std::string refused;
    for (const sarnex::Hazard& h : result.refused) {
        refused += "Not stepped: " + h.message;
    }
    if (!refused.empty() && refused != m_refused) {
        lines.push_back(refused);
    }
    m_refused = refused;
    if (lines.empty()) {
        return result.stepped;
    }
    for (const std::string& line : lines) {
        std::cout << line << std::endl;
    }
    GuardReported(lines);
    return result.stepped;
}

void Test::DrawTitle(int x, int y, const char* string) {
    m_draw.DrawString(x, y, "%s", string);
}

void Test::PrintLine(const char* format, ...) {
    char buffer[DebugDraw::kTextBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_draw.DrawString(5, m_textY, "%s", buffer);
    m_textY += 15;
}

void Test::PrintWrapped(const std::string& text) {
    const int x = 5;
    // A line is at most as long as the view is wide, and never longer than
    // the drawing object's buffer.
    const int most = DebugDraw::kTextBufferSize - 1;
    const int columns = m_draw.TextColumns(x) > 0 ? b2Min(m_draw.TextColumns(x), most) : most;
    std::string rest = text;
    for (bool first = true;; first = false) {
        const char* const indent = first ? "" : "  ";
        // Room for the text after the indent; at least a few characters, so
        // that every line takes some of the text.
        const size_t room = static_cast<size_t>(b2Max(columns - static_cast<int>(std::strlen(indent)), 8));
        if (rest.size() <= room) {
            PrintLine("%s%s", indent, rest.c_str());
            return;
        }
        // Broken at the last space that leaves at least half the room; a
        // longer word is cut where the room ends.
        size_t cut = rest.rfind(' ', room);
        if (cut == std::string::npos || cut < room / 2) {
            cut = room;
        }
        PrintLine("%s%s", indent, rest.substr(0, cut).c_str());
        rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
    }
}

void Test::KeyButton(SceneControls* ui, const char* label, unsigned char key) {
    const char keys[2] = {static_cast<char>(key), '\0'};
    if (ui->Button(label, keys)) {
        Keyboard(key);
        KeyboardUp(key);
    }
}

void Test::HoldKeyButton(SceneControls* ui, const char* label, unsigned char key) {
    const char keys[2] = {static_cast<char>(key), '\0'};
    switch (ui->HoldButton(label, keys)) {
        case SceneControls::Pressed:
            Keyboard(key);
            break;
        case SceneControls::Released:
            KeyboardUp(key);
            break;
        default:
            break;
    }
}

void Test::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    const b2Manifold* manifold = contact->GetManifold();
    if (manifold->pointCount == 0) {
        return;
    }
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();

    b2PointState state1[b2_maxManifoldPoints], state2[b2_maxManifoldPoints];
    b2GetPointStates(state1, state2, oldManifold, manifold);

    b2WorldManifold worldManifold;
    worldManifold.Initialize(manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                             fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);

    for (int32 i = 0; i < manifold->pointCount && m_contactCount < kMaxContactRecords; ++i) {
        ContactRecord* cp = m_contactRecords + m_contactCount;
        cp->fixtureA = fixtureA;
        cp->fixtureB = fixtureB;
        cp->position = worldManifold.points[i];
        cp->normal = worldManifold.normal;
        cp->state = state2[i];
        cp->normalImpulse = manifold->points[i].normalImpulse;
        cp->tangentImpulse = manifold->points[i].tangentImpulse;
        ++m_contactCount;
    }
}

// A step of a world whose bodies all sleep changes nothing in Box2D but its
// contacts, once such a step was made with the same time step and switches:
// the solver builds no island from a sleeping body, the time of impact pass
// finds no moving body, a sleeping body holds no force (Box2D zeroes them
// when it falls asleep and adds none while it sleeps), and what the first
// such step reset (island and impact marks, the ratio of time steps) it
// would reset to the same again. The contacts of two sleeping bodies are not
// updated either; only a contact whose filter is to be looked at again may
// go, and wake its bodies, so with one of those the step is made. What is
// left is the step's first work: the pairs of fixtures moved or added since
// (SetTransform, CreateFixture) get their contacts. A world of thousands of
// bodies at rest so takes a small part of a step's time; the guard has
// nothing to check, since no body moves.
bool Test::StepAtRest(float timeStep, const Settings* settings) {
    const LastStep& last = m_lastStep;
    if (!last.atRest || last.timeStep != timeStep || last.timeOfImpact != (settings->timeOfImpact > 0) ||
        last.subStepping != (settings->subStepping > 0) || anyContactRefiltered(m_world)) {
        return false;
    }
    b2Timer timer;
    // Box2D hands its contact manager out as const; the world is not.
    const_cast<b2ContactManager&>(m_world->GetContactManager()).FindNewContacts();
    m_restProfile = b2Profile{};
    m_restProfile.broadphase = m_restProfile.step = timer.GetMilliseconds();
    return true;
}

float Test::FrameTimeStep(const Settings* settings) {
    if (!(settings->hertz > 0.0f) || (settings->pause && !settings->singleStep)) {
        return 0.0f;
    }
    return 1.0f / settings->hertz;
}

void Test::Step(Settings* settings) {
    const float timeStep = FrameTimeStep(settings);

    if (settings->pause) {
        settings->singleStep = 0;
        PrintLine("****PAUSED****");
    }

    uint32 flags = 0;
    flags += settings->drawShapes * b2Draw::e_shapeBit;
    flags += settings->drawJoints * b2Draw::e_jointBit;
    flags += settings->drawAABBs * b2Draw::e_aabbBit;
    flags += settings->drawCentersOfMass * b2Draw::e_centerOfMassBit;
    m_draw.SetFlags(flags);

    m_world->SetAllowSleeping(settings->sleep > 0);
    m_world->SetWarmStarting(settings->warmStarting > 0);
    m_world->SetContinuousPhysics(settings->timeOfImpact > 0);
    m_world->SetSubStepping(settings->subStepping > 0);

    m_contactCount = 0;

    const bool atRest = timeStep != 0.0f && everyBodyAsleep(m_world);
    bool stepped = false;
    if (atRest && StepAtRest(timeStep, settings)) {
        m_restedLast = true;
    } else if (timeStep != 0.0f && m_guarded) {
        stepped = GuardedStep(timeStep, settings);
    } else if (timeStep != 0.0f) {
        m_world->Step(timeStep, settings->velIters, settings->posIters);
        stepped = true;
    } else {
        // Scenes add their forces every frame; a world that stands still
        // must not store them up, or the next step would act with all of
        // them at once. What a scene adds after this call stays for the
        // next step, which therefore acts with one frame's forces.
        m_world->ClearForces();
    }

    if (stepped) {
        m_lastStep = LastStep{atRest, timeStep, settings->timeOfImpact > 0, settings->subStepping > 0};
        m_restedLast = false;
    }

    drawWorld(m_world, m_worldDraw);

    if (timeStep > 0.0f) {
        ++m_steps;
    }

    if (settings->drawStatistics) {
        PrintLine("bodies/contacts/joints = %d/%d/%d", m_world->GetBodyCount(), m_world->GetContactCount(),
                  m_world->GetJointCount());
        PrintLine("proxies/height/balance/quality = %d/%d/%d/%g", m_world->GetProxyCount(),
                  m_world->GetTreeHeight(), m_world->GetTreeBalance(), m_world->GetTreeQuality());
    }

    const b2Profile& p = StepProfile();
    m_profileMax.step = b2Max(m_profileMax.step, p.step);
    m_profileMax.collide = b2Max(m_profileMax.collide, p.collide);
    m_profileMax.solve = b2Max(m_profileMax.solve, p.solve);
    m_profileMax.solveInit = b2Max(m_profileMax.solveInit, p.solveInit);
    m_profileMax.solveVelocity = b2Max(m_profileMax.solveVelocity, p.solveVelocity);
    m_profileMax.solvePosition = b2Max(m_profileMax.solvePosition, p.solvePosition);
    m_profileMax.broadphase = b2Max(m_profileMax.broadphase, p.broadphase);
    m_profileMax.solveTOI = b2Max(m_profileMax.solveTOI, p.solveTOI);

    if (settings->drawProfile) {
        b2Profile& a = m_profileAverage;
        const float keep = 0.99f, take = 0.01f;
        a.step = take * p.step + keep * a.step;
        a.collide = take * p.collide + keep * a.collide;
        a.solve = take * p.solve + keep * a.solve;
        a.solveInit = take * p.solveInit + keep * a.solveInit;
        a.solveVelocity = take * p.solveVelocity + keep * a.solveVelocity;
        a.solvePosition = take * p.solvePosition + keep * a.solvePosition;
        a.broadphase = take * p.broadphase + keep * a.broadphase;
        a.solveTOI = take * p.solveTOI + keep * a.solveTOI;
        m_stepTimes.Add(p.step);

        const b2Profile& m = m_profileMax;
        PrintLine("step [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.step, a.step, m.step);
        PrintLine("collide [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.collide, a.collide, m.collide);
        PrintLine("solve [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.solve, a.solve, m.solve);
        PrintLine("solve init [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.solveInit, a.solveInit, m.solveInit);
        PrintLine("solve velocity [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.solveVelocity, a.solveVelocity,
                  m.solveVelocity);
        PrintLine("solve position [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.solvePosition, a.solvePosition,
                  m.solvePosition);
        PrintLine("solveTOI [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.solveTOI, a.solveTOI, m.solveTOI);
        PrintLine("broad-phase [ave] (max) = %5.2f [%6.2f] (%6.2f)", p.broadphase, a.broadphase,
                  m.broadphase);
    }

    if (m_grabJoint) {
        const b2Vec2 p1 = m_grabJoint->GetAnchorB();
        const b2Vec2& p2 = m_grabJoint->GetTarget();
        m_draw.DrawPoint(p1, 4.0f, b2Color(0.0f, 1.0f, 0.0f));
        m_draw.DrawPoint(p2, 4.0f, b2Color(0.0f, 1.0f, 0.0f));
        m_draw.DrawSegment(p1, p2, b2Color(0.8f, 0.8f, 0.8f));
    }

    if (m_spawning) {
        m_draw.DrawPoint(m_spawnPoint, 4.0f, b2Color(0.0f, 0.0f, 1.0f));
        m_draw.DrawSegment(m_pointer, m_spawnPoint, b2Color(0.8f, 0.8f, 0.8f));
    }

    if (settings->drawContactPoints) {
        DrawContactPoints(settings);
    }
}

void Test::DrawContactPoints(const Settings* settings) {
    const float kAxisScale = 0.3f;
    const float kImpulseScale = 0.1f;
    for (int32 i = 0; i < m_contactCount; ++i) {
        const ContactRecord* point = m_contactRecords + i;
        if (point->state == b2_addState) {
            m_draw.DrawPoint(point->position, 10.0f, b2Color(0.3f, 0.95f, 0.3f));
        } else if (point->state == b2_persistState) {
            m_draw.DrawPoint(point->position, 5.0f, b2Color(0.3f, 0.3f, 0.95f));
        }

        if (settings->drawContactNormals == 1) {
            const b2Vec2 p1 = point->position;
            const b2Vec2 p2 = p1 + kAxisScale * point->normal;
            m_draw.DrawSegment(p1, p2, b2Color(0.9f, 0.9f, 0.9f));
        } else if (settings->drawContactImpulses == 1) {
            const b2Vec2 p1 = point->position;
            const b2Vec2 p2 = p1 + kImpulseScale * point->normalImpulse * point->normal;
            m_draw.DrawSegment(p1, p2, b2Color(0.9f, 0.9f, 0.3f));
        }

        if (settings->drawFrictionImpulses == 1) {
            const b2Vec2 tangent = b2Cross(point->normal, 1.0f);
            const b2Vec2 p1 = point->position;
            const b2Vec2 p2 = p1 + kImpulseScale * point->tangentImpulse * tangent;
            m_draw.DrawSegment(p1, p2, b2Color(0.9f, 0.9f, 0.3f));
        }
    }
}

void Test::MouseDown(const b2Vec2& p) {
    m_pointer = p;
    if (m_grabJoint != nullptr) {
        return;
    }

    b2AABB aabb;
    const b2Vec2 d(0.001f, 0.001f);
    aabb.lowerBound = p - d;
    aabb.upperBound = p + d;

    QueryCallback callback(p);
    m_world->QueryAABB(&callback, aabb);

    if (callback.m_fixture) {
        b2Body* body = callback.m_fixture->GetBody();
        // Force and stiffness stay finite whatever the body's mass.
        const b2MouseJointDef md = grabJointDef(m_originBody, body, p);
        m_grabJoint = static_cast<b2MouseJoint*>(m_world->CreateJoint(&md));
        body->SetAwake(true);
    }
}

void Test::MouseMove(const b2Vec2& p) {
    m_pointer = p;
    if (m_grabJoint) {
        m_grabJoint->SetTarget(p);
    }
}

void Test::MouseUp(const b2Vec2& p) {
    if (m_grabJoint) {
        m_world->DestroyJoint(m_grabJoint);
        m_grabJoint = nullptr;
    }
    if (m_spawning) {
        CompleteBombSpawn(p);
    }
}

void Test::ShiftMouseDown(const b2Vec2& p) {
    m_pointer = p;
    if (m_grabJoint != nullptr) {
        return;
    }
    SpawnBomb(p);
}

void Test::SpawnBomb(const b2Vec2& p) {
    m_spawnPoint = p;
    m_spawning = true;
}

void Test::CompleteBombSpawn(const b2Vec2& p) {
    if (!m_spawning) {
        return;
    }
    const float multiplier = 30.0f;
    b2Vec2 velocity = m_spawnPoint - p;
    velocity *= multiplier;
    LaunchBomb(m_spawnPoint, velocity);
    m_spawning = false;
}

void Test::LaunchBomb() {
    const float r = static_cast<float>(std::rand() & 32767) / 32767.0f;
    const b2Vec2 p(30.0f * r - 15.0f, 30.0f);
    const b2Vec2 v = -5.0f * p;
    LaunchBomb(p, v);
}

void Test::LaunchBomb(const b2Vec2& position, const b2Vec2& velocity) {
    if (m_bomb) {
        m_world->DestroyBody(m_bomb);
        m_bomb = nullptr;
    }

    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = position;
    bd.bullet = true;
    m_bomb = m_world->CreateBody(&bd);
    m_bomb->SetLinearVelocity(velocity);

    b2CircleShape circle;
    circle.m_radius = 0.3f;

    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 20.0f;
    fd.friction = 0.2f;
    fd.restitution = 0.0f;
    m_bomb->CreateFixture(&fd);
}
