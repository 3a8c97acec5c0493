/*
 * Builds a boat, its mast, a pilot and a sea, then keeps the boat going over a sea of finite
 * width. The keys only set m_driveKeyDown; Step runs the world first, then applies thrust, sends
 * out a wake box, moves the view, wraps positions and adds the fluid forces, which act in the next
 * step. The constructor leaves m_boatBody null until the first fluid contact, and until then Step
 * does no driving. The wake boxes form a ring of bodies, made on demand and then reused.
 */
#include "scenes/kovrel_Buoyancy_boat.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "b2compat/B2Compat.h"

namespace {

// Thrust only while the stern's origin is below this height (the sea's
// surface is at y = 10).
const float kDriveDepth = 10.1f;
const b2Vec2 kThrust(400.0f, -25.0f);  // in the boat's frame
const float kWrapX = 450.0f;
// Three scenery periods, so the scenery line looks the same before and after the jump. A boat at
// 451 lands at -449, which leaves about 150 units to the nearer end of the sea, at 600 before and
// at -600 after.
const float kWrapDistance = 900.0f;
const float kSceneryPeriod = 300.0f;

b2Body* addBody(b2World* world, b2BodyType type, const b2Vec2& position) {
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    return world->CreateBody(&bd);
}

// The definition holds only a pointer to the shape, so the shape has to live until CreateFixture
// has cloned it. The category stays at Box2D's default, 0x0001, and the masks in this scene count
// on that.
b2FixtureDef fixtureDef(const b2Shape* shape, float density, uint16 maskBits) {
    b2FixtureDef fd;
    fd.shape = shape;
    fd.density = density;
    fd.friction = 0.2f;
    fd.filter.maskBits = maskBits;
    return fd;
}

b2Fixture* addPolygon(b2Body* body, std::initializer_list<b2Vec2> vertices, float density, uint16 maskBits) {
    const std::vector<b2Vec2> v(vertices);
    b2PolygonShape shape;
    shape.Set(v.data(), static_cast<int32>(v.size()));
    const b2FixtureDef fd = fixtureDef(&shape, density, maskBits);
    return body->CreateFixture(&fd);
}

b2Fixture* addCircle(b2Body* body, float radius, float density, uint16 maskBits) {
    b2CircleShape shape;
    shape.m_radius = radius;
    const b2FixtureDef fd = fixtureDef(&shape, density, maskBits);
    return body->CreateFixture(&fd);
}

void addSpring(b2World* world, b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB,
               float length, float frequencyHz, float dampingRatio) {
    b2DistanceJointDef jd;
    jd.bodyA = a;
    jd.bodyB = b;
    jd.localAnchorA = anchorA;
    jd.localAnchorB = anchorB;
    jd.collideConnected = false;
    // A frequency turns into a stiffness only through the masses of both bodies, so the fixtures
    // are attached before the springs are added.
    setDistanceJoint23(jd, length, frequencyHz, dampingRatio);
    world->CreateJoint(&jd);
}

void addHinge(b2World* world, b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB, float lower,
              float upper) {
    b2RevoluteJointDef jd;
    jd.bodyA = a;
    jd.bodyB = b;
    jd.localAnchorA = anchorA;
    jd.localAnchorB = anchorB;
    jd.referenceAngle = 0.0f;
    jd.enableLimit = true;
    jd.lowerAngle = lower;
    jd.upperAngle = upper;
    jd.enableMotor = false;
    jd.collideConnected = false;
    world->CreateJoint(&jd);
}

}  // namespace

float unitFromRand(int r) {
    // Keep the top 24 bits: exactly representable, so the largest rand()
    // gives 1 - 2^-24 instead of rounding up to 1.
    return static_cast<float>(r >> 7) * (1.0f / 16777216.0f);
}

float rnd_1() {
    return unitFromRand(std::rand());
}

