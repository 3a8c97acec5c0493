/*
 * Builds random ground edges, a car and ten loose boxes, and keeps the car hovering with forces
 * worked out afresh in each Step. Step measures the gap below the car with a ray, turns it into a
 * spring force, adds thrust for the keys held, and then hands over to the base class, so that the
 * forces are in place when the world steps. The key handlers touch nothing but the bits of
 * m_controlState, which Step reads.
 */
#include "scenes/kovrel_HovercarSuspension.h"

#include <cfloat>
#include <cstdlib>

#include "b2compat/B2Compat.h"

namespace {

const float kRideHeight = 3.0f;
const float kSpringStrength = 50.0f;
const float kVelocityDamping = 0.25f;
const float kDriveForce = 50.0f;
const float kLiftForce = 100.0f;
const float kTopSpeed = 10.0f;
// Printed distance when the ray found nothing.
const float kNothingBelow = FLT_MAX;

// A height in [0, 2) from the C library's generator.
float terrainHeight() {
    return static_cast<float>(2.0 * std::rand() / 2147483648.0);
}

}  // namespace

float HovercarRayCastClosestCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point,
                                                    const b2Vec2& normal, float fraction) {
    B2_NOT_USED(fixture);
    B2_NOT_USED(normal);
    m_hit = true;
    m_point = point;
    // Box2D reports fixtures in no order of distance. Returning the fraction cuts the ray at this
    // hit and goes on looking for nearer ones, while returning 0 would stop at whichever came
    // first.
    return fraction;
}

kovrel_HovercarSuspension::kovrel_HovercarSuspension() {
    b2BodyDef groundDef;
    b2Body* ground = m_world->CreateBody(&groundDef);

    b2EdgeShape edge;
    b2FixtureDef edgeDef;
    edgeDef.shape = &edge;
    edgeDef.density = 0.0f;
    b2Vec2 previous(-60.0f, terrainHeight());
    for (int i = -61; i < 60; ++i) {
        const b2Vec2 next(static_cast<float>(i), terrainHeight());
        // CreateFixture clones the shape, so this one edge object can be rewritten for the next
        // segment.
        edge.SetTwoSided(previous, next);
        ground->CreateFixture(&edgeDef);
        previous = next;
    }

    b2BodyDef carDef;
    carDef.type = b2_dynamicBody;
    carDef.position.Set(0.0f, 10.0f);
    // Keeps the car level, so that its local down, along which Step casts the ray, is also the
    // world's down.
    carDef.fixedRotation = true;
    m_car = m_world->CreateBody(&carDef);
    b2PolygonShape carShape;
    // 4 by 1 at density 1 makes a mass of 4, so the drive force of 50 accelerates the car by 12.5
    // and the lift force of 100 by 25.
    carShape.SetAsBox(2.0f, 0.5f);
    b2FixtureDef carFixture;
    carFixture.shape = &carShape;
    carFixture.density = 1.0f;
    carFixture.friction = 0.8f;
    carFixture.restitution = 0.0f;
    m_car->CreateFixture(&carFixture);

    b2PolygonShape boxShape;
    boxShape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef boxFixture;
    boxFixture.shape = &boxShape;
    boxFixture.density = 1.0f;
    boxFixture.friction = 0.8f;
    boxFixture.restitution = 0.0f;
    for (int i = 0; i < 10; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(0.0f, 15.0f);
        m_world->CreateBody(&bd)->CreateFixture(&boxFixture);
    }

    m_controlState = 0;
}

kovrel_HovercarSuspension::~kovrel_HovercarSuspension() = default;

