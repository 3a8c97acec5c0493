/*
 * Builds a room of stacked, loose and hanging bodies and sets off blasts at a small circle. The
 * keys and controls change the options; Blast picks its method from them, and Step draws the
 * matching picture after the world has moved. The proximity and ray methods push at once through
 * applyBlastImpulse, while the particle method creates bodies that push by colliding in later
 * steps. The particles, their slots in m_particles and the trail snapshots belong together, so
 * ClearParticles resets them all before a new ring is made.
 */
#include "scenes/kovrel_Explosions.h"

#include <cmath>
#include <initializer_list>

#include "b2compat/B2Compat.h"

namespace {

const float kDegreesToRadians = 0.0174532924f;
// The inverse square grows without bound near the centre. The cap takes over below sqrt(power /
// 500): for a proximity push, whose power is 50, that is about 0.32 units.
const float kMaxBlastImpulse = 500.0f;

// A box given by its x and y ranges, corners in the order the hull keeps:
// lower right first, counter-clockwise.
b2PolygonShape rangeBox(float x0, float x1, float y0, float y1) {
    const b2Vec2 v[4] = {b2Vec2(x1, y0), b2Vec2(x1, y1), b2Vec2(x0, y1), b2Vec2(x0, y0)};
    b2PolygonShape shape;
    shape.Set(v, 4);
    return shape;
}

b2PolygonShape centredBox(float a, float b) {
    return rangeBox(-a, a, -b, b);
}

b2PolygonShape polygon(std::initializer_list<b2Vec2> points) {
    const std::vector<b2Vec2> v(points);
    b2PolygonShape shape;
    shape.Set(v.data(), static_cast<int32>(v.size()));
    return shape;
}

struct BodySpec {
    b2Vec2 position;
    float angle;
    // Borrowed: CreateFixture clones the shape, so the pointer has to hold only until makeBody
    // returns.
    const b2Shape* shape;
    float density;
    float damping;  // linear and angular
};

b2Body* makeBody(b2World* world, const BodySpec& spec) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = spec.position;
    bd.angle = spec.angle;
    bd.linearDamping = spec.damping;
    bd.angularDamping = spec.damping;
    b2Body* body = world->CreateBody(&bd);
    b2FixtureDef fd;
    fd.shape = spec.shape;
    fd.density = spec.density;
    fd.friction = 0.2f;
    fd.restitution = 0.0f;
    body->CreateFixture(&fd);
    return body;
}

void linkJoint(b2World* world, b2Body* a, b2Body* b) {
    b2RevoluteJointDef jd;
    jd.bodyA = a;
    jd.bodyB = b;
    // `a` is the upper link, held at its lower end, and `b` hangs from it by its upper end. For
    // bodies 3 and 2, 16.4799 - 0.53113 and 15.4175 + 0.531231 both give about 15.9487, so the
    // joint starts closed.
    jd.localAnchorA.Set(0.000213623f, -0.53113f);
    jd.localAnchorB.Set(0.000213623f, 0.531231f);
    jd.referenceAngle = 0.0f;
    jd.collideConnected = false;
    world->CreateJoint(&jd);
}

void rigidJoint(b2World* world, b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB,
                float length) {
    b2DistanceJointDef jd;
    jd.bodyA = a;
    jd.bodyB = b;
    // Each anchor is in its own body's frame. The length is handed in by the caller, not measured
    // from the starting poses.
    jd.localAnchorA = anchorA;
    jd.localAnchorB = anchorB;
    jd.collideConnected = false;
    setDistanceJoint23(jd, length, 0.0f, 0.0f);
    world->CreateJoint(&jd);
}

ExplosionType nextExplosionType(ExplosionType type) {
    switch (type) {
        case ExplosionType::Proximity:
            return ExplosionType::Raycast;
        case ExplosionType::Raycast:
            return ExplosionType::Particle;
        case ExplosionType::Particle:
            break;
    }
    return ExplosionType::Proximity;
}

b2Vec2 circlePoint(const b2Vec2& c, float r, int j) {
    // 0.03125 is 1/32, so the points close a circle after 32 steps: j = 8 gives 90 degrees, the
    // point to the right of the centre.
    const float phi = static_cast<float>(j) * 0.03125f * 360.0f * kDegreesToRadians;
    return c + r * b2Vec2(sinf(phi), cosf(phi));
}

}  // namespace

