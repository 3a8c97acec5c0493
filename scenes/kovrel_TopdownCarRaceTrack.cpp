/*
 * Drives a car seen from above around a track read from a scene file, with gravity off and the
 * ground's effect modelled by hand. The keys only set bits in a key state; before each world step
 * the tires turn these into impulses at their own bodies, and revolute joints carry the car along.
 * Contacts between tires and ground areas change a tire's traction and drag. The data on fixtures
 * is heap allocated and belongs to the destruction listener, which frees it as bodies are
 * destroyed. The world must therefore be adopted and the listener set before the car is built, and
 * the car must go before the world.
 */
#include "scenes/kovrel_TopdownCarRaceTrack.h"

#include <iostream>
#include <vector>

#include "b2compat/B2Compat.h"
#include "scenefile/Sarnex.h"

namespace {

// The tire model's impulses are per 1/60 s, whatever rate the world runs at.
const float kStepsPerSecond = 60.0f;
// 320 degrees per second at 60 steps per second.
const float kTurnPerStep = 0.09308422f;
const float kLockAngle = 0.6108652f;  // 35 degrees
// Room between the track and the edge of the start view.
const float kStartViewMargin = 5.0f;

// Shortens a vector to the given length but never lengthens it: (6, 8) with a limit of 5 becomes
// (3, 4), with a limit of 20 it stays. A zero vector comes back as it is, so nothing is divided by
// zero.
b2Vec2 scaledTo(const b2Vec2& v, float length) {
    const float l = v.Length();
    return l > length ? (length / l) * v : v;
}

}  // namespace

// ---- destruction listener -------------------------------------------------

void MyDestructionListenerR::SayGoodbye(b2Joint* joint) {
    if (m_next) {
        m_next->SayGoodbye(joint);
    }
}

// Box2D calls this for fixtures that go down with their body. Any user pointer on a fixture of
// this world is taken for a heap allocated FixtureUserDataR and deleted, so nothing else may be
// stored there.
void MyDestructionListenerR::SayGoodbye(b2Fixture* fixture) {
    FixtureUserDataR* data = userPointer<FixtureUserDataR>(fixture);
    if (data) {
        delete data;
        // Cleared before the next listener runs, so that it does not find a pointer to freed data.
        setUserPointer(fixture, nullptr);
    }
    if (m_next) {
        m_next->SayGoodbye(fixture);
    }
}

// ---- tire -------------------------------------------------------------------

TDRTire::TDRTire(b2World* world)
    : m_topForwardSpeed(300.0f),
      m_topReverseSpeed(-40.0f),
      m_driveForce(950.0f),
      m_impulseLimit(9.0f),
      m_traction(1.0f),
      m_drag(1.0f) {
    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    m_body = world->CreateBody(&bodyDef);

    b2PolygonShape box;
    // 1 wide and 2.5 long with the long side along y, the forward axis in all the tire's methods.
    // At density 1 the tire has a mass of 2.5.
    box.SetAsBox(0.5f, 1.25f);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = 1.0f;
    // The cast to the base type matters: the pointer is stored without its type and read back as
    // FixtureUserDataR.
    setUserPointer(fd, static_cast<FixtureUserDataR*>(new CarTireFUDR));
    m_body->CreateFixture(&fd);

    // Lets tireVsGroundArea get from a touching fixture's body to its tire, so the tire must not
    // move in memory or die before its body.
    setUserPointer(m_body, this);
}

// The areas are kept rather than just the factors, so that leaving one of two overlapping areas
// brings back the values of the other.
void TDRTire::addArea(GroundAreaFUDR* area) {
    m_touchedAreas.insert(area);
    refreshTraction();
}

void TDRTire::removeArea(GroundAreaFUDR* area) {
    m_touchedAreas.erase(area);
    refreshTraction();
}

