/*
 * Fills a walled arena with fluid sensors and solid bodies, then lets contacts decide which of
 * them float. The constructor builds everything through small helpers. While the world steps, the
 * contact callbacks add and drop pairs in m_fixturePairs; afterwards Step hands that set to
 * applyFluidForces, which also outlines the submerged parts. The pairs name fixtures rather than
 * bodies, so a body made of several pieces gets separate forces for each submerged piece.
 */
#include "scenes/kovrel_Buoyancy.h"

#include <initializer_list>
#include <vector>

namespace {

const float kMinusQuarterPi = -0.785398185f;
const float kHalfPi = 1.57079637f;
const float kPi = 3.14159274f;
const float kTubAngle = -3.12646461f;
const float kHullAngle = 0.382485747f;

b2Body* addBody(b2World* world, b2BodyType type, const b2Vec2& position, float angle) {
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    bd.angle = angle;
    return world->CreateBody(&bd);
}

// Set builds the convex hull of the points and takes at most b2_maxPolygonVertices of them, 8 by
// default, so a concave outline has to be split over several calls. The shape may be a local
// because CreateFixture clones it.
b2Fixture* addPolygon(b2Body* body, std::initializer_list<b2Vec2> vertices, float density,
                      bool sensor = false) {
    const std::vector<b2Vec2> v(vertices);
    b2PolygonShape shape;
    shape.Set(v.data(), static_cast<int32>(v.size()));
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = density;
    fd.friction = 0.2f;
    fd.isSensor = sensor;
    return body->CreateFixture(&fd);
}

b2Fixture* addBox(b2Body* body, float hx, float hy, float density) {
    return addPolygon(body, {b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy), b2Vec2(-hx, -hy)}, density);
}

b2Fixture* addOctagon(b2Body* body) {
    return addPolygon(body,
                      {b2Vec2(1.0f, 0.0f), b2Vec2(0.707106f, 0.707108f), b2Vec2(0.0f, 1.0f),
                       b2Vec2(-0.707106f, 0.707108f), b2Vec2(-1.0f, 0.0f), b2Vec2(-0.707106f, -0.707108f),
                       b2Vec2(0.0f, -1.0f), b2Vec2(0.707108f, -0.707108f)},
                      1.0f);
}

// At density 4 a plank weighs twice what the pool's fluid of density 2 can carry, so it sinks.
b2Fixture* addPlank(b2Body* body) {
    return addPolygon(body,
                      {b2Vec2(0.0929432f, -1.0f), b2Vec2(0.0929432f, 1.0f), b2Vec2(-0.0981607f, 1.0f),
                       b2Vec2(-0.0981607f, -1.0f)},
                      4.0f);
}

b2Fixture* addFloorSlab(b2Body* body) {
    return addPolygon(
        body, {b2Vec2(20.0f, -0.5f), b2Vec2(20.0f, 0.5f), b2Vec2(-54.8506f, 0.5f), b2Vec2(-54.8506f, -0.5f)},
        1.0f);
}

}  // namespace

