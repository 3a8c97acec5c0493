/*
 * Sets up planks, fixed, moving, hinged and loose, that are solid from one side only. BeginContact
 * compares the motion at the contact points with the plank's up direction and puts the contact
 * into m_passable unless some point calls for a solid hit. PreSolve applies that verdict again for
 * as long as the contact lasts, and EndContact forgets it. Step steers the two kinematic platforms
 * before the base class steps the world.
 */
#include "scenes/kovrel_OneWayWalls.h"

#include <cmath>

#include "b2compat/B2Compat.h"
#include "scenes/BoxRoom.h"

namespace {

// Any non-zero tag marks a one-way fixture.
const uintptr_t kPlankTag = 1;

// 5 long and 1 thick, with a shallow point in the middle of the lower face
// that shows the passable side. Local +y is the plank's up direction.
b2PolygonShape plankShape() {
    // The flat face lies at local y 0.5. The height test in BeginContact depends on this, so a
    // plank of another thickness needs another limit there.
    const b2Vec2 vertices[5] = {b2Vec2(0.0f, -0.75f), b2Vec2(2.5f, -0.5f), b2Vec2(2.5f, 0.5f),
                                b2Vec2(-2.5f, 0.5f), b2Vec2(-2.5f, -0.5f)};
    b2PolygonShape shape;
    shape.Set(vertices, 5);
    return shape;
}

b2Body* createPlank(b2World* world, b2BodyType type, const b2Vec2& position, float angle, float density) {
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    b2Body* body = world->CreateBody(&bd);
    // Turned by its transform before the fixture exists, so the fixture's
    // proxy is made at the final pose.
    if (angle != 0.0f) {
        body->SetTransform(position, angle);
    }
    const b2PolygonShape shape = plankShape();
    // Contacts arise when the world steps, not in CreateFixture, so the tag is in place before
    // BeginContact can ask for it.
    setUserTag(body->CreateFixture(&shape, density), kPlankTag);
    return body;
}

// Steers a kinematic body onto `target` within one step of 1/60 s.
void steerTo(b2Body* body, const b2Vec2& target) {
    // Moving by velocity instead of by transform lets friction carry riders along and gives
    // BeginContact a true platform velocity. A gap of 0.05 becomes a speed of 3, and measuring it
    // from the actual position keeps errors from adding up.
    body->SetLinearVelocity(60.0f * (target - body->GetPosition()));
}

}  // namespace

kovrel_OneWayWalls::kovrel_OneWayWalls() {
    b2BodyDef groundDef;
    b2Body* ground = m_world->CreateBody(&groundDef);
    b2FixtureDef wall;
    wall.density = 0.0f;
    addBoxRoom(ground, 20.0f, wall);

    createPlank(m_world, b2_staticBody, b2Vec2(0.0f, 7.55f), 0.0f, 0.0f);
    createPlank(m_world, b2_staticBody, b2Vec2(-10.0f, 7.5f), 0.0f, 0.0f);
    m_ellipsePlatform = createPlank(m_world, b2_kinematicBody, b2Vec2(0.0f, 10.0f), 0.0f, 0.0f);
    m_verticalPlatform = createPlank(m_world, b2_kinematicBody, b2Vec2(0.0f, 15.0f), 0.0f, 0.0f);

    b2Body* hinged = createPlank(m_world, b2_dynamicBody, b2Vec2(10.0f, 15.0f), 0.0f, 1.0f);
    b2RevoluteJointDef hinge;
    hinge.bodyA = ground;
    hinge.bodyB = hinged;
    hinge.localAnchorA.Set(12.25f, 15.0f);
    // The plank's centre at x 10 plus 2.25 meets the ground anchor at 12.25, so the joint starts
    // without a pull.
    hinge.localAnchorB.Set(2.25f, 0.0f);
    hinge.referenceAngle = 0.0f;
    hinge.collideConnected = false;
    m_world->CreateJoint(&hinge);

    // Turned upside down, it falls flat face first towards the static plank at the same x.
    // Whichever of the two is taken as the platform, the other moves onto its solid face.
    createPlank(m_world, b2_dynamicBody, b2Vec2(-10.0f, 15.0f), 3.1415927f, 1.0f);

    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    // The box's lower face starts at 8.1, just above the plank's flat face at 8.05.
    bd.position.Set(0.0f, 8.6f);
    b2Body* body = m_world->CreateBody(&bd);
    b2PolygonShape small;
    small.SetAsBox(0.5f, 0.5f, b2Vec2(0.0f, 0.0f), 0.0f);
    body->CreateFixture(&small, 1.0f);
}