void TDRTire::refreshTraction() {
    if (m_touchedAreas.empty()) {
        m_traction = 1.0f;
        m_drag = 1.0f;
        return;
    }
    // The most forgiving traction and the worst drag of the areas under the
    // tire win.
    m_traction = 0.0f;
    // Traction starts at 0 so that areas can lower it below 1, while drag starts at 1 and can only
    // rise. Areas with traction 0.5 and 0.8 and drag 10 and 2 give 0.8 and 10.
    m_drag = 1.0f;
    for (const GroundAreaFUDR* area : m_touchedAreas) {
        if (area->m_tractionFactor > m_traction)
            m_traction = area->m_tractionFactor;
        if (area->m_dragFactor > m_drag)
            m_drag = area->m_dragFactor;
    }
}

b2Vec2 TDRTire::getLateralVelocity() const {
    const b2Vec2 right = m_body->GetWorldVector(b2Vec2(1.0f, 0.0f));
    return b2Dot(right, m_body->GetLinearVelocity()) * right;
}

b2Vec2 TDRTire::getForwardVelocity() const {
    const b2Vec2 forward = m_body->GetWorldVector(b2Vec2(0.0f, 1.0f));
    return b2Dot(forward, m_body->GetLinearVelocity()) * forward;
}

// Signed, unlike the length of getForwardVelocity: negative when the tire rolls backwards.
// driveAndGrip needs the sign to compare with the reverse speed.
float TDRTire::getForwardSpeed() const {
    return b2Dot(m_body->GetWorldVector(b2Vec2(0.0f, 1.0f)), m_body->GetLinearVelocity());
}

void TDRTire::dampAndDrag() {
    // Inertia times angular velocity is the impulse that would stop the spin, so at full traction
    // a tenth of the spin goes per step.
    m_body->ApplyAngularImpulse(0.1f * m_traction * m_body->GetInertia() * -m_body->GetAngularVelocity(),
                                true);

    b2Vec2 direction = getForwardVelocity();
    // Normalize returns the old length and leaves a vector that is too short unchanged; the test
    // below then makes the drag zero. Otherwise the force is a quarter of the speed times both
    // factors, against the rolling direction.
    const float speed = direction.Normalize();
    const float dragMagnitude = speed >= b2_epsilon ? -0.25f * speed : 0.0f;
    m_body->ApplyForce(m_traction * m_drag * dragMagnitude * direction, m_body->GetWorldCenter(), true);
}

void TDRTire::driveAndGrip(int keyState) {
    const int pedals = keyState & (kovrel_TopdownCarRaceTrack::TDC_UP | kovrel_TopdownCarRaceTrack::TDC_DOWN);
    float desiredSpeed = 0.0f;
    // With both pedals held neither case applies and the desired speed stays 0, so the force below
    // works against the motion in either direction and brings the car to a stop.
    if (pedals == kovrel_TopdownCarRaceTrack::TDC_UP) {
        desiredSpeed = m_topForwardSpeed;
    } else if (pedals == kovrel_TopdownCarRaceTrack::TDC_DOWN) {
        desiredSpeed = m_topReverseSpeed;
    }

    const float speed = getForwardSpeed();
    float force = 0.0f;
    if (pedals != 0) {
        if (desiredSpeed > speed) {
            force = m_driveForce;
        } else if (desiredSpeed < speed) {
            // Reversing and braking get half the force. With no pedal held there is no drive at
            // all and the car rolls out on its drag.
            force = -0.5f * m_driveForce;
        }
    }

    const float k = m_impulseLimit;
    const b2Vec2 forward = m_body->GetWorldVector(b2Vec2(0.0f, 1.0f));
    // The force becomes the impulse of one step and is then capped. A rear tire at 950 would give
    // 15.8 and is cut to 9; a front tire at 400 gives 6.7 and stays below the limit.
    const b2Vec2 drive = scaledTo((force / kStepsPerSecond) * forward, k);

    // A faster rolling tire holds the road harder sideways.
    const float gripCap = b2Max(0.5f * k, k * speed / kStepsPerSecond);
    // Mass times lateral velocity is the impulse that would stop the sideways slide at once. With
    // a mass of 2.5 and a cap of 4.5, a slow tire loses at most 1.8 of sideways speed per step,
    // and a faster slide goes on as a skid.
    const b2Vec2 grip = scaledTo(-m_body->GetMass() * getLateralVelocity(), gripCap);

    // Drive and grip share one limit, so hard driving costs grip in a bend. A drive of 9 and a
    // sideways grip of 4.5 add up to about 10.06 and are scaled to about 8.05 and 4.02.
    const b2Vec2 total = scaledTo(drive + grip, k);
    m_body->ApplyLinearImpulse(m_traction * total, m_body->GetWorldCenter(), true);
}

