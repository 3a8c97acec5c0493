/*
 * Builds a walled level of one-way planks, a sliding tray, a hinged door, a bridge and a two-part
 * player, and runs it. BeginContact sorts contacts into passable ones, held in m_passable, and
 * solid ones, which CountFoot adds to m_footContacts when the foot takes part; EndContact undoes
 * whichever was done. Step moves the platforms, then lets runAndJump turn m_keys and the foot
 * count into player motion, and last has the base class step the world. The tags set at creation
 * drive all the sorting, so they must match the shapes.
 */
#include "scenes/kovrel_OneWayWalls_demo.h"

#include <cmath>
#include <cstdint>

#include "b2compat/B2Compat.h"

namespace {

// A plank's half thickness is 0.5 divided by its tag: 0.5, 0.125 and 0.1 for these three.
// BeginContact derives the height of the solid face from that, so a shape and its tag must change
// together.
const int kFullPlank = 1;
const int kSidePlank = 4;
const int kBridgePlank = 5;

int fixtureTag(const b2Fixture* fixture) {
    return static_cast<int>(static_cast<intptr_t>(userTag(fixture)));
}

bool isOneWay(int tag) {
    // The upper bound keeps the foot's tag of 100 out of the one-way range.
    return tag != 0 && tag <= 99;
}

b2PolygonShape plankShape(float scale) {
    const b2Vec2 vertices[5] = {b2Vec2(0.0f, -0.75f), b2Vec2(2.5f, -0.5f), b2Vec2(2.5f, 0.5f),
                                b2Vec2(-2.5f, 0.5f), b2Vec2(-2.5f, -0.5f)};
    b2Vec2 scaled[5];
    for (int i = 0; i < 5; ++i) {
        scaled[i] = scale * vertices[i];
    }
    b2PolygonShape shape;
    shape.Set(scaled, 5);
    return shape;
}

b2PolygonShape bridgePlankShape() {
    const b2Vec2 vertices[5] = {b2Vec2(0.0f, -0.15f), b2Vec2(0.5f, -0.1f), b2Vec2(0.5f, 0.1f),
                                b2Vec2(-0.5f, 0.1f), b2Vec2(-0.5f, -0.1f)};
    b2PolygonShape shape;
    shape.Set(vertices, 5);
    return shape;
}

b2Body* createPlank(b2World* world, b2BodyType type, const b2Vec2& position, float angle,
                    const b2PolygonShape& shape, int tag) {
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    bd.angle = angle;
    b2Body* body = world->CreateBody(&bd);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.friction = 0.8f;
    fd.restitution = 0.0f;
    setUserTag(body->CreateFixture(&fd), static_cast<uintptr_t>(tag));
    return body;
}

void steerTo(b2Body* body, const b2Vec2& target) {
    body->SetLinearVelocity(60.0f * (target - body->GetPosition()));
}

struct PlankPlace {
    float x, y, angle;
};

const float kQuarterTurn = 1.5707964f;
const float kHalfTurn = 3.1415927f;
const float kThreeQuarterTurn = 4.712389f;
const float k25Degrees = 0.43633232f;

// The angle sets the way through. At 0 bodies pass upwards, at a half turn downwards, at a quarter
// turn leftwards and at three quarters rightwards; against that direction they meet the solid
// face.
const PlankPlace kStaticPlanks[20] = {
    {15.0f, 12.55f, 0.0f},        {-15.0f, 2.5f, kThreeQuarterTurn},
    {-15.0f, 7.5f, kQuarterTurn}, {-5.0f, 7.5f, kQuarterTurn},
    {10.0f, 7.5f, kQuarterTurn},  {-10.0f, 2.5f, kQuarterTurn},
    {15.0f, 2.5f, -k25Degrees},   {15.0f, 7.5f, k25Degrees},
    {1.0f, 2.5f, kQuarterTurn},   {-12.5f, 5.0f, 0.0f},
    {-7.5f, 5.0f, kHalfTurn},     {-2.5f, 5.0f, 0.0f},
    {2.5f, 5.0f, 0.0f},           {-12.5f, 10.0f, kHalfTurn},
    {-7.5f, 10.0f, kHalfTurn},    {-2.5f, 10.0f, kHalfTurn},
    {2.5f, 10.0f, kHalfTurn},     {7.5f, 10.0f, kHalfTurn},
    {6.5f, 27.0f, 0.0f},          {-16.5f, 27.0f, 0.0f},
};

b2Joint* hinge(b2World* world, b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB) {
    b2RevoluteJointDef jd;
    jd.bodyA = a;
    jd.bodyB = b;
    jd.localAnchorA = anchorA;
    jd.localAnchorB = anchorB;
    // Connected bodies must not collide, since some overlap by design: the upper half of the
    // player's foot lies inside its body.
    jd.collideConnected = false;
    return world->CreateJoint(&jd);
}

}  // namespace