kovrel_OneWayWalls::~kovrel_OneWayWalls() = default;

void kovrel_OneWayWalls::BeginContact(b2Contact* contact) {
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    b2Fixture* platform;
    b2Fixture* other;
    if (userTag(fixtureA) != 0) {
        platform = fixtureA;
        other = fixtureB;
    } else if (userTag(fixtureB) != 0) {
        platform = fixtureB;
        other = fixtureA;
    } else {
        return;
    }

    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    b2WorldManifold worldManifold;
    worldManifold.Initialize(contact->GetManifold(), bodyA->GetTransform(), fixtureA->GetShape()->m_radius,
                             bodyB->GetTransform(), fixtureB->GetShape()->m_radius);

    const b2Body* platformBody = platform->GetBody();
    const b2Body* otherBody = other->GetBody();
    const b2Rot& q = platformBody->GetTransform().q;
    // The body's local +y in world terms. At a quarter turn it is (-1, 0), so the solid face looks
    // left.
    const b2Vec2 up(-q.s, q.c);

    const int32 count = contact->GetManifold()->pointCount;
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& p = worldManifold.points[i];
        const b2Vec2 relative =
            otherBody->GetLinearVelocityFromWorldPoint(p) - platformBody->GetLinearVelocityFromWorldPoint(p);
        const float rel = b2Dot(relative, up);
        if (rel < -1.0f) {
            return;  // moving onto the solid face
        }
        if (rel < 1.0f) {
            // Slow: solid only where the point is up at the flat face.
            const float height = b2Dot(p - platformBody->GetPosition(), up);
            // 0.05 below the flat face, so that a body resting on it or landing gently still
            // counts as on top.
            if (height > 0.45f) {
                return;
            }
        }
    }
    // Reached when no point asked for a solid contact; a single solid point is enough to return
    // earlier.
    m_passable.Hold(contact);
}

void kovrel_OneWayWalls::EndContact(b2Contact* contact) {
    // Box2D reuses the memory of destroyed contacts, so a pointer kept beyond this call could
    // later match an unrelated contact.
    m_passable.Release(contact);
}

void kovrel_OneWayWalls::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    // Box2D enables a contact again at each update, so a verdict given once would not last beyond
    // one step.
    m_passable.Reassert(contact);
    Test::PreSolve(contact, oldManifold);
}

void kovrel_OneWayWalls::Step(Settings* settings) {
    const float t = 0.025f * static_cast<float>(m_steps);
    const float s = sinf(t);
    const float c = cosf(t);
    // The platforms run in opposite phase: with c at 1 this one peaks at 12.55 while the other is
    // at its lowest, 12.45, both at x 0.
    steerTo(m_ellipsePlatform, b2Vec2(2.0f * s, 10.0f + 2.55f * c));
    steerTo(m_verticalPlatform, b2Vec2(0.0f, 15.0f - 2.55f * c));
    Test::Step(settings);
}

bool kovrel_OneWayWalls::MayDelete(const b2Body* body, std::string* why) const {
    // Step dereferences both pointers in every frame, so neither body may go away.
    if (body == m_ellipsePlatform || body == m_verticalPlatform) {
        *why = "the scene moves this platform";
        return false;
    }
    return Test::MayDelete(body, why);
}
