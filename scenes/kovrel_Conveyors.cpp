/*
 * Drives bodies sideways through contact friction, using surfaces that have a speed of their own.
 * The constructor ties a ConveyorSurface member to the circle, the trapezoid and both wavy belts
 * through the fixtures' user pointers. The key handlers for the drives merely rewrite the speed in
 * those members. PreSolve reads them back through the same pointers, so a key takes effect at the
 * next solve, and the members must live as long as the fixtures that point to them.
 */
#include "scenes/kovrel_Conveyors.h"

#include <cmath>

#include "b2compat/B2Compat.h"
#include "scenes/BoxRoom.h"

namespace {

// The 30 points of a wavy belt, moved by `offset`. Box2D 2.4 chains are
// solid only on the right of the direction from one vertex to the next, so
// the belt is laid from right to left to carry bodies on its top.
void wavyBelt(const b2Vec2& offset, b2Vec2* points) {
    const int n = 30;
    for (int i = 0; i < n; ++i) {
        // For i = 0, x is -19 and fills the last slot, 29; for i = 29, x is 10 and fills slot 0.
        const float x = static_cast<float>(i) - 19.0f;
        points[n - 1 - i] = b2Vec2(x, 30.0f + 0.5f * sinf(x)) + offset;
    }
}

// Whether the normal `n` (world frame) lies strictly inside the surface's
// range when seen in the frame of `body`.
bool normalInRange(const ConveyorSurface& surface, const b2Body* body, const b2Vec2& n) {
    const b2Rot& q = body->GetTransform().q;
    const float c = q.c, s = q.s;
    // Multiplying by the transpose of the body's rotation brings the normal into the body's frame,
    // so the range turns with the body. atan2f answers between -pi and pi, the scale that both
    // bounds must use.
    const b2Vec2 local(c * n.x + s * n.y, c * n.y - s * n.x);
    const float angle = atan2f(local.y, local.x);
    return surface.minAngle < angle && angle < surface.maxAngle;
}

}  // namespace

kovrel_Conveyors::kovrel_Conveyors() {
    b2FixtureDef fd;
    fd.friction = 0.8f;
    fd.restitution = 0.0f;
    fd.density = 1.0f;

    b2PolygonShape trapezoid;
    const b2Vec2 corners[4] = {b2Vec2(-2.4f, -2.0f), b2Vec2(2.4f, -2.0f), b2Vec2(2.0f, 2.0f),
                               b2Vec2(-2.0f, 2.0f)};
    trapezoid.Set(corners, 4);
    b2CircleShape circle;
    circle.m_radius = 2.0f;

    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(-5.0f, 10.0f);
    m_circleBody = m_world->CreateBody(&bd);
    fd.shape = &circle;
    b2Fixture* circleFixture = m_circleBody->CreateFixture(&fd);

    bd.position.Set(5.0f, 10.0f);
    b2Body* trapezoidBody = m_world->CreateBody(&bd);
    fd.shape = &trapezoid;
    b2Fixture* trapezoidFixture = trapezoidBody->CreateFixture(&fd);

    b2BodyDef groundDef;
    b2Body* ground = m_world->CreateBody(&groundDef);
    addBoxRoom(ground, 20.0f, fd);

    // The range from -135 to -45 degrees is centred on straight down, so the underside drives: a
    // normal of (0, -1) gives -90 and passes, while a side contact at 0 does not.
    m_circleSurface = ConveyorSurface{-0.75f * b2_pi, -0.25f * b2_pi, 0.0f};
    m_polygonSurface = ConveyorSurface{-0.75f * b2_pi, -0.25f * b2_pi, 0.0f};
    setUserPointer(circleFixture, &m_circleSurface);
    setUserPointer(trapezoidFixture, &m_polygonSurface);

    // A key changes just a float, which wakes nothing, and Box2D runs no PreSolve for a contact
    // whose bodies are asleep.
    m_circleBody->SetSleepingAllowed(false);
    trapezoidBody->SetSleepingAllowed(false);
    // The driven range is fixed in the body's frame. If the circle could roll, its driven side
    // would turn away from the ground.
    m_circleBody->SetFixedRotation(true);

    m_upperBelt = ConveyorSurface{-b2_pi, b2_pi, 6.0f};
    m_lowerBelt = ConveyorSurface{-b2_pi, b2_pi, -4.0f};

    b2Vec2 points[30];
    b2FixtureDef beltDef;
    beltDef.density = 0.0f;
    b2ChainShape chain;

    wavyBelt(b2Vec2(0.0f, 0.0f), points);
    createChain23(chain, points, 30);
    beltDef.shape = &chain;
    // CreateFixture clones the shape, so `points` can be refilled for the second belt.
    b2Fixture* upper = ground->CreateFixture(&beltDef);
    upper->SetFriction(0.9f);
    setUserPointer(upper, &m_upperBelt);

    b2ChainShape lowerChain;
    wavyBelt(b2Vec2(10.0f, -10.0f), points);
    createChain23(lowerChain, points, 30);
    beltDef.shape = &lowerChain;
    b2Fixture* lower = ground->CreateFixture(&beltDef);
    lower->SetFriction(0.9f);
    setUserPointer(lower, &m_lowerBelt);

    b2PolygonShape smallBox;
    smallBox.SetAsBox(0.4f, 0.5f);
    b2FixtureDef boxDef;
    boxDef.shape = &smallBox;
    boxDef.density = 3.0f;
    boxDef.friction = 0.9f;
    boxDef.restitution = 0.0f;
    for (int j = 0; j < 25; ++j) {
        b2BodyDef d;
        d.type = b2_dynamicBody;
        // Five columns above the left end of the upper belt: j = 7 lands in column 2, at x = -16.5
        // and y = 33.67.
        d.position.Set(fmodf(static_cast<float>(j), 5.0f) - 18.5f, j / 6.0f + 32.5f);
        m_world->CreateBody(&d)->CreateFixture(&boxDef);
    }
}