bool jumpSpeed(float gravityY, float height, float* speed) {
    // In units per step of 1/60 s, a body launched at v and slowed by g each
    // step climbs v²/(2|g|) - v/2 before it turns: the quadratic below.
    const float g = gravityY * 0.00027777781f;
    // Written as a negation so that NaN is refused too, as in the discriminant test below.
    if (!(g < 0.0f)) {
        return false;
    }
    const float a = 0.5f / g;
    const float b = 0.5f;
    const float c = height;
    const float discriminant = b * b - 4.0f * a * c;
    if (!(discriminant >= 0.0f)) {
        return false;
    }
    // a is negative here, so this root is the upward speed. For gravity -10 and height 6, g is
    // -0.00278, a is -180, the discriminant is 4320.25 and v is 0.184 per step, or about 11.04 per
    // second.
    float v = (-b - sqrtf(discriminant)) / (2.0f * a);
    if (v < 0.0f) {
        v = (-b + sqrtf(discriminant)) / (2.0f * a);
    }
    // Gravity weak enough to make 0.5 / g overflow ends up here as NaN. The caller's speed is
    // written only on success.
    if (!isFinite(v)) {
        return false;
    }
    *speed = v * 60.0f;
    return true;
}

kovrel_OneWayWalls_demo::kovrel_OneWayWalls_demo() {
    b2BodyDef groundDef;
    b2Body* ground = m_world->CreateBody(&groundDef);
    {
        b2PolygonShape box;
        const struct {
            float hx, hy, x, y;
        } walls[4] = {{20.0f, 1.0f, 0.0f, -1.0f},
                      {20.0f, 1.0f, 0.0f, 40.0f},
                      {1.0f, 20.0f, -20.0f, 20.0f},
                      {1.0f, 20.0f, 20.0f, 20.0f}};
        for (const auto& w : walls) {
            box.SetAsBox(w.hx, w.hy, b2Vec2(w.x, w.y), 0.0f);
            b2Fixture* f = ground->CreateFixture(&box, 0.0f);
            // This form of CreateFixture takes no friction, and a contact mixes the friction of
            // its fixtures when it is created, so the value is set before the world first steps.
            f->SetFriction(0.8f);
            setUserTag(f, 0);
        }
    }

    const b2PolygonShape fullPlank = plankShape(1.0f);
    const b2PolygonShape sidePlank = plankShape(0.25f);
    const b2PolygonShape bridgePlank = bridgePlankShape();

    for (const PlankPlace& p : kStaticPlanks) {
        createPlank(m_world, b2_staticBody, b2Vec2(p.x, p.y), p.angle, fullPlank, kFullPlank);
    }

    // The tray: open to the sides on the way in, walled on the way out.
    b2Body* tray = createPlank(m_world, b2_dynamicBody, b2Vec2(1.49f, 27.0f), 0.0f, fullPlank, kFullPlank);
    // The side planks are 1.25 long and stand on the tray's top at 27.5, hence the centre at
    // 28.125. Their outer edges line up with the tray's ends, and their turns make the solid faces
    // look inwards.
    b2Body* right =
        createPlank(m_world, b2_dynamicBody, b2Vec2(3.865f, 28.125f), kQuarterTurn, sidePlank, kSidePlank);
    b2Body* left = createPlank(m_world, b2_dynamicBody, b2Vec2(-0.885f, 28.125f), kThreeQuarterTurn,
                               sidePlank, kSidePlank);
    for (b2Body* side : {right, left}) {
        b2WeldJointDef wd;
        // Initialize records the present poses as the ones to keep, so the sides must already
        // stand in their final places.
        wd.Initialize(tray, side, side->GetPosition());
        setWeldJointSpring(wd, 0.0f, 0.0f);
        m_world->CreateJoint(&wd);
    }
    {
        b2PrismaticJointDef pd;
        pd.bodyA = ground;
        pd.bodyB = tray;
        pd.localAnchorA.Set(1.49f, 27.0f);
        pd.localAnchorB.Set(0.0f, 0.0f);
        // The axis points left, so a positive translation moves the tray left. At 0 its right end
        // is at 3.99, a gap of 0.01 from the static plank that starts at 4; at 12.98 its left end
        // is at -13.99, just as close to the plank that ends at -14. No motor drives it, so it
        // moves when pushed.
        pd.localAxisA.Set(-1.0f, 0.0f);
        pd.referenceAngle = 0.0f;
        pd.enableLimit = true;
        pd.lowerTranslation = 0.0f;
        pd.upperTranslation = 12.98f;
        pd.enableMotor = false;
        pd.collideConnected = true;
        m_world->CreateJoint(&pd);
    }

    m_ellipsePlatform =
        createPlank(m_world, b2_kinematicBody, b2Vec2(15.0f, 15.0f), 0.0f, fullPlank, kFullPlank);
    m_verticalPlatform =
        createPlank(m_world, b2_kinematicBody, b2Vec2(15.0f, 20.0f), 0.0f, fullPlank, kFullPlank);
    m_flipPlatform = createPlank(m_world, b2_kinematicBody, b2Vec2(7.5f, 5.0f), 0.0f, fullPlank, kFullPlank);
    // With 0 here the first unpaused Step already starts a countdown and raises m_flipCount to 1,
    // which makes the first target a half turn.
    m_flipTimer = 0;
    m_flipCount = 0;

    b2Body* door =
        createPlank(m_world, b2_dynamicBody, b2Vec2(-5.0f, 2.5f), kQuarterTurn, fullPlank, kFullPlank);
    // At a quarter turn the door's local (2.5, 0) is its upper end, at world height 5, so it hangs
    // from the top.
    hinge(m_world, ground, door, b2Vec2(-5.0f, 5.0f), b2Vec2(2.5f, 0.0f));

    b2Body* previous = nullptr;
    for (int i = 0; i < 10; ++i) {
        b2Body* plank = createPlank(m_world, b2_dynamicBody, b2Vec2(9.5f + static_cast<float>(i), 27.5f),
                                    0.0f, bridgePlank, kBridgePlank);
        if (previous == nullptr) {
            // The anchor at 27.375 puts the top of the bridge's first end at 27.475, barely under
            // the static plank's top at 27.5, so the two are nearly flush.
            hinge(m_world, ground, plank, b2Vec2(9.0f, 27.375f), b2Vec2(-0.5f, 0.0f));
        } else {
            hinge(m_world, previous, plank, b2Vec2(0.5f, 0.0f), b2Vec2(-0.5f, 0.0f));
        }
        previous = plank;
    }
    // Ties the last plank to the ground as well; without this the chain would hang from its left
    // end.
    hinge(m_world, ground, previous, b2Vec2(19.0f, 27.5f), b2Vec2(0.5f, 0.0f));

    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.fixedRotation = true;
        bd.position.Set(-17.5f, 1.25f);
        m_playerBody = m_world->CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.75f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1.0f;
        fd.friction = 0.2f;
        setUserTag(m_playerBody->CreateFixture(&fd), 0);

        // The definition is used again with a new position only, so the foot is dynamic with fixed
        // rotation too: the wheel slides and does not roll. Its fixture likewise keeps the density
        // and friction of the body's.
        bd.position.Set(-17.5f, 0.5f);
        m_footBody = m_world->CreateBody(&bd);
        b2CircleShape wheel;
        wheel.m_radius = 0.5f;
        fd.shape = &wheel;
        setUserTag(m_footBody->CreateFixture(&fd), kFootTag);

        hinge(m_world, m_playerBody, m_footBody, b2Vec2(0.0f, -0.75f), b2Vec2(0.0f, 0.0f));
    }

    m_footContacts = 0;
    m_keys = 0;
    m_jumpTimeout = 0;
}