// ---- car ----------------------------------------------------------------------

TDRCar::TDRCar(b2World* world) {
    b2BodyDef bodyDef;
    bodyDef.type = b2_dynamicBody;
    bodyDef.angularDamping = 5.0f;
    m_body = world->CreateBody(&bodyDef);

    // The nose points along +y, as the tires do. Eight vertices are the most a Box2D polygon takes
    // by default, so the outline has no room for another.
    const b2Vec2 outline[8] = {b2Vec2(1.5f, 0.0f),  b2Vec2(3.0f, 2.5f),   b2Vec2(2.8f, 5.5f),
                               b2Vec2(1.0f, 10.0f), b2Vec2(-1.0f, 10.0f), b2Vec2(-2.8f, 5.5f),
                               b2Vec2(-3.0f, 2.5f), b2Vec2(-1.5f, 0.0f)};
    b2PolygonShape polygon;
    polygon.Set(outline, 8);
    m_body->CreateFixture(&polygon, 0.1f);

    b2RevoluteJointDef jointDef;
    jointDef.bodyA = m_body;
    // Equal limits lock a joint at one angle. The rear tires stay at 0 for good; steer moves both
    // limits of the front joints together.
    jointDef.enableLimit = true;
    jointDef.lowerAngle = 0.0f;
    jointDef.upperAngle = 0.0f;
    jointDef.localAnchorB.SetZero();

    struct Mount {
        b2Vec2 anchor;
        float driveForce;
    };
    // Rear pair first, then front. The order matters, as joints[2] and joints[3] are taken below
    // as the steered ones.
    const Mount mounts[4] = {{b2Vec2(-3.0f, 0.75f), 950.0f},
                             {b2Vec2(3.0f, 0.75f), 950.0f},
                             {b2Vec2(-3.0f, 8.5f), 400.0f},
                             {b2Vec2(3.0f, 8.5f), 400.0f}};
    b2RevoluteJoint* joints[4];
    for (int i = 0; i < 4; ++i) {
        TDRTire* tire = new TDRTire(world);
        tire->m_topForwardSpeed = 300.0f;
        tire->m_topReverseSpeed = -40.0f;
        tire->m_driveForce = mounts[i].driveForce;
        tire->m_impulseLimit = 9.0f;
        // Put the tire on its mount before joining it. Left at the origin,
        // the four tires would start inside each other and the contacts and
        // the joints' position correction pushing them apart would leave the
        // car turned and shifted off its start.
        tire->m_body->SetTransform(m_body->GetWorldPoint(mounts[i].anchor), m_body->GetAngle());
        jointDef.bodyB = tire->m_body;
        jointDef.localAnchorA = mounts[i].anchor;
        joints[i] = static_cast<b2RevoluteJoint*>(world->CreateJoint(&jointDef));
        m_tireList.push_back(tire);
    }
    m_frontLeftJoint = joints[2];
    m_frontRightJoint = joints[3];
}

TDRCar::~TDRCar() {
    for (TDRTire* tire : m_tireList) {
        // DestroyBody comes first because it ends the body's contacts, which can call removeArea
        // on this tire. The car's own body is not destroyed here; the scene's destructor takes it
        // with the rest.
        tire->m_body->GetWorld()->DestroyBody(tire->m_body);
        delete tire;
    }
    m_tireList.clear();
}