bool MyQueryCallback::ReportFixture(b2Fixture* fixture) {
    // A body with several fixtures would be pushed once for each of them; the dynamic bodies built
    // by this scene have one each. Returning true keeps the query going.
    foundBodies.push_back(fixture->GetBody());
    return true;
}

float RayCastClosestCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                            float fraction) {
    B2_NOT_USED(normal);
    m_body = fixture->GetBody();
    m_point = point;
    // Box2D reports fixtures in no set order. Returning the fraction cuts the ray off at this hit,
    // so a later report can only be nearer and the last one stored is the closest. If nothing is
    // hit, m_body stays null.
    return fraction;
}

void applyBlastImpulse(b2Body* body, const b2Vec2& blastCenter, const b2Vec2& applyPoint, float blastPower) {
    b2Vec2 d = applyPoint - blastCenter;
    const float distance = d.Length();
    if (distance < b2_epsilon || distance == 0.0f) {
        return;
    }
    const b2Vec2 direction = (1.0f / distance) * d;
    const float magnitude = b2Min(blastPower / (distance * distance), kMaxBlastImpulse);
    body->ApplyLinearImpulse(magnitude * direction, applyPoint, true);
}

b2Vec2 blastRayDirection(int i, int n) {
    // The casts come before the division because 8 / 32 in integers is 0; as floats it is a
    // quarter turn, which gives the direction (1, 0).
    const float angle = (static_cast<float>(i) / static_cast<float>(n)) * 360.0f * kDegreesToRadians;
    return b2Vec2(sinf(angle), cosf(angle));
}

const char* explosionTypeName(ExplosionType type) {
    switch (type) {
        case ExplosionType::Proximity:
            return "proximity";
        case ExplosionType::Raycast:
            return "raycast";
        case ExplosionType::Particle:
            break;
    }
    return "particle";
}