kovrel_Conveyors::~kovrel_Conveyors() = default;

// Replaces Test::PreSolve instead of extending it: this scene is about the
// belts' surface speed and was laid out without the framework's contact
// recording, so its "Contact Points" display stays empty (m_contactCount
// stays 0; ConveyorsTest checks it). Calling the base here would change what
// the scene shows.
void kovrel_Conveyors::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    B2_NOT_USED(oldManifold);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    b2WorldManifold worldManifold;
    worldManifold.Initialize(contact->GetManifold(), bodyA->GetTransform(), fixtureA->GetShape()->m_radius,
                             bodyB->GetTransform(), fixtureB->GetShape()->m_radius);
    const b2Vec2 n = worldManifold.normal;

    float speed = 0.0f;
    if (const ConveyorSurface* r = userPointer<ConveyorSurface>(fixtureA)) {
        if (normalInRange(*r, bodyA, n)) {
            speed += r->speed;
        }
    }
    if (const ConveyorSurface* r = userPointer<ConveyorSurface>(fixtureB)) {
        // The world normal points from A to B. Each surface is tested with the normal that leaves
        // its own body, hence the minus sign for B.
        if (normalInRange(*r, bodyB, -n)) {
            speed += r->speed;
        }
    }
    // Speeds add up: the circle driven at 5 on the upper belt at 6 gets 11. Zero has to be written
    // too, because a contact keeps its tangent speed between steps and would go on driving after a
    // key is released.
    contact->SetTangentSpeed(speed);
}

void kovrel_Conveyors::Step(Settings* settings) {
    PrintLine("Use q/w/e to control circle, a/d to control polygon");
    Test::Step(settings);
}

void kovrel_Conveyors::Controls(SceneControls* ui) {
    HoldKeyButton(ui, "Circle left", 'q');
    HoldKeyButton(ui, "Circle right", 'e');
    KeyButton(ui, "Circle jump", 'w');
    HoldKeyButton(ui, "Trapezoid left", 'a');
    HoldKeyButton(ui, "Trapezoid right", 'd');
}

void kovrel_Conveyors::Keyboard(unsigned char key) {
    switch (key) {
        case 'q':
            m_circleSurface.speed = -5.0f;
            break;
        case 'e':
            m_circleSurface.speed = 5.0f;
            break;
        case 'w':
            if (m_circleBody->GetType() == b2_dynamicBody) {
                m_circleBody->SetAwake(true);
                // The circle's mass is its area, pi * 2 * 2 or about 12.6, at density 1, so each
                // press adds about 11.9 to its upward speed.
                m_circleBody->ApplyLinearImpulse(b2Vec2(0.0f, 150.0f), m_circleBody->GetWorldCenter(), true);
            }
            break;
        case 'a':
            m_polygonSurface.speed = -5.0f;
            break;
        case 'd':
            m_polygonSurface.speed = 5.0f;
            break;
        default:
            break;
    }
}

void kovrel_Conveyors::KeyboardUp(unsigned char key) {
    switch (key) {
        case 'q':
        case 'e':
            m_circleSurface.speed = 0.0f;
            break;
        case 'a':
        case 'd':
            m_polygonSurface.speed = 0.0f;
            break;
        default:
            break;
    }
}

bool kovrel_Conveyors::MayDelete(const b2Body* body, std::string* why) const {
    // Keyboard uses m_circleBody without a null test, so this body has to stay.
    if (body == m_circleBody) {
        *why = "the keys drive it";
        return false;
    }
    return Test::MayDelete(body, why);
}