kovrel_OneWayWalls_demo::~kovrel_OneWayWalls_demo() = default;

// Called with +1 for a contact found solid and with -1 when that contact ends. The calls must pair
// up, or the player could jump in mid-air or no longer jump at all.
void kovrel_OneWayWalls_demo::CountFoot(const b2Contact* contact, int delta) {
    if (fixtureTag(contact->GetFixtureA()) == kFootTag) {
        m_footContacts += delta;
    }
    if (fixtureTag(contact->GetFixtureB()) == kFootTag) {
        m_footContacts += delta;
    }
}

void kovrel_OneWayWalls_demo::BeginContact(b2Contact* contact) {
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    const int a = fixtureTag(fixtureA);
    const int b = fixtureTag(fixtureB);

    if (isOneWay(a) && isOneWay(b)) {
        // Held like a passable contact, so that planks overlapping by design, such as a hinged one
        // and its neighbours, do not push each other.
        m_passable.Hold(contact);
        return;
    }
    b2Fixture* platform;
    b2Fixture* other;
    int divisor;
    if (isOneWay(a)) {
        platform = fixtureA;
        other = fixtureB;
        divisor = a;
    } else if (isOneWay(b)) {
        platform = fixtureB;
        other = fixtureA;
        divisor = b;
    } else {
        CountFoot(contact, +1);
        return;
    }

    const b2Manifold* manifold = contact->GetManifold();
    if (manifold->pointCount == 0) {
        // Without points there is nothing to judge. The contact is still held, because EndContact
        // would otherwise subtract a foot contact that was never added.
        m_passable.Hold(contact);
        return;
    }
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    b2WorldManifold worldManifold;
    worldManifold.Initialize(manifold, bodyA->GetTransform(), fixtureA->GetShape()->m_radius,
                             bodyB->GetTransform(), fixtureB->GetShape()->m_radius);

    const b2Body* platformBody = platform->GetBody();
    const b2Body* otherBody = other->GetBody();
    const b2Rot& q = platformBody->GetTransform().q;
    // Local +y of the plank in world terms, the direction its solid face looks.
    const b2Vec2 up(-q.s, q.c);
    // 0.05 below the solid face, whatever the plank's thickness.
    const float solidHeight = 0.5f / static_cast<float>(divisor) - 0.05f;

    bool solid = false;
    for (int32 i = 0; i < manifold->pointCount; ++i) {
        const b2Vec2& p = worldManifold.points[i];
        const b2Vec2 relative =
            otherBody->GetLinearVelocityFromWorldPoint(p) - platformBody->GetLinearVelocityFromWorldPoint(p);
        const float rel = b2Dot(relative, up);
        // Moving onto the face faster than 1 is solid at any height. Slower motion is solid only
        // near the face, above 0.45 for a full plank, 0.075 for a side plank and 0.05 for a bridge
        // plank. Leaving through the face at 1 or more never is.
        if (rel < -1.0f) {
            solid = true;
        } else if (rel < 1.0f && b2Dot(p - platformBody->GetPosition(), up) > solidHeight) {
            solid = true;
        }
    }
    if (!solid) {
        m_passable.Hold(contact);
        return;
    }
    CountFoot(contact, +1);
}