kovrel_Explosions::kovrel_Explosions() {
    m_world->SetGravity(b2Vec2(0.0f, -10.0f));

    const b2PolygonShape standingBox = centredBox(0.25f, 0.5f);
    const b2PolygonShape link = rangeBox(-0.249786f, 0.250214f, -0.530466f, 0.530567f);
    const b2PolygonShape shortPlank = rangeBox(-0.249786f, 0.250214f, -2.12186f, 2.12227f);
    const b2PolygonShape longPlank = rangeBox(-0.249786f, 0.250214f, -8.161f, 8.16259f);
    const b2PolygonShape bar = centredBox(0.2f, 0.05f);
    const b2PolygonShape crossbar = centredBox(0.3f, 0.05f);
    b2CircleShape ball;
    ball.m_radius = 0.741651f;

    // Minus 90 degrees stands a bar upright with its local -x end on top, which is why barTop
    // below has a negative x.
    const float down = -1.5708f;
    // The joints below pick bodies by their index here, so a row may not be moved or inserted
    // without renumbering them. Rows 2 to 5 are the chain from the bottom up, 6 and 7 the planks,
    // 9 to 12 and 13 to 16 the two pendants, each with its crossbar last.
    const BodySpec specs[33] = {
        {b2Vec2(20.3491f, 2.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(20.3491f, 1.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(12.0f, 15.4175f), 0.0f, &link, 1.0f, 0.0f},
        {b2Vec2(12.0f, 16.4799f), 0.0f, &link, 1.0f, 0.0f},
        {b2Vec2(12.0f, 17.5422f), 0.0f, &link, 1.0f, 0.0f},
        {b2Vec2(12.0f, 18.6046f), 0.0f, &link, 1.0f, 0.0f},
        {b2Vec2(7.5f, 17.0129f), 0.0f, &shortPlank, 1.0f, 0.0f},
        {b2Vec2(-7.5f, 10.9726f), 0.0f, &longPlank, 1.0f, 0.0f},
        {b2Vec2(-4.40881f, 1.25411f), 0.0f, &ball, 1.0f, 0.0f},
        {b2Vec2(2.10514f, -1.23863f), down, &bar, 5.0f, 0.25f},
        {b2Vec2(2.60514f, -1.23863f), down, &bar, 5.0f, 0.25f},
        {b2Vec2(2.35514f, -1.23863f), down, &bar, 5.0f, 0.25f},
        {b2Vec2(2.35514f, -0.840557f), 0.0f, &crossbar, 5.0f, 0.25f},
        {b2Vec2(5.09006f, 7.27693f), down, &bar, 5.0f, 0.25f},
        {b2Vec2(4.84006f, 7.27693f), down, &bar, 5.0f, 0.25f},
        {b2Vec2(4.59006f, 7.27693f), down, &bar, 5.0f, 0.25f},
        {b2Vec2(4.84006f, 7.675f), 0.0f, &crossbar, 5.0f, 0.25f},
        {b2Vec2(7.5f, 3.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(7.5f, 2.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(7.5f, 4.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(7.5f, 1.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(3.25f, 10.6599f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(3.25f, 11.6599f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(3.25f, 9.65987f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(3.25f, 8.65987f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(2.5f, 2.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(2.5f, 4.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(2.5f, 3.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(2.5f, 1.02277f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(-4.0f, 6.65987f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(-4.0f, 8.65987f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(-4.0f, 7.65987f), 0.0f, &standingBox, 1.0f, 0.0f},
        {b2Vec2(-4.0f, 5.65987f), 0.0f, &standingBox, 1.0f, 0.0f},
    };
    b2Body* bodies[35];
    for (int i = 0; i < 33; ++i) {
        bodies[i] = makeBody(m_world, specs[i]);
    }

    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(0.0f, 20.0f);
        bodies[33] = m_world->CreateBody(&bd);
        b2CircleShape circle;
        circle.m_radius = 0.25f;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.density = 1.0f;
        fd.friction = 0.5f;
        fd.restitution = 0.25f;
        // Fixtures that share a negative group never collide. The particles use -1 as well, so
        // they can start inside this circle and fly out through it and through each other.
        fd.filter.groupIndex = -1;
        bodies[33]->CreateFixture(&fd);
    }

    {
        b2BodyDef bd;
        // The default definition gives a static body at the origin, unturned, so the parts and the
        // joint anchors on it read as world coordinates.
        b2Body* ground = m_world->CreateBody(&bd);
        bodies[34] = ground;
        const b2PolygonShape parts[13] = {
            rangeBox(-29.8506f, 30.0f, 59.5f, 60.5f),
            rangeBox(-30.4253f, -29.4253f, 0.0746918f, 59.9253f),
            rangeBox(29.5747f, 30.5747f, 0.07469f, 59.9253f),
            rangeBox(1.5f, 5.0f, 7.85f, 8.15f),
            polygon({b2Vec2(1.40327f, 9.30149f), b2Vec2(1.32827f, 9.3765f), b2Vec2(0.328195f, 8.37643f),
                     b2Vec2(0.4032f, 8.30142f)}),
            polygon({b2Vec2(-1.64971f, 0.5f), b2Vec2(-29.8506f, 0.5f), b2Vec2(-2.0f, -0.0243338f)}),
            polygon({b2Vec2(-1.96604f, -0.984483f), b2Vec2(-2.0f, -0.0243338f), b2Vec2(-29.8506f, 0.5f)}),
            polygon({b2Vec2(-1.4381f, -1.61871f), b2Vec2(-1.96604f, -0.984483f), b2Vec2(-29.8506f, 0.5f),
                     b2Vec2(-29.8506f, -6.5f)}),
            polygon({b2Vec2(30.0f, -6.5f), b2Vec2(1.00255f, -1.78341f), b2Vec2(-1.4381f, -1.61871f),
                     b2Vec2(-29.8506f, -6.5f)}),
            polygon({b2Vec2(30.0f, -6.5f), b2Vec2(3.21223f, -1.78341f), b2Vec2(1.00255f, -1.78341f)}),
            polygon({b2Vec2(30.0f, -6.5f), b2Vec2(30.0f, 0.5f), b2Vec2(3.21223f, -0.569488f),
                     b2Vec2(3.21223f, -1.78341f)}),
            polygon({b2Vec2(30.0f, 0.5f), b2Vec2(-0.100616f, 0.5f), b2Vec2(-0.376221f, -0.0347441f),
                     b2Vec2(-0.260535f, -0.569488f), b2Vec2(3.21223f, -0.569488f)}),
            rangeBox(-6.0f, -2.0f, 4.85f, 5.15f),
        };
        for (const b2PolygonShape& part : parts) {
            b2FixtureDef fd;
            fd.shape = &part;
            fd.density = 1.0f;
            fd.friction = 0.2f;
            fd.restitution = 0.0f;
            ground->CreateFixture(&fd);
        }
    }

    b2Body* const ground = bodies[34];
    const b2Vec2 barTop(-0.199667f, 0.0f);
    const float barLength = 0.198415f;
    const float hangerLength = 0.324871f;
    linkJoint(m_world, bodies[3], bodies[2]);
    linkJoint(m_world, bodies[4], bodies[3]);
    rigidJoint(m_world, bodies[5], ground, b2Vec2(0.0f, 0.515063f), b2Vec2(12.0f, 19.6841f), 0.566241f);
    rigidJoint(m_world, bodies[6], ground, b2Vec2(0.0f, 2.06025f), b2Vec2(7.5f, 19.6841f), 0.610046f);
    linkJoint(m_world, bodies[5], bodies[4]);
    rigidJoint(m_world, bodies[7], ground, b2Vec2(0.0f, 7.92406f), b2Vec2(-7.5f, 19.6841f), 0.794004f);
    rigidJoint(m_world, ground, bodies[12], b2Vec2(2.3558f, -0.518659f), b2Vec2(0.0f, 0.0f), hangerLength);
    // The crossbar hangs from the ground and three bars hang from the crossbar. The top of bar 11
    // starts at -1.23863 + 0.199667 = -1.03896, which is 0.1984 below the crossbar's centre and so
    // matches barLength.
    rigidJoint(m_world, bodies[11], bodies[12], barTop, b2Vec2(0.000005f, 0.0f), barLength);
    rigidJoint(m_world, bodies[10], bodies[12], barTop, b2Vec2(0.250005f, 0.0f), barLength);
    rigidJoint(m_world, bodies[9], bodies[12], barTop, b2Vec2(-0.249995f, 0.0f), barLength);
    rigidJoint(m_world, bodies[13], bodies[16], barTop, b2Vec2(0.250005f, 0.0f), barLength);
    rigidJoint(m_world, bodies[14], bodies[16], barTop, b2Vec2(0.000005f, 0.0f), barLength);
    rigidJoint(m_world, bodies[15], bodies[16], barTop, b2Vec2(-0.249995f, 0.0f), barLength);
    rigidJoint(m_world, ground, bodies[16], b2Vec2(4.84006f, 8.0f), b2Vec2(0.0f, 0.0f), hangerLength);

    // The newest small circle in the world is the centre; the body list runs
    // newest first.
    m_centerBody = nullptr;
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        const b2Fixture* f = b->GetFixtureList();
        // The limit of 0.3 tells the centre, radius 0.25, from the ball, radius 0.74. The ground
        // is newer than the centre but its fixtures are polygons, so it is passed over. A body
        // without fixtures has a null list, hence the first test.
        if (f && f->GetShape()->GetType() == b2Shape::e_circle && f->GetShape()->m_radius < 0.3f) {
            m_centerBody = b;
            break;
        }
    }

    // ClearParticles destroys whatever a non-null slot points to, so the slots must be null before
    // the first blast.
    for (b2Body*& particle : m_particles) {
        particle = nullptr;
    }
    m_blastRadius = 10.0f;
    m_blastPower = 1000.0f;
    m_pausePending = false;

    m_draw.SetPointSmoothing(true);
}

kovrel_Explosions::~kovrel_Explosions() {
    m_trailSnapshots.clear();
}

void kovrel_Explosions::Controls(SceneControls* ui) {
    KeyButton(ui, "Blast", 'b');
    KeyButton(ui, "Next method", 'a');
    // The slider works on a copy, so a new value reaches the options through setNumRays and its
    // limits.
    int rays = m_options.numRays;
    if (ui->Slider(particleMethod() ? "Particles" : "Rays", "w/s", &rays, kMinBlastRays, kMaxBlastRays)) {
        setNumRays(rays);
    }
    if (ui->CheckBox("Pause after blast", "q", m_options.pauseAfterBlast)) {
        Keyboard('q');
    }
}

void kovrel_Explosions::Keyboard(unsigned char key) {
    switch (key) {
        case 'a':
            m_options.explosionType = nextExplosionType(m_options.explosionType);
            break;
        case 'b':
            Blast();
            // Keyboard has no Settings to pause with, so the request waits for the next Step.
            // Blasting with the option off also cancels a request still waiting.
            m_pausePending = m_options.pauseAfterBlast;
            break;
        case 'q':
            m_options.pauseAfterBlast = !m_options.pauseAfterBlast;
            break;
        case 's':
            setNumRays(m_options.numRays - 1);
            break;
        case 'w':
            setNumRays(m_options.numRays + 1);
            break;
        default:
            break;
    }
}

void kovrel_Explosions::TakeOptions(const std::any& options) {
    // The pointer form of any_cast gives null for an empty value or another type, and the present
    // options then stay as they are.
    if (const Options* kept = std::any_cast<Options>(&options)) {
        m_options = *kept;
        setNumRays(kept->numRays);
    }
}

void kovrel_Explosions::setNumRays(int n) {
    // Other code leans on these limits: m_particles has kMaxBlastRays slots and is indexed up to
    // this count, and the count is a divisor, so it must not reach zero. Pressing s at 8 asks for
    // 7 and stays at 8.
    m_options.numRays = b2Clamp(n, kMinBlastRays, kMaxBlastRays);
}

void kovrel_Explosions::Blast() {
    switch (m_options.explosionType) {
        case ExplosionType::Proximity:
            ProximityBlast();
            break;
        case ExplosionType::Raycast:
            RaycastBlast();
            break;
        case ExplosionType::Particle:
            ParticleBlast();
            break;
    }
}

void kovrel_Explosions::QueryBlastBox(MyQueryCallback* query) {
    // Callers must have checked m_centerBody for null. The box is a square whose corners lie about
    // 14.1 from the centre at radius 10, so callers also test the distance themselves.
    const b2Vec2 c = m_centerBody->GetPosition();
    const b2Vec2 extent(m_blastRadius, m_blastRadius);
    b2AABB box;
    box.lowerBound = c - extent;
    box.upperBound = c + extent;
    m_world->QueryAABB(query, box);
}

void kovrel_Explosions::ProximityBlast() {
    if (!m_centerBody) {
        return;
    }
    const b2Vec2 c = m_centerBody->GetPosition();
    const float r = m_blastRadius;
    MyQueryCallback query;
    QueryBlastBox(&query);

    for (b2Body* body : query.foundBodies) {
        const b2Vec2 centre = body->GetWorldCenter();
        // The distance runs to the body's centre of mass, so a body that reaches into the circle
        // with its edge alone is not pushed.
        if (b2Distance(c, centre) >= r || body == m_centerBody || body->GetType() != b2_dynamicBody) {
            continue;
        }
        // The power here is 1000 * 0.05 = 50, so a body 5 units away gets an impulse of 2. Pushing
        // at the centre of mass adds no spin.
        applyBlastImpulse(body, c, centre, m_blastPower * 0.05f);
    }
}

void kovrel_Explosions::RaycastBlast() {
    if (!m_centerBody) {
        return;
    }
    const b2Vec2 c = m_centerBody->GetPosition();
    const int n = m_options.numRays;
    for (int i = 0; i < n; ++i) {
        const b2Vec2 end = c + m_blastRadius * blastRayDirection(i, n);
        RayCastClosestCallback ray;
        m_world->RayCast(&ray, c, end);
        // The nearest hit uses up the ray even when it is static, so walls and platforms shield
        // what stands behind them.
        if (ray.m_body && ray.m_body != m_centerBody && ray.m_body->GetType() == b2_dynamicBody) {
            // The power is shared among the rays, 31.25 each for 32, so more rays refine the blast
            // without raising its total power. A near or wide body catches more rays, and a push
            // off its centre of mass spins it.
            applyBlastImpulse(ray.m_body, c, ray.m_point, m_blastPower / static_cast<float>(n));
        }
    }
}

void kovrel_Explosions::ClearParticles() {
    for (b2Body*& particle : m_particles) {
        if (particle) {
            m_world->DestroyBody(particle);
            particle = nullptr;
        }
    }
    // Snapshots are indexed by slot. Kept ones would join the old particles' paths to the new
    // particles in the same slots.
    m_trailSnapshots.clear();
}

void kovrel_Explosions::ParticleBlast() {
    // All slots are emptied, not just the first n, so that a smaller ring leaves no particles from
    // a larger one.
    ClearParticles();
    if (!m_centerBody) {
        return;
    }
    const b2Vec2 c = m_centerBody->GetPosition();
    const int n = m_options.numRays;

    b2CircleShape circle;
    circle.m_radius = 0.05f;
    b2FixtureDef fd;
    fd.shape = &circle;
    // Dividing by n keeps the ring's total mass the same, about 0.47 for any count: a particle's
    // area is about 0.00785, and 60 times that is 0.47.
    fd.density = 60.0f / static_cast<float>(n);
    fd.friction = 0.0f;
    fd.restitution = 0.99f;
    fd.filter.groupIndex = -1;

    for (int i = 0; i < n; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position = c;
        bd.fixedRotation = true;
        // The starting speed is 0.125 * 1000 = 125. At 60 steps a second that is well over one
        // unit a step, many times the particle's width of 0.1. The bullet flag makes Box2D sweep
        // it against dynamic bodies too, so it does not jump over them.
        bd.bullet = true;
        // With this damping and no gravity, an unhindered particle flies straight and comes to
        // rest after about 125 / 10 = 12.5 units, a little beyond the blast radius.
        bd.linearDamping = 10.0f;
        bd.gravityScale = 0.0f;
        bd.linearVelocity = (0.125f * m_blastPower) * blastRayDirection(i, n);
        m_particles[i] = m_world->CreateBody(&bd);
        m_particles[i]->CreateFixture(&fd);
    }
}

void kovrel_Explosions::RecordTrailSnapshot() {
    // An empty slot is stored as the origin, which is never drawn: DrawParticleTrails skips empty
    // slots, and slots are filled only after ClearParticles has dropped the older snapshots.
    std::unique_ptr<TrailSnapshot> snapshot(new TrailSnapshot);
    for (int k = 0; k < kMaxBlastRays; ++k) {
        (*snapshot)[k] = m_particles[k] ? m_particles[k]->GetPosition() : b2Vec2(0.0f, 0.0f);
    }
    m_trailSnapshots.push_back(std::move(snapshot));
}

void kovrel_Explosions::Step(Settings* settings) {
    PrintLine("Press a to change explosion type (current type: %s)",
              explosionTypeName(m_options.explosionType));
    PrintLine("Press b to go bang");
    PrintLine("Press s/w to change the number of %s (current number: %d)",
              particleMethod() ? "particles" : "rays", m_options.numRays);
    PrintLine("Press q to toggle pausing after blast (currently: %s)",
              m_options.pauseAfterBlast ? "true" : "false");

    // This must come before `running` is worked out. With the pause already set, a paused blast
    // records nothing by itself, and its trail grows by single steps alone.
    if (m_pausePending) {
        settings->pause = 1;
        m_pausePending = false;
    }

    // A single step is only taken while paused; a request left over from
    // an unpaused frame would otherwise record on every frame.
    const int held = static_cast<int>(m_trailSnapshots.size());
    // Recording starts as soon as the particle method is chosen, even with no particles yet.
    // ParticleBlast clears those snapshots, so a new ring gets its full 20.
    const bool running = particleMethod() && held < kRunningTrailSnapshots && settings->pause == 0;
    const bool singleStep = settings->singleStep != 0 && settings->pause != 0;
    if ((running || singleStep) && held < kMaxTrailSnapshots) {
        RecordTrailSnapshot();
    }

    // The snapshot above holds the positions before this step, and the drawing below uses those
    // after it. The trail's last segment bridges the two.
    Test::Step(settings);

    switch (m_options.explosionType) {
        case ExplosionType::Proximity:
            DrawProximity();
            break;
        case ExplosionType::Raycast:
            DrawRaycast();
            break;
        case ExplosionType::Particle:
            DrawParticleTrails();
            break;
    }
}

void kovrel_Explosions::DrawProximity() {
    if (!m_centerBody) {
        return;
    }
    const b2Vec2 c = m_centerBody->GetPosition();
    const float r = m_blastRadius;
    MyQueryCallback query;
    QueryBlastBox(&query);

    const b2Color inside(1.0f, 1.0f, 0.0f, 0.5f);
    for (b2Body* body : query.foundBodies) {
        if (body == m_centerBody || body->GetType() != b2_dynamicBody) {
            continue;
        }
        const b2Vec2 centre = body->GetWorldCenter();
        if (b2Distance(c, centre) > r) {
            continue;
        }
        // The query is repeated on every call because the bodies and the centre move; the lines
        // show what a blast would reach now.
        m_draw.DrawSegment(c, centre, inside);
        m_draw.DrawPoint(centre, 8.0f, inside);
    }

    b2Vec2 loop[32];
    for (int j = 0; j < 32; ++j) {
        loop[j] = circlePoint(c, r, j);
    }
    m_draw.DrawPolygon(loop, 32, b2Color(0.5f, 0.5f, 0.5f, 0.5f));
}

void kovrel_Explosions::DrawRaycast() {
    if (!m_centerBody) {
        return;
    }
    const b2Vec2 c = m_centerBody->GetPosition();
    const int n = m_options.numRays;
    const b2Color ray(0.5f, 0.5f, 0.5f, 0.5f);
    const b2Color hit(1.0f, 1.0f, 0.0f, 0.5f);
    for (int i = 0; i < n; ++i) {
        const b2Vec2 end = c + m_blastRadius * blastRayDirection(i, n);
        m_draw.DrawSegment(end, c, ray);
        RayCastClosestCallback cast;
        m_world->RayCast(&cast, c, end);
        // Any hit is marked, static bodies included, though RaycastBlast pushes dynamic ones
        // alone. The yellow part is drawn over the grey ray.
        if (cast.m_body) {
            m_draw.SetLineWidth(2.0f);
            m_draw.DrawSegment(c, cast.m_point, hit);
            m_draw.SetLineWidth(1.0f);
            m_draw.DrawPoint(cast.m_point, 8.0f, hit);
        }
    }
}

void kovrel_Explosions::DrawParticleTrails() {
    if (m_trailSnapshots.empty()) {
        return;
    }
    const int n = static_cast<int>(m_trailSnapshots.size());
    const float count = static_cast<float>(n);
    // Each trail fades in from transparent at its oldest point to opaque at
    // the particle.
    for (int k = 0; k < kMaxBlastRays; ++k) {
        if (!m_particles[k]) {
            continue;
        }
        // With four snapshots the segments run from alpha 0 to 0.25, 0.25 to 0.5 and 0.5 to 0.75,
        // and the last one below goes from 0.75 to 1. With a single snapshot the loop does not run
        // and the last segment fades from 0 to 1.
        for (int i = 1; i < n; ++i) {
            m_draw.DrawSegment((*m_trailSnapshots[i - 1])[k], b2Color(1.0f, 1.0f, 0.0f, (i - 1) / count),
                               (*m_trailSnapshots[i])[k], b2Color(1.0f, 1.0f, 0.0f, i / count));
        }
        m_draw.DrawSegment((*m_trailSnapshots[n - 1])[k], b2Color(1.0f, 1.0f, 0.0f, (count - 1.0f) / count),
                           m_particles[k]->GetPosition(), b2Color(1.0f, 1.0f, 0.0f, 1.0f));
    }
}

bool kovrel_Explosions::MayDelete(const b2Body* body, std::string* why) const {
    // LetGo clears particle slots but not m_centerBody, so a deleted centre would leave that
    // pointer dangling.
    if (body == m_centerBody) {
        *why = "the blasts go off at it";
        return false;
    }
    return Test::MayDelete(body, why);
}

// A deleted particle leaves its slot; the trails skip an empty one.
void kovrel_Explosions::LetGo(b2Body* body) {
    // A slot that kept the pointer would make ClearParticles destroy the same body a second time.
    for (b2Body*& particle : m_particles) {
        if (particle == body) {
            particle = nullptr;
        }
    }
    Test::LetGo(body);
}