void kovrel_HovercarSuspension::Step(Settings* settings) {
    // Starting on the bottom face and pointing outwards, the ray does not hit the car itself. It
    // is 4.5 long, so a gap between 3 and 4.5 is shown but gets no hover force.
    const b2Vec2 rayStart = m_car->GetWorldPoint(b2Vec2(0.0f, -0.5f));
    const b2Vec2 rayEnd = m_car->GetWorldPoint(b2Vec2(0.0f, -5.0f));
    m_draw.DrawSegment(rayStart, rayEnd, b2Color(1.0f, 1.0f, 1.0f));

    HovercarRayCastClosestCallback ray;
    m_world->RayCast(&ray, rayStart, rayEnd);

    float distance = kNothingBelow;
    if (ray.m_hit) {
        distance = (ray.m_point - rayStart).Length();
    }

    const bool dynamic = m_car->GetType() == b2_dynamicBody;
    if (ray.m_hit && distance < kRideHeight) {
        // The spring sees the distance a quarter second ahead, which damps
        // it; the line below shows the distance measured. (Shown, the
        // damped value reads below 0 while the car comes down fast from
        // its start, several units above the ground.)
        const float damped = distance + kVelocityDamping * m_car->GetLinearVelocity().y;
        if (dynamic) {
            const b2Vec2 centre = m_car->GetWorldCenter();
            // At distance 2 and falling at 4, damped is 2 - 1 = 1 and the push is (3 - 1) * 50 =
            // 100. Rising at 4 instead gives damped 3 and no push, and rising faster turns the
            // force downwards.
            m_car->ApplyForce(b2Vec2(0.0f, (kRideHeight - damped) * kSpringStrength), centre, true);
            // With its weight cancelled the car does not sag on the spring, whose rest point is
            // then kRideHeight itself.
            m_car->ApplyForce(-m_car->GetMass() * m_world->GetGravity(), centre, true);
        }
    }

    const b2Vec2 v = m_car->GetLinearVelocity();
    b2Vec2 force(0.0f, 0.0f);
    // Both keys held give 3, which matches neither case below, so they cancel out.
    const int32 sideways = m_controlState & (e_left | e_right);
    // The limit withholds thrust and does not clamp the speed: a car pushed beyond 10 by something
    // else is not braked here.
    if (sideways == e_left && v.x > -kTopSpeed) {
        force.x = -kDriveForce;
    } else if (sideways == e_right && v.x < kTopSpeed) {
        force.x = kDriveForce;
    }
    if ((m_controlState & e_up) && v.y < kTopSpeed) {
        force.y = kLiftForce;
    }
    if (dynamic) {
        m_car->ApplyForce(force, m_car->GetWorldCenter(), true);
    }

    Test::Step(settings);

    PrintLine("Press a/d to move left/right, w to fly upwards");
    // The exact comparison holds because the marker value is assigned unchanged when nothing was
    // hit.
    if (distance != kNothingBelow) {
        PrintLine("Distance above ground: %.3f", distance);
    } else {
        PrintLine("Distance above ground: (out of range)");
    }
}

void kovrel_HovercarSuspension::Controls(SceneControls* ui) {
    HoldKeyButton(ui, "Left", 'a');
    HoldKeyButton(ui, "Right", 'd');
    HoldKeyButton(ui, "Up", 'w');
}

void kovrel_HovercarSuspension::Keyboard(unsigned char key) {
    switch (key) {
        case 'a':
            m_controlState |= e_left;
            break;
        case 'd':
            m_controlState |= e_right;
            break;
        case 'w':
            m_controlState |= e_up;
            break;
        default:
            break;
    }
}

void kovrel_HovercarSuspension::KeyboardUp(unsigned char key) {
    switch (key) {
        case 'a':
            m_controlState &= ~e_left;
            break;
        case 'd':
            m_controlState &= ~e_right;
            break;
        case 'w':
            m_controlState &= ~e_up;
            break;
        default:
            break;
    }
}

bool kovrel_HovercarSuspension::MayDelete(const b2Body* body, std::string* why) const {
    // Step uses m_car in every frame without a check, so deleting the body would leave it with a
    // dangling pointer.
    if (body == m_car) {
        *why = "it is the hovercar the scene holds up and the keys drive";
        return false;
    }
    return Test::MayDelete(body, why);
}