void kovrel_OneWayWalls_demo::EndContact(b2Contact* contact) {
    // The library has already set the contact enabled again by now; what
    // counted is whether it was passable.
    if (!m_passable.Release(contact)) {
        CountFoot(contact, -1);
    }
}

void kovrel_OneWayWalls_demo::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    // Needed before every solve, since Box2D switches the contact on again at each update.
    m_passable.Reassert(contact);
    Test::PreSolve(contact, oldManifold);
}

// The player's run and jump change its velocity at once, so they wait for a
// frame that steps the world.
void kovrel_OneWayWalls_demo::runAndJump() {
    const float vx = m_playerBody->GetLinearVelocity().x;
    float desired = 0.0f;
    switch (m_keys & (kKeyLeft | kKeyRight)) {
        case kKeyLeft:
            // Speed builds up by 0.5 per frame to a limit of 5: from -2 the aim is -2.5, and from
            // -4.8 it is -5. With no key or both keys held the aim stays 0, which brakes the
            // player.
            desired = b2Max(vx - 0.5f, -5.0f);
            break;
        case kKeyRight:
            desired = b2Min(vx + 0.5f, 5.0f);
            break;
        default:
            break;
    }
    float impulse = m_playerBody->GetMass() * (desired - vx);
    if (m_footContacts < 1) {
        // In the air a tenth of the change applies, so a jump keeps most of its sideways speed.
        impulse *= 0.1f;
    }
    m_playerBody->ApplyLinearImpulse(b2Vec2(impulse, 0.0f), m_playerBody->GetWorldCenter(), true);

    --m_jumpTimeout;
    if (m_jumpTimeout < 0 && m_footContacts > 0 && (m_keys & kKeyJump)) {
        // The foot may still touch the ground for some steps after take-off. The pause keeps a
        // held key from launching again during them.
        m_jumpTimeout = 15;
        float speed;
        if (jumpSpeed(m_world->GetGravity().y, 6.0f, &speed)) {
            m_playerBody->SetLinearVelocity(b2Vec2(vx, speed));
            // Both bodies get the same speed; if one were left behind, the hinge would drag it
            // along and the jump would fall short.
            m_footBody->SetLinearVelocity(b2Vec2(vx, speed));
        }
    }
}