void TDRCar::steer(int keyState) {
    const float lock[2] = {kLockAngle, -kLockAngle};
    const int wheel =
        keyState & (kovrel_TopdownCarRaceTrack::TDC_LEFT | kovrel_TopdownCarRaceTrack::TDC_RIGHT);
    // Positive angles turn counterclockwise, so the value 1 steers left and 2 right. Any other
    // value, as with no key or both, brings the wheels back to straight.
    const float desiredAngle = (wheel == 1 || wheel == 2) ? lock[wheel - 1] : 0.0f;

    const float angleNow = m_frontLeftJoint->GetJointAngle();
    // Limits how far the wheels turn in one step. From straight to full lock, 0.6109 at 0.0931 a
    // step, takes 7 steps. The left joint's angle sets the new limits for both, which keeps the
    // front wheels parallel.
    const float turn = b2Clamp(desiredAngle - angleNow, -kTurnPerStep, kTurnPerStep);
    const float newAngle = angleNow + turn;
    m_frontLeftJoint->SetLimits(newAngle, newAngle);
    m_frontRightJoint->SetLimits(newAngle, newAngle);
}

// ---- scene ----------------------------------------------------------------------

kovrel_TopdownCarRaceTrack::kovrel_TopdownCarRaceTrack() {
    Sarnex* json = new Sarnex(false);
    b2World* track = json->readFromFile("racetrack.json");
    m_trackLoaded = track != nullptr;
    if (track) {
        // Comes before anything is created or looked up in m_world, since the scene goes on in the
        // track's world from here.
        AdoptWorld(track);
    }

    // Barrels lie on the ground: a friction joint to the ground slows their
    // sliding and spinning as ground friction would seen from above.
    std::vector<b2Body*> barrels;
    json->getBodiesByName("barrel", barrels);
    for (b2Body* barrel : barrels) {
        b2FrictionJointDef fjd;
        fjd.bodyA = m_originBody;
        fjd.bodyB = barrel;
        fjd.localAnchorA.SetZero();
        fjd.localAnchorB.SetZero();
        fjd.maxForce = 400.0f;
        fjd.maxTorque = 400.0f;
        // Without this the joint would switch off collisions between the barrel and the body it is
        // tied to.
        fjd.collideConnected = true;
        m_world->CreateJoint(&fjd);
    }

    std::vector<b2Fixture*> waterFixtures;
    json->getFixturesByName("water", waterFixtures);
    for (b2Fixture* water : waterFixtures) {
        setUserPointer(water, static_cast<FixtureUserDataR*>(new GroundAreaFUDR(1.0f, 30.0f)));
    }

    // The names point into this world only: the scene's own names take
    // them, for the outline and a save.
    if (track) {
        // Has to happen while the reader still exists, as it holds the names until then.
        Names().TakeFrom(*json, m_world);
    }
    delete json;

    // Set after the track's world is adopted, as that world brings its own gravity. In a view from
    // above none may act in the plane.
    m_world->SetGravity(b2Vec2(0.0f, 0.0f));

    // The scene's former listener is chained behind this one, so it still hears of every joint and
    // fixture that goes.
    m_raceListener.m_next = &m_destroyListener;
    m_world->SetDestructionListener(&m_raceListener);

    m_car = new TDRCar(m_world);
    m_keyState = 0;
}

kovrel_TopdownCarRaceTrack::~kovrel_TopdownCarRaceTrack() {
    // The car goes first: its destructor needs its tire bodies and their world, and the loop below
    // would destroy those bodies under it.
    if (m_car) {
        delete m_car;
        m_car = nullptr;
    }
    // The world's own destructor does not call the destruction listener, so
    // destroying every body here is what frees the user data of the
    // remaining fixtures (the water areas).
    b2Body* body = m_world->GetBodyList();
    while (body) {
        // The next body is fetched before this one is destroyed, as its link goes with it.
        b2Body* next = body->GetNext();
        m_world->DestroyBody(body);
        body = next;
    }
    // Both bodies went in the loop if they existed, so the base class must not find the old
    // pointers when its destructor runs next.
    m_originBody = nullptr;
    m_bomb = nullptr;
}

void kovrel_TopdownCarRaceTrack::Controls(SceneControls* ui) {
    HoldKeyButton(ui, "Forward", 'w');
    HoldKeyButton(ui, "Reverse", 's');
    HoldKeyButton(ui, "Steer left", 'a');
    HoldKeyButton(ui, "Steer right", 'd');
}