kovrel_Buoyancy_boat::kovrel_Buoyancy_boat() {
    b2World* w = m_world;
    w->SetGravity(b2Vec2(0.0f, -10.0f));

    addBody(w, b2_staticBody, b2Vec2(1.45138f, 16.7282f));

    // The mast's segments and the boat's cabin and ballast collide with
    // nothing; only the hull, the seat and the pilot's head meet the sea.
    b2Body* mastTop = addBody(w, b2_dynamicBody, b2Vec2(-6.43084f, 15.6827f));
    addPolygon(mastTop,
               {b2Vec2(0.0176435f, -0.553133f), b2Vec2(0.0176435f, 0.553133f), b2Vec2(-0.0176439f, 0.553133f),
                b2Vec2(-0.0176439f, -0.553133f)},
               0.01f, 0x0000);
    b2Body* mastMiddle = addBody(w, b2_dynamicBody, b2Vec2(-6.43099f, 14.6476f));
    addPolygon(mastMiddle,
               {b2Vec2(0.031971f, -0.553133f), b2Vec2(0.031971f, 0.553134f), b2Vec2(-0.0319705f, 0.553134f),
                b2Vec2(-0.0319705f, -0.553133f)},
               0.01f, 0x0000);
    b2Body* mastBottom = addBody(w, b2_dynamicBody, b2Vec2(-6.43099f, 13.6946f));
    addPolygon(mastBottom,
               {b2Vec2(0.048039f, -0.491907f), b2Vec2(0.048039f, 0.491908f), b2Vec2(-0.0480385f, 0.491908f),
                b2Vec2(-0.0480385f, -0.491907f)},
               0.01f, 0x0000);

    addBody(w, b2_staticBody, b2Vec2(248.509f, 0.0f));

    b2Body* head = addBody(w, b2_dynamicBody, b2Vec2(-2.25044f, 14.04f));
    addCircle(head, 0.5f, 0.01f, 0xFFFF);

    b2Body* sea = addBody(w, b2_staticBody, b2Vec2(237.383f, 1.7508f));
    {
        const b2Vec2 v[4] = {b2Vec2(362.617f, -244.643f), b2Vec2(362.617f, 8.2492f),
                             b2Vec2(-837.383f, 8.2492f), b2Vec2(-837.383f, -244.643f)};
        b2PolygonShape shape;
        shape.Set(v, 4);
        b2FixtureDef fd = fixtureDef(&shape, 2.0f, 0xFFFF);
        fd.isSensor = true;
        // A category of its own lets the hull meet the sea and pass the wake boxes: 0xFFFE &
        // 0x0002 is not 0, while 0xFFFE & 0x0001 is.
        fd.filter.categoryBits = 0x0002;
        sea->CreateFixture(&fd);
    }

    b2Body* boat = addBody(w, b2_dynamicBody, b2Vec2(-7.38045f, 10.7985f));
    addPolygon(boat,
               {b2Vec2(1.01352f, 1.93457f), b2Vec2(1.01352f, 2.47079f), b2Vec2(0.88676f, 2.47079f),
                b2Vec2(0.88676f, 1.93457f)},
               0.01f, 0x0000);
    // The hull meets the sea but not the wake boxes (category 1).
    addPolygon(boat,
               {b2Vec2(15.2818f, 1.99133f), b2Vec2(0.110567f, 1.92627f), b2Vec2(-0.796392f, -0.0535702f),
                b2Vec2(5.31998f, -0.232133f), b2Vec2(11.7724f, 0.0213815f), b2Vec2(14.152f, 0.762375f)},
               0.85f, 0xFFFE);
    // The circle's centre is the body's origin, the point Step compares with kDriveDepth and
    // thrusts at. With an empty mask it makes no contacts, so it adds weight but gets no buoyancy.
    addCircle(boat, 0.231436f, 30.0f, 0x0000);  // ballast at the bottom of the stern
    addPolygon(boat,
               {b2Vec2(10.6093f, 1.96877f), b2Vec2(8.38057f, 3.36701f), b2Vec2(6.14383f, 3.36701f),
                b2Vec2(5.67069f, 1.951f)},
               0.01f, 0x0000);
    addPolygon(boat,
               {b2Vec2(5.42688f, 2.66734f), b2Vec2(4.77631f, 2.66734f), b2Vec2(4.6792f, 1.95255f),
                b2Vec2(5.34637f, 1.95255f)},
               0.01f, 0xFFFF);

    const float limit30 = 0.523599f;
    const float limit40 = 0.698132f;
    // Each mast segment turns on a hinge near its foot while a spring holds its centre from the
    // side, which brings it upright again. The anchors fit the starting positions, so the joints
    // start nearly at rest; moving one of these bodies means working out its anchors again.
    addSpring(w, boat, mastBottom, b2Vec2(-0.00829363f, 2.90297f), b2Vec2(0.0f, 0.0f), 0.960442f, 4.0f, 0.5f);
    addHinge(w, boat, mastBottom, b2Vec2(0.9498f, 2.4375f), b2Vec2(0.000341892f, -0.458617f), -limit30,
             limit30);
    addSpring(w, mastBottom, mastMiddle, b2Vec2(-0.955093f, 0.949374f), b2Vec2(0.0f, 0.0f), 0.953035f, 8.0f,
              0.5f);
    addSpring(w, mastMiddle, mastTop, b2Vec2(-0.949427f, 1.02944f), b2Vec2(0.0f, 0.0f), 0.950625f, 4.5f,
              0.5f);
    addHinge(w, mastMiddle, mastTop, b2Vec2(0.0000748634f, 0.517536f), b2Vec2(-0.0000753403f, -0.517535f),
             -limit40, limit40);
    addHinge(w, mastBottom, mastMiddle, b2Vec2(0.0f, 0.445905f), b2Vec2(0.0f, -0.507131f), -limit30, limit30);
    addSpring(w, boat, head, b2Vec2(5.12466f, 3.23741f), b2Vec2(-0.685638f, 0.00781631f), 0.680658f, 1.5f,
              0.5f);
    addHinge(w, boat, head, b2Vec2(5.09277f, 2.58471f), b2Vec2(-0.036438f, -0.656793f), -0.607138f,
             0.378351f);

    for (int i = 0; i < kSceneryPointCount; ++i) {
        // The x values run from 0 to 297 in steps of 3, one step short of kSceneryPeriod; Step
        // closes that gap.
        m_sceneryPoints[i] = b2Vec2(3.0f * static_cast<float>(i), 3.0f * rnd_1());
    }
    for (b2Body*& slot : m_wakeBodies) {
        slot = nullptr;
    }
    m_boatBody = nullptr;
    m_driveKeyDown = false;
    m_stepsSinceWake = 0;
    m_nextWake = 0;
}