void kovrel_OneWayWalls_demo::Step(Settings* settings) {
    {
        const float t = 0.025f * static_cast<float>(m_steps);
        const float s = sinf(t);
        const float c = cosf(t);
        steerTo(m_ellipsePlatform, b2Vec2(15.0f + 2.0f * s, 15.0f + 2.55f * c));
        steerTo(m_verticalPlatform, b2Vec2(15.0f, 20.0f - 2.55f * c));
    }

    // The countdown runs in frames, so it stops with the pause. Otherwise m_flipCount would move
    // the target on while the platform stands still.
    if (settings->pause == 0) {
        --m_flipTimer;
        if (m_flipTimer < 0) {
            m_flipPlatform->SetAngularVelocity(0.0f);
            m_flipTimer = 180;
            ++m_flipCount;
        } else if (m_flipTimer <= 69) {
            const float target = static_cast<float>(m_flipCount * 180) * 0.017453292f;
            // Within 2 degrees of the target the angle is set exactly, so rounding does not build
            // up from flip to flip. The target grows by 180 degrees each time, as the body's angle
            // does not wrap around.
            if (target - m_flipPlatform->GetAngle() < 0.034906585f) {
                m_flipPlatform->SetTransform(m_flipPlatform->GetPosition(), target);
                m_flipPlatform->SetAngularVelocity(0.0f);
            } else {
                m_flipPlatform->SetAngularVelocity(3.1415927f);
            }
        }
    }

    if (FrameTimeStep(settings) > 0.0f) {
        runAndJump();
    }

    Test::Step(settings);

    PrintLine("Press a/w/d to control player body");
}

void kovrel_OneWayWalls_demo::Controls(SceneControls* ui) {
    HoldKeyButton(ui, "Run left", 'a');
    HoldKeyButton(ui, "Run right", 'd');
    HoldKeyButton(ui, "Jump", 'w');
}

void kovrel_OneWayWalls_demo::Keyboard(unsigned char key) {
    switch (key) {
        case 'a':
            m_keys |= kKeyLeft;
            break;
        case 'd':
            m_keys |= kKeyRight;
            break;
        case 'w':
            m_keys |= kKeyJump;
            break;
        default:
            break;
    }
}

void kovrel_OneWayWalls_demo::KeyboardUp(unsigned char key) {
    switch (key) {
        case 'a':
            m_keys &= ~kKeyLeft;
            break;
        // Only this key's bit goes, so a run continues while the jump key is released, and the
        // other way round.
        case 'd':
            m_keys &= ~kKeyRight;
            break;
        case 'w':
            m_keys &= ~kKeyJump;
            break;
        default:
            break;
    }
}

bool kovrel_OneWayWalls_demo::MayDelete(const b2Body* body, std::string* why) const {
    // Step and runAndJump use these five pointers without a check. The tray, door and bridge are
    // not kept in members, so the base class decides about them.
    if (body == m_ellipsePlatform || body == m_verticalPlatform || body == m_flipPlatform) {
        *why = "the scene moves this platform";
        return false;
    }
    if (body == m_playerBody || body == m_footBody) {
        *why = "it is the player the keys drive";
        return false;
    }
    return Test::MayDelete(body, why);
}