void kovrel_TopdownCarRaceTrack::Keyboard(unsigned char key) {
    switch (key) {
        case 'a':
            // Setting a bit twice changes nothing, so key repeat does no harm, and each key keeps
            // its own bit until KeyboardUp clears it.
            m_keyState |= TDC_LEFT;
            break;
        case 'd':
            m_keyState |= TDC_RIGHT;
            break;
        case 'w':
            m_keyState |= TDC_UP;
            break;
        case 's':
            m_keyState |= TDC_DOWN;
            break;
        default:
            break;
    }
}

void kovrel_TopdownCarRaceTrack::KeyboardUp(unsigned char key) {
    switch (key) {
        case 'a':
            m_keyState &= ~TDC_LEFT;
            break;
        case 'd':
            m_keyState &= ~TDC_RIGHT;
            break;
        case 'w':
            m_keyState &= ~TDC_UP;
            break;
        case 's':
            m_keyState &= ~TDC_DOWN;
            break;
        default:
            break;
    }
}

void kovrel_TopdownCarRaceTrack::tireVsGroundArea(b2Contact* contact, bool began) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    FixtureUserDataR* dataA = userPointer<FixtureUserDataR>(a);
    FixtureUserDataR* dataB = userPointer<FixtureUserDataR>(b);
    // The car's body and the barrels made no user data here, so contacts without data on both
    // sides end at once.
    if (!dataA || !dataB) {
        return;
    }

    TDRTire* tire = nullptr;
    GroundAreaFUDR* area = nullptr;
    // Box2D does not promise which fixture is A, so both orders are tried. Nothing in the world is
    // changed, only the tire's own set and factors, which is allowed during a step.
    if (dataA->getType() == kindCarTire && dataB->getType() == kindGroundArea) {
        tire = userPointer<TDRTire>(a->GetBody());
        area = static_cast<GroundAreaFUDR*>(dataB);
    } else if (dataA->getType() == kindGroundArea && dataB->getType() == kindCarTire) {
        tire = userPointer<TDRTire>(b->GetBody());
        area = static_cast<GroundAreaFUDR*>(dataA);
    } else {
        return;
    }

    if (began) {
        tire->addArea(area);
    } else {
        tire->removeArea(area);
    }
}

void kovrel_TopdownCarRaceTrack::BeginContact(b2Contact* contact) {
    tireVsGroundArea(contact, true);
}

void kovrel_TopdownCarRaceTrack::EndContact(b2Contact* contact) {
    tireVsGroundArea(contact, false);
}

// The view follows the car, so it begins on the car's start, the origin;
// around it, the whole track: on the view of the car alone (50 units high)
// the track showed as two straight walls, and nothing told it was a
// circuit.
SceneView kovrel_TopdownCarRaceTrack::StartView() const {
    SceneView view;
    view.center.Set(0.0f, 0.0f);
    for (const b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() != b2_staticBody) {
            continue;
        }
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            // A chain shape has one child per edge, so a box of the first child alone would miss
            // most of a wall.
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2AABB box;
                f->GetShape()->ComputeAABB(&box, b->GetTransform(), child);
                // The view is centred on the origin, so it must reach the farthest corner on
                // either side. A box from (-20, 5) to (10, 30) asks for (20, 30), and the margin
                // makes that (25, 35).
                view.halfExtents = b2Max(view.halfExtents, b2Abs(box.lowerBound));
                view.halfExtents = b2Max(view.halfExtents, b2Abs(box.upperBound));
            }
        }
    }
    if (view.halfExtents.x > 0.0f || view.halfExtents.y > 0.0f) {
        view.halfExtents += b2Vec2(kStartViewMargin, kStartViewMargin);
    }
    return view;
}