kovrel_Buoyancy_boat::~kovrel_Buoyancy_boat() {
    m_fixturePairs.clear();
}

void kovrel_Buoyancy_boat::BeginContact(b2Contact* contact) {
    // The first dynamic body to touch a fluid is the boat (its hull reaches
    // the sea first) and stays the boat.
    FluidPair pair;
    if (fluidPairOf(contact, &pair)) {
        m_fixturePairs.insert(pair);
        if (m_boatBody == nullptr) {
            m_boatBody = pair.second->GetBody();
        }
    }
}

void kovrel_Buoyancy_boat::EndContact(b2Contact* contact) {
    endFluidContact(m_fixturePairs, contact);
}

void kovrel_Buoyancy_boat::Controls(SceneControls* ui) {
    HoldKeyButton(ui, "Drive", 'a');
}

void kovrel_Buoyancy_boat::Keyboard(unsigned char key) {
    if (key == 'a') {
        m_driveKeyDown = true;
    }
}

void kovrel_Buoyancy_boat::KeyboardUp(unsigned char key) {
    if (key == 'a') {
        m_driveKeyDown = false;
    }
}

void kovrel_Buoyancy_boat::Step(Settings* settings) {
    PrintLine("Press a to drive the boat");
    const bool stepped = FrameTimeStep(settings) > 0.0f;
    Test::Step(settings);

    if (m_boatBody) {
        const b2Vec2 p = m_boatBody->GetPosition();
        const b2Vec2 c = m_boatBody->GetWorldCenter();
        const b2Vec2 v = m_boatBody->GetLinearVelocity();
        const b2Rot& R = m_boatBody->GetTransform().q;

        if (m_driveKeyDown && p.y < kDriveDepth) {
            // The force turns with the boat. On a level boat it pushes right and slightly down at
            // the stern, behind and below the centre of mass, so it also lifts the bow.
            m_boatBody->ApplyForce(b2Mul(R, kThrust), p, true);
            // The count is raised again at the end of the frame that resets it. After the first
            // counted step, a box therefore leaves on each stepped frame of driving, and a slot
            // comes round again after 32 boxes.
            if (stepped && m_stepsSinceWake > 0) {
                const float r1 = rnd_1();
                b2Body*& wake = m_wakeBodies[m_nextWake];
                if (wake == nullptr) {
                    b2BodyDef bd;
                    bd.type = b2_dynamicBody;
                    wake = m_world->CreateBody(&bd);
                    b2PolygonShape box;
                    box.SetAsBox(0.25f, 0.25f);
                    // With an area of 0.25 a box weighs 4.375, and the sea lifts it with up to
                    // 0.25 * 2 * 10 = 5, so it rises to the surface.
                    wake->CreateFixture(&box, 1.75f);
                }
                const float r2 = rnd_1();
                wake->SetTransform(p, r2);
                // Backward and down in the boat's frame: r1 = 0.5 gives (-50, -40). The velocity
                // is never zero, so it also wakes a reused box that has fallen asleep, which
                // SetTransform does not do.
                wake->SetLinearVelocity(b2Mul(R, b2Vec2(-50.0f, -20.0f - 40.0f * r1)));
                m_stepsSinceWake = 0;
                m_nextWake = (m_nextWake + 1) % kWakeCount;
            }
        }
        if (stepped) {
            ++m_stepsSinceWake;
        }

        // Moves the view a tenth of the way towards a point a quarter second ahead of the boat's
        // centre of mass: at speed 20 it aims 5 units in front.
        settings->viewCenter = 0.1f * (c + 0.25f * v) + 0.9f * settings->viewCenter;

        if (p.x > kWrapX) {
            const b2Vec2 shift(-kWrapDistance, 0.0f);
            // Everything dynamic moves by the same amount, since moving the boat alone would tear
            // at its joints to the mast and the pilot. Velocities stay as they are, and shifting
            // the view equally hides the jump.
            for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
                if (b->GetType() == b2_dynamicBody) {
                    b->SetTransform(b->GetPosition() + shift, b->GetAngle());
                }
            }
            settings->viewCenter.x -= kWrapDistance;
        }
    }

    // Comes after the jump, so the overlaps are computed from the final positions.
    applyFluidForces(m_fixturePairs, nullptr);

    // The scenery line, four periods side by side over the sea's width.
    const b2Color color(0.5f, 0.9f, 0.5f);
    const float offsets[4] = {-2.0f * kSceneryPeriod, -kSceneryPeriod, 0.0f, kSceneryPeriod};
    for (float offset : offsets) {
        const b2Vec2 shift(offset, 0.0f);
        for (int i = 0; i + 1 < kSceneryPointCount; ++i) {
            m_draw.DrawSegment(m_sceneryPoints[i] + shift, m_sceneryPoints[i + 1] + shift, color);
        }
        // The period's last segment runs from x = 297 to x = 300 and ends at the height of point
        // 0, where the next period begins.
        const b2Vec2 wrapEnd(m_sceneryPoints[0].x + kSceneryPeriod, m_sceneryPoints[0].y);
        m_draw.DrawSegment(m_sceneryPoints[kSceneryPointCount - 1] + shift, wrapEnd + shift, color);
    }
}

bool kovrel_Buoyancy_boat::MayDelete(const b2Body* body, std::string* why) const {
    // Step uses this pointer on every frame and nothing assigns it again once it is set, so the
    // body has to stay as long as the scene runs.
    if (body == m_boatBody) {
        *why = "it is the boat the scene drives";
        return false;
    }
    return Test::MayDelete(body, why);
}

// A deleted wake box leaves its slot, which the next wake fills anew.
void kovrel_Buoyancy_boat::LetGo(b2Body* body) {
    for (b2Body*& wake : m_wakeBodies) {
        if (wake == body) {
            wake = nullptr;
        }
    }
    Test::LetGo(body);
}