kovrel_Buoyancy::kovrel_Buoyancy() {
    b2World* w = m_world;
    w->SetGravity(b2Vec2(0.0f, -10.0f));

    // In the pool's fluid of density 2 this box would rest half submerged: its weight is 4 * 10 =
    // 40, and a submerged area of 2 lifts 2 * 2 * 10 = 40. The boxes of density 1.5 and 2 further
    // down balance at three quarters and at full depth.
    addBox(addBody(w, b2_dynamicBody, b2Vec2(-10.1561f, 1.75265f), 0.0f), 1.0f, 1.0f, 1.0f);
    addFloorSlab(addBody(w, b2_staticBody, b2Vec2(0.0f, 0.0f), 0.0f));
    addPlank(addBody(w, b2_dynamicBody, b2Vec2(-28.1118f, 35.1551f), kMinusQuarterPi));
    addOctagon(addBody(w, b2_dynamicBody, b2Vec2(13.4396f, 14.1257f), 0.0f));
    // The pool: its surface lies at y = 1.7508 + 7.51648, about 9.27, and its right edge at x =
    // -11.68, just left of the first box. A static body has no mass, so the density here serves
    // only as the fluid's.
    addPolygon(addBody(w, b2_staticBody, b2Vec2(-11.1263f, 1.7508f), 0.0f),
               {b2Vec2(-0.554405f, -1.51512f), b2Vec2(-0.554405f, 7.51648f), b2Vec2(-43.4168f, 7.51648f),
                b2Vec2(-43.4168f, -1.51512f)},
               2.0f, true);
    addPlank(addBody(w, b2_dynamicBody, b2Vec2(-25.8618f, 35.1551f), 0.0f));
    addPlank(addBody(w, b2_dynamicBody, b2Vec2(-23.7311f, 35.1551f), kHalfPi));
    addBox(addBody(w, b2_staticBody, b2Vec2(20.0f, 20.0f), -kHalfPi), 20.0f, 0.5f, 1.0f);

    // The tub: with its angle of almost pi the second fixture is its
    // bottom, the first and third its sides, and the sensor its water.
    b2Body* tub = addBody(w, b2_dynamicBody, b2Vec2(13.3202f, 2.82323f), kTubAngle);
    addPolygon(tub,
               {b2Vec2(5.458f, 1.93224f), b2Vec2(4.23159f, 1.03538f), b2Vec2(4.13672f, -1.97403f),
                b2Vec2(5.36677f, -2.02876f)},
               1.0f);
    addPolygon(tub,
               {b2Vec2(5.458f, 1.93224f), b2Vec2(-5.80396f, 2.05061f), b2Vec2(-4.51465f, 1.10577f),
                b2Vec2(4.23159f, 1.03538f)},
               1.0f);
    addPolygon(tub,
               {b2Vec2(-4.51465f, 1.10577f), b2Vec2(-5.80396f, 2.05061f), b2Vec2(-5.85461f, -1.81262f),
                b2Vec2(-4.60148f, -1.71227f)},
               1.0f);
    // Sensor fixtures count towards a body's mass as well, so the tub is heavier by its water.
    // Fixtures of one body never collide with each other, so the tub does not float in itself.
    addPolygon(tub,
               {b2Vec2(4.9193f, 1.53043f), b2Vec2(-5.1788f, 1.68321f), b2Vec2(-5.2252f, -1.38405f),
                b2Vec2(4.87289f, -1.53684f)},
               2.0f, true);

    addBox(addBody(w, b2_dynamicBody, b2Vec2(-5.40998f, 1.76303f), 0.0f), 1.0f, 1.0f, 2.0f);
    addPolygon(addBody(w, b2_dynamicBody, b2Vec2(-0.652721f, 2.40966f), kPi),
               {b2Vec2(0.979776f, -2.59595f), b2Vec2(0.979776f, 1.40405f), b2Vec2(-1.02022f, 1.40405f),
                b2Vec2(-1.02022f, -0.595955f)},
               1.0f);
    addPolygon(addBody(w, b2_dynamicBody, b2Vec2(-43.2295f, 13.3486f), kHullAngle),
               {b2Vec2(2.59592f, -1.31929f), b2Vec2(-2.77717f, 0.906323f), b2Vec2(-1.86194f, -0.476854f),
                b2Vec2(-1.46051f, -1.0f), b2Vec2(-0.937364f, -1.40144f), b2Vec2(-0.32814f, -1.65378f),
                b2Vec2(0.32563f, -1.73985f), b2Vec2(0.979404f, -1.65378f)},
               1.0f);
    addOctagon(addBody(w, b2_dynamicBody, b2Vec2(12.9211f, 9.4244f), 0.0f));
    // The left wall: turned by -pi/2, a local point (x, y) lands at (y, -x) from the body's
    // position, so the wall covers x from -55.35 to -54.35 and y from 0 to 40.
    addPolygon(addBody(w, b2_staticBody, b2Vec2(-20.0f, 20.0f), -kHalfPi),
               {b2Vec2(20.0f, -35.3506f), b2Vec2(20.0f, -34.3506f), b2Vec2(-20.0f, -34.3506f),
                b2Vec2(-20.0f, -35.3506f)},
               1.0f);

    // Three convex pieces meet along shared edges without overlapping; an area covered by two
    // pieces would be counted twice in the buoyancy.
    b2Body* threePart = addBody(w, b2_dynamicBody, b2Vec2(6.06944f, 3.90292f), kHalfPi);
    addPolygon(threePart,
               {b2Vec2(3.14659f, 0.541624f), b2Vec2(1.72224f, -0.402779f), b2Vec2(1.73772f, -1.53296f),
                b2Vec2(3.11562f, -1.53296f)},
               1.0f);
    addPolygon(threePart,
               {b2Vec2(3.14659f, 0.541624f), b2Vec2(-3.16748f, 0.597467f), b2Vec2(-1.16748f, -0.418261f),
                b2Vec2(1.72224f, -0.402779f)},
               1.0f);
    addPolygon(threePart,
               {b2Vec2(-1.16748f, -1.40253f), b2Vec2(-1.16748f, -0.418261f), b2Vec2(-3.16748f, 0.597467f),
                b2Vec2(-3.16748f, -1.40253f)},
               1.0f);

    addBox(addBody(w, b2_dynamicBody, b2Vec2(-7.7829f, 1.8259f), 0.0f), 1.0f, 1.0f, 1.5f);
    addFloorSlab(addBody(w, b2_staticBody, b2Vec2(0.0f, 40.0f), 0.0f));

    b2Body* twoPart = addBody(w, b2_dynamicBody, b2Vec2(0.85009f, 2.24049f), kPi);
    addPolygon(twoPart,
               {b2Vec2(-0.578793f, 1.40405f), b2Vec2(-1.02022f, 1.40405f), b2Vec2(-1.02022f, -0.595955f),
                b2Vec2(-0.578794f, -0.469757f)},
               1.0f);
    addPolygon(twoPart,
               {b2Vec2(1.55474f, -3.18946f), b2Vec2(1.55474f, -2.62832f), b2Vec2(-0.578794f, -0.469757f),
                b2Vec2(-1.02022f, -0.595955f)},
               1.0f);
}

kovrel_Buoyancy::~kovrel_Buoyancy() {
    m_fixturePairs.clear();
}

void kovrel_Buoyancy::BeginContact(b2Contact* contact) {
    beginFluidContact(m_fixturePairs, contact);
}

void kovrel_Buoyancy::EndContact(b2Contact* contact) {
    // Box2D also ends the touching contacts of a fixture that is destroyed, so the set does not
    // keep pointers to deleted fixtures.
    endFluidContact(m_fixturePairs, contact);
}

// The whole tub, from the pool on the far left to the hull on the right.
SceneView kovrel_Buoyancy::StartView() const {
    SceneView view;
    // Shows x from -56.5 to 21.5 and y from -1 to 41, a small margin around the walls, floor and
    // ceiling.
    view.center.Set(-17.5f, 20.0f);
    view.halfExtents.Set(39.0f, 21.0f);
    return view;
}

void kovrel_Buoyancy::Step(Settings* settings) {
    Test::Step(settings);
    // Added after the step, so they act in the next one; on paused frames
    // they pile up until then.
    applyFluidForces(m_fixturePairs, &m_draw);
}