void kovrel_TopdownCarRaceTrack::Step(Settings* settings) {
    // The tires act by impulses, which change velocities at once: only on a
    // frame that steps the world.
    if (FrameTimeStep(settings) > 0.0f) {
        for (TDRTire* tire : m_car->m_tireList) {
            tire->dampAndDrag();
        }
        for (TDRTire* tire : m_car->m_tireList) {
            tire->driveAndGrip(m_keyState);
        }
        m_car->steer(m_keyState);
    }

    // Cleared before the step because the guard can ask about several parts of the car in one
    // step, and only the first may reset it.
    m_carReturned = false;
    Test::Step(settings);

    // Ease the view towards where the car will be a quarter second from now.
    const b2Vec2 ahead = m_car->m_body->GetPosition() + 0.25f * m_car->m_body->GetLinearVelocity();
    // Closes a tenth of the gap per frame, so a gap of 10 shrinks to 9 and then 8.1, and the view
    // follows without jumps.
    settings->viewCenter.x = 0.9f * settings->viewCenter.x + 0.1f * ahead.x;
    settings->viewCenter.y = 0.9f * settings->viewCenter.y + 0.1f * ahead.y;

    PrintLine("Press w/a/s/d to control the car");
    const b2Vec2 forward = m_car->m_body->GetWorldVector(b2Vec2(0.0f, 1.0f));
    const b2Vec2 forwardVelocity = b2Dot(forward, m_car->m_body->GetLinearVelocity()) * forward;
    PrintLine("Speed: %.2f", forwardVelocity.Length());
    if (m_removalNoteSteps > 0) {
        --m_removalNoteSteps;
        PrintLine("%s", m_removalNote.c_str());
    }
    if (!m_trackLoaded) {
        // The reader's message says why, on standard output; the window
        // says that it happened.
        PrintLine("racetrack.json could not be read: driving on an empty plane");
    }
}

bool kovrel_TopdownCarRaceTrack::KeepGuardedBody(const sarnex::Hazard& hazard,
                                                 std::vector<std::string>* lines) {
    bool carPart = hazard.body == m_car->m_body;
    for (TDRTire* tire : m_car->m_tireList) {
        carPart = carPart || tire->m_body == hazard.body;
    }
    if (!carPart) {
        return Test::KeepGuardedBody(hazard, lines);
    }
    // All five bodies are put back by the first call; later calls in the same step only answer
    // that the body stays, with no second message.
    if (!m_carReturned) {
        returnCarToStart();
        m_carReturned = true;
        lines->push_back("The car left the range Box2D can step; it starts again at the origin");
    }
    return true;
}

void kovrel_TopdownCarRaceTrack::GuardReported(const std::vector<std::string>& lines) {
    m_removalNote = lines.back();
    // Counted down once per call of Step, so the note shows for 300 frames, about five seconds at
    // 60 a second.
    m_removalNoteSteps = 300;
}

void kovrel_TopdownCarRaceTrack::returnCarToStart() {
    b2Body* car = m_car->m_body;
    const float angle = car->GetAngle();
    for (TDRTire* tire : m_car->m_tireList) {
        // The tires move before the car, because GetLocalPoint needs the car's old transform. Each
        // lands at its old place relative to the car, now at the origin with angle 0, and keeps
        // its steering angle, so the joints have nothing to correct.
        tire->m_body->SetTransform(car->GetLocalPoint(tire->m_body->GetPosition()),
                                   tire->m_body->GetAngle() - angle);
        tire->m_body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        tire->m_body->SetAngularVelocity(0.0f);
    }
    car->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    car->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    car->SetAngularVelocity(0.0f);
}

bool kovrel_TopdownCarRaceTrack::MayDelete(const b2Body* body, std::string* why) const {
    bool carPart = body == m_car->m_body;
    for (const TDRTire* tire : m_car->m_tireList) {
        carPart = carPart || body == tire->m_body;
    }
    if (carPart) {
        *why = "it is part of the car the keys drive";
        return false;
    }
    // The areas' user data goes with their fixtures (the listener deletes
    // it), so a body of them would come back without them.
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        if (userPointer<FixtureUserDataR>(f)) {
            *why = "its water areas slow the tires, and an undo could not give them back";
            return false;
        }
    }
    return Test::MayDelete(body, why);
}

bool kovrel_TopdownCarRaceTrack::MayDelete(const b2Joint* joint, std::string* why) const {
    // Only for the body getters, which are not const in Box2D; the joint is not changed. steer
    // uses the front joints in every step, so they must not go.
    b2Joint* j = const_cast<b2Joint*>(joint);
    if (j->GetBodyA() == m_car->m_body || j->GetBodyB() == m_car->m_body) {
        *why = "it holds a tire to the car";
        return false;
    }
    return Test::MayDelete(joint, why);
}
