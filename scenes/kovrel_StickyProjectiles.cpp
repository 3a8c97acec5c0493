/*
 * Fires arrows from a launcher wheel and makes fast enough hits permanent. PreSolve runs inside
 * the world step, where Box2D allows no change to bodies or joints, so it only records hits;
 * handleSticks turns the records into weld joints or target fixtures once the step is over. A
 * target carries its hardness as a user pointer to a float on its fixture, and a fixture without
 * one is never a target. One unfired arrow is carried along by the launcher until it is fired and
 * replaced. Before the step, fired arrows get a drag force at the tail that turns them into their
 * flight.
 */
#include "scenes/kovrel_StickyProjectiles.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "b2compat/B2Compat.h"
#include "scenes/LauncherWheel.h"
#include "scenes/BoxRoom.h"

// The outline is convex and 2 units long, with its sides 0.1 above and below the body origin, so
// 0.2 apart. DrawSolidPolygon knows an arrow by that width, so a wider arrow must stay under its
// limit of 0.25 or it is drawn as a plain polygon.
const b2Vec2 kovrel_StickyProjectiles::kArrowVertices[4] = {b2Vec2(-1.4f, 0.0f), b2Vec2(0.0f, -0.1f),
                                                            b2Vec2(0.6f, 0.0f), b2Vec2(0.0f, 0.1f)};
const b2Vec2 kovrel_StickyProjectiles::kArrowTip(0.6f, 0.0f);
const b2Vec2 kovrel_StickyProjectiles::kArrowTail(-1.4f, 0.0f);

namespace {

// The line picture of an arrow, in the arrow's own coordinates.
struct PictureLine {
    b2Vec2 from, to;
};
const PictureLine kHeadLines[] = {
    {b2Vec2(0.6f, 0.0f), b2Vec2(0.2f, 0.075f)},
    {b2Vec2(0.6f, 0.0f), b2Vec2(0.2f, -0.075f)},
    {b2Vec2(0.2f, 0.075f), b2Vec2(0.2f, -0.075f)},
};
const PictureLine kWhiteFeathers[] = {
    {b2Vec2(-1.4f, 0.0f), b2Vec2(-1.5f, 0.1f)}, {b2Vec2(-1.4f, 0.0f), b2Vec2(-1.5f, -0.1f)},
    {b2Vec2(-1.3f, 0.0f), b2Vec2(-1.4f, 0.1f)}, {b2Vec2(-1.3f, 0.0f), b2Vec2(-1.4f, -0.1f)},
    {b2Vec2(-1.2f, 0.0f), b2Vec2(-1.3f, 0.1f)}, {b2Vec2(-1.2f, 0.0f), b2Vec2(-1.3f, -0.1f)},
};
const PictureLine kRedFeathers[] = {
    {b2Vec2(-1.35f, 0.0f), b2Vec2(-1.45f, 0.1f)}, {b2Vec2(-1.35f, 0.0f), b2Vec2(-1.45f, -0.1f)},
    {b2Vec2(-1.25f, 0.0f), b2Vec2(-1.35f, 0.1f)}, {b2Vec2(-1.25f, 0.0f), b2Vec2(-1.35f, -0.1f)},
    {b2Vec2(-1.15f, 0.0f), b2Vec2(-1.25f, 0.1f)}, {b2Vec2(-1.15f, 0.0f), b2Vec2(-1.25f, -0.1f)},
};

}  // namespace

// ---- drawing ----------------------------------------------------------------

void StickyProjectilesDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount,
                                                  const b2Color& color) {
    // Arrows are the only polygons whose two side points (vertices 1 and 3
    // in Box2D's hull order, which starts at the tip) lie this close.
    if (!m_showArrowGraphic || vertexCount < 4 || b2Distance(vertices[1], vertices[3]) >= 0.25f) {
        DebugDraw::DrawSolidPolygon(vertices, vertexCount, color);
        return;
    }

    // The vertices come in world coordinates, so the arrow's pose is rebuilt from its two sides.
    // For an arrow at the origin pointing along +x the hull runs tip, (0, 0.1), tail, (0, -0.1);
    // across is then (0, -0.2) at -90 degrees, and the added quarter turn gives 0, the arrow's own
    // angle.
    const b2Vec2 center = 0.5f * (vertices[1] + vertices[3]);
    const b2Vec2 across = vertices[3] - vertices[1];
    const b2Transform xf(center, b2Rot(atan2f(across.y, across.x) + 0.5f * b2_pi));

    const b2Color red(1.0f, 0.0f, 0.0f);
    const b2Color white(1.0f, 1.0f, 1.0f);
    DebugDraw::DrawSegment(b2Mul(xf, b2Vec2(0.2f, 0.0f)), red, b2Mul(xf, b2Vec2(-1.4f, 0.0f)), white);
    for (const PictureLine& line : kHeadLines) {
        DrawSegment(b2Mul(xf, line.from), b2Mul(xf, line.to), white);
    }
    for (const PictureLine& line : kWhiteFeathers) {
        DrawSegment(b2Mul(xf, line.from), b2Mul(xf, line.to), white);
    }
    for (const PictureLine& line : kRedFeathers) {
        DrawSegment(b2Mul(xf, line.from), b2Mul(xf, line.to), red);
    }
}

// std::less orders even pointers to unrelated objects, which a plain < does not promise. It agrees
// with operator==, so sorting puts the records of one arrow side by side, as std::unique needs.
bool StickyInfo::operator<(const StickyInfo& other) const {
    return std::less<b2Body*>()(arrowBody, other.arrowBody);
}

// ---- the scene --------------------------------------------------------------

kovrel_StickyProjectiles::kovrel_StickyProjectiles() {
    m_firedArrows.clear();
    m_stickyInfos.clear();
    // Fixtures get the addresses of these three members, not their values, so a change to one
    // applies to all its targets from the next contact on. PreSolve reads the user pointer of any
    // fixture as a float, so no fixture of this scene may carry another kind of data.
    m_hardnessSoft = 1.0f;
    m_hardnessMedium = 5.0f;
    m_hardnessHard = 100.0f;

    m_spDebugDraw.SetOutput(m_draw.Output());
    DrawWorldThrough(&m_spDebugDraw);

    {
        b2FixtureDef fd;
        fd.density = 0.0f;
        fd.friction = 0.2f;
        setUserPointer(fd, &m_hardnessMedium);
        const BoxRoom room = addBoxRoom(m_originBody, 50.0f, fd);
        setUserPointer(room.leftWall, &m_hardnessHard);
    }

    m_launcherBody = createLauncherWheel(m_world, m_originBody, b2Vec2(-35.0f, 5.0f), 0.2f);

    {
        b2PolygonShape box;
        box.SetAsBox(0.5f, 4.0f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 2.0f;
        fd.friction = 0.2f;

        // A static target, as the body type is left at its default, leaning about 10 degrees
        // clockwise (-0.1745 radians).
        b2BodyDef bd;
        bd.position.Set(0.0f, 5.0f);
        bd.angle = -0.17453292f;
        setUserPointer(fd, &m_hardnessSoft);
        m_world->CreateBody(&bd)->CreateFixture(&fd);

        // Two boxes hung from the ceiling's height by short rigid links.
        setUserPointer(fd, &m_hardnessMedium);
        const b2Vec2 hung[2] = {b2Vec2(15.0f, 20.0f), b2Vec2(25.0f, 40.0f)};
        for (const b2Vec2& p : hung) {
            b2BodyDef hd;
            hd.type = b2_dynamicBody;
            hd.position = p;
            b2Body* body = m_world->CreateBody(&hd);
            body->CreateFixture(&fd);

            b2DistanceJointDef jd;
            jd.bodyA = m_originBody;
            jd.bodyB = body;
            jd.localAnchorA = p + b2Vec2(0.0f, 5.0f);
            jd.localAnchorB.Set(0.0f, 3.5f);
            jd.collideConnected = false;
            setDistanceJoint23(jd, 1.0f, 0.0f, 0.0f);
            m_world->CreateJoint(&jd);
        }

        // Kinematic, so neither gravity nor hits move it; it goes only by the velocity that Step
        // sets. It shares fd with the hung boxes and so has their medium hardness.
        b2BodyDef kd;
        kd.type = b2_kinematicBody;
        kd.position.Set(40.0f, 50.0f);
        m_movingTargetBody = m_world->CreateBody(&kd);
        m_movingTargetBody->CreateFixture(&fd);
    }

    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        // The ball starts exactly on top of the moving target: the target's centre at 50, plus its
        // half height of 4, plus the radius of 0.75, gives 54.75.
        bd.position.Set(40.0f, 54.75f);
        b2Body* ball = m_world->CreateBody(&bd);

        b2CircleShape circle;
        circle.m_radius = 0.75f;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.density = 10.0f;
        fd.friction = 0.2f;
        setUserPointer(fd, &m_hardnessSoft);
        ball->CreateFixture(&fd);
    }

    m_weldMode = true;
    // 50 is above the soft hardness of 1 and the medium one of 5 but below the hard 100, so at
    // this speed the left wall turns arrows away.
    m_launchSpeed = 50.0f;
    loadOneArrow();
}

kovrel_StickyProjectiles::~kovrel_StickyProjectiles() {
    m_firedArrows.clear();
    m_stickyInfos.clear();
}

void kovrel_StickyProjectiles::TakeOptions(const std::any& options) {
    // The pointer form of any_cast gives null for an empty value or one of another type, so such
    // options leave the picture switch as it is.
    if (const ArrowPicture* kept = std::any_cast<ArrowPicture>(&options)) {
        m_spDebugDraw.m_showArrowGraphic = kept->on;
    }
}

// Makes the arrow that waits on the launcher. It has no gravity, since Step places it anew each
// frame; fireArrow turns gravity on. The angular damping stays on in flight and calms the swing
// that the tail drag causes. The old m_loadedArrowBody is overwritten, so it must already be in
// m_firedArrows.
void kovrel_StickyProjectiles::loadOneArrow() {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(0.0f, 5.0f);
    bd.angle = 0.0f;
    bd.angularDamping = 3.0f;
    bd.gravityScale = 0.0f;
    m_loadedArrowBody = m_world->CreateBody(&bd);

    b2PolygonShape shape;
    shape.Set(kArrowVertices, 4);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.friction = 0.2f;
    fd.restitution = 0.0f;
    m_loadedArrowBody->CreateFixture(&fd);
}

void kovrel_StickyProjectiles::fireArrow() {
    b2Body* arrow = m_loadedArrowBody;
    arrow->SetAwake(true);
    arrow->SetGravityScale(1.0f);
    arrow->SetAngularVelocity(0.0f);
    // The launcher's angle gives both the arrow's direction and its velocity, so it leaves point
    // first and applyFlightForces starts with no drag.
    arrow->SetTransform(m_launcherBody->GetWorldPoint(b2Vec2(3.0f, 0.0f)), m_launcherBody->GetAngle());
    arrow->SetLinearVelocity(m_launcherBody->GetWorldVector(b2Vec2(m_launchSpeed, 0.0f)));
    // The arrow joins the list before loadOneArrow replaces m_loadedArrowBody. From then on
    // canStick accepts it and applyFlightForces steers it.
    m_firedArrows.push_back(arrow);
    loadOneArrow();
}

bool kovrel_StickyProjectiles::canStick(const b2Body* body) const {
    // The loaded arrow has not been fired yet. The moving target is driven by
    // this scene every frame, so it may weld but never turn into a fixture.
    return body != m_loadedArrowBody && (m_weldMode || body != m_movingTargetBody);
}

void kovrel_StickyProjectiles::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    B2_NOT_USED(oldManifold);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    const float* hardnessA = userPointer<float>(fixtureA);
    const float* hardnessB = userPointer<float>(fixtureB);

    // Circles never stick.
    if (hardnessB && fixtureA->GetType() == b2Shape::e_circle) {
        return;
    }
    // Fixture A is tried as the target first and B only if that fails, so one call records at most
    // one stick. The speed is that of the incoming body alone, not relative to the target: an
    // arrow at 4 does not stick in a medium target (5), even one that moves towards it.
    if (hardnessA) {
        if (fixtureB->GetType() == b2Shape::e_circle) {
            return;
        }
        if (canStick(fixtureB->GetBody()) && fixtureB->GetBody()->GetLinearVelocity().Length() > *hardnessA) {
            m_stickyInfos.push_back(StickyInfo{fixtureB->GetBody(), fixtureA->GetBody()});
            // Let it go on into the target instead of bouncing off.
            contact->SetEnabled(false);
            return;
        }
    }
    if (hardnessB && canStick(fixtureA->GetBody()) &&
        fixtureA->GetBody()->GetLinearVelocity().Length() > *hardnessB) {
        m_stickyInfos.push_back(StickyInfo{fixtureA->GetBody(), fixtureB->GetBody()});
        // Disabling lasts only for the current step, and Box2D asks again in the next one. That is
        // enough, because handleSticks makes the stick permanent right after this step.
        contact->SetEnabled(false);
    }
}

void kovrel_StickyProjectiles::applyFlightForces() {
    for (b2Body* arrow : m_firedArrows) {
        if (arrow == nullptr || arrow->GetType() != b2_dynamicBody) {
            continue;
        }
        b2Vec2 direction = arrow->GetLinearVelocity();
        float speed = direction.Length();
        // Below b2_epsilon the direction cannot be normalized without dividing by almost nothing.
        // The speed is set to 0 instead, which makes the drag 0 whatever the direction holds.
        if (speed >= b2_epsilon) {
            direction *= 1.0f / speed;
        } else {
            speed = 0.0f;
        }
        const b2Vec2 pointing = arrow->GetWorldVector(b2Vec2(1.0f, 0.0f));
        // Nothing for an arrow flying point first, most for one flying tail
        // first; pulling at the tail turns the tip into the flight.
        const float drag = (1.0f - b2Dot(direction, pointing)) * speed * speed * 0.1f * arrow->GetMass();
        // The force grows with the square of the speed. At 50, an arrow flying sideways gets 1 *
        // 2500 * 0.1 = 250 times its mass, one flying tail first twice that, and one flying point
        // first none.
        arrow->ApplyForce(-drag * direction, arrow->GetWorldPoint(kArrowTail), true);
    }
}

void kovrel_StickyProjectiles::handleSticks() {
    // One arrow can be recorded several times in a step, by repeated calls or by touching two
    // targets. Only one record per arrow is kept, so it gets a single joint and is not destroyed
    // twice.
    std::sort(m_stickyInfos.begin(), m_stickyInfos.end());
    m_stickyInfos.erase(std::unique(m_stickyInfos.begin(), m_stickyInfos.end()), m_stickyInfos.end());

    // A body turned into a fixture here may be named again by a later record,
    // as the target of another arrow.
    std::vector<b2Body*> destroyed;
    // Compares addresses only and never looks into a body, as those in the list are already gone.
    auto isDestroyed = [&](const b2Body* body) {
        return std::find(destroyed.begin(), destroyed.end(), body) != destroyed.end();
    };

    for (const StickyInfo& info : m_stickyInfos) {
        b2Body* arrow = info.arrowBody;
        b2Body* target = info.targetBody;
        if (isDestroyed(arrow) || isDestroyed(target)) {
            continue;
        }

        if (m_weldMode) {
            b2WeldJointDef jd;
            // Initialize stores the present angle between the bodies, so the arrow stays as it
            // struck, held at the tip. With collideConnected off the pair makes no more contacts,
            // so PreSolve does not record the same stick again.
            jd.Initialize(target, arrow, arrow->GetWorldPoint(kArrowTip));
            setWeldJointSpring(jd, 0.0f, 0.0f);
            jd.collideConnected = false;
            m_world->CreateJoint(&jd);
            continue;
        }

        b2Vec2 vertices[4];
        for (int i = 0; i < 4; ++i) {
            // Goes from arrow to world to target coordinates, so the new fixture lies exactly
            // where the arrow was. This needs the arrow's transform and must come before
            // DestroyBody. The fixture gets no user pointer and so is not a target itself.
            vertices[i] = target->GetLocalPoint(arrow->GetWorldPoint(kArrowVertices[i]));
        }
        b2PolygonShape shape;
        shape.Set(vertices, 4);
        b2FixtureDef fd;
        fd.shape = &shape;
        fd.density = 1.0f;
        fd.friction = 0.2f;
        fd.restitution = 0.0f;
        target->CreateFixture(&fd);

        // The list entry is cleared first, since applyFlightForces would otherwise use the
        // destroyed body in the next frame.
        std::replace(m_firedArrows.begin(), m_firedArrows.end(), arrow, static_cast<b2Body*>(nullptr));
        m_world->DestroyBody(arrow);
        destroyed.push_back(arrow);
    }
    m_stickyInfos.clear();
}

// The launcher wheel on the left, which the user drags to aim, and the
// targets up to the high one on the right.
SceneView kovrel_StickyProjectiles::StartView() const {
    SceneView view;
    // Shows x from -38 to 42 and y from -2 to 56, which takes in the launcher at (-35, 5) and the
    // start of the moving target at (40, 50).
    view.center.Set(2.0f, 27.0f);
    view.halfExtents.Set(40.0f, 29.0f);
    return view;
}

void kovrel_StickyProjectiles::Step(Settings* settings) {
    m_loadedArrowBody->SetTransform(m_launcherBody->GetWorldPoint(b2Vec2(3.5f, 0.0f)),
                                    m_launcherBody->GetAngle());

    applyFlightForces();

    // Up and down with a lag of about a second: the velocity is the whole
    // distance to the point it follows.
    const b2Vec2 p = m_movingTargetBody->GetPosition();
    // The height swings between 25 and 75, once in about 628 steps. With the target at 50 and the
    // point at 75, its velocity is 25 upwards and shrinks as the gap closes; the x part brings it
    // back to 40 after any drift.
    const float followY = 50.0f + 25.0f * sinf(0.01f * static_cast<float>(m_steps));
    m_movingTargetBody->SetLinearVelocity(b2Vec2(40.0f - p.x, followY - p.y));

    uint32 flags = 0;
    flags += settings->drawShapes * b2Draw::e_shapeBit;
    flags += settings->drawJoints * b2Draw::e_jointBit;
    flags += settings->drawAABBs * b2Draw::e_aabbBit;
    flags += settings->drawCentersOfMass * b2Draw::e_centerOfMassBit;
    m_spDebugDraw.SetFlags(flags);
    // The picture goes wherever this scene's own drawing goes.
    m_spDebugDraw.SetOutput(m_draw.Output());

    Test::Step(settings);

    // Must follow the world step: the records are made during it, and the world is unlocked again
    // only now.
    handleSticks();

    PrintLine("Use q to fire an arrow");
    PrintLine("Use a/s to change the launch velocity");
    PrintLine("Use m to toggle stick-in mode");
    PrintLine("Use w to toggle arrow draw");
    PrintLine("Current launch velocity: %.1f", m_launchSpeed);
    PrintLine("Number of arrows: %d", static_cast<int>(m_firedArrows.size()));
    PrintLine("Current stick-in mode: %s", m_weldMode ? "weld joint" : "create new fixture");
}

void kovrel_StickyProjectiles::Controls(SceneControls* ui) {
    KeyButton(ui, "Fire", 'q');
    // The slider works on a copy, so its value reaches the member only through the clamp in
    // setLaunchSpeed. The check boxes go through Keyboard, so panel and keys share one path.
    float speed = m_launchSpeed;
    if (ui->Slider("Speed", "a/s", &speed, 0.0f, kMaxLaunchSpeed)) {
        setLaunchSpeed(speed);
    }
    if (ui->CheckBox("Stick by weld joint", "m", m_weldMode)) {
        Keyboard('m');
    }
    if (ui->CheckBox("Arrow picture", "w", m_spDebugDraw.m_showArrowGraphic)) {
        Keyboard('w');
    }
}

void kovrel_StickyProjectiles::setLaunchSpeed(float speed) {
    m_launchSpeed = b2Clamp(speed, 0.0f, kMaxLaunchSpeed);
}

void kovrel_StickyProjectiles::Keyboard(unsigned char key) {
    switch (key) {
        case 'q':
            fireArrow();
            break;
        case 'a':
            // The keys change the speed by 2 percent of itself, so they are not exact opposites:
            // 50 goes up to 51 and back down to 49.98.
            setLaunchSpeed(m_launchSpeed * 1.02f);
            break;
        case 's':
            setLaunchSpeed(m_launchSpeed * 0.98f);
            break;
        case 'm':
            m_weldMode = !m_weldMode;
            break;
        case 'w':
            m_spDebugDraw.m_showArrowGraphic = !m_spDebugDraw.m_showArrowGraphic;
            break;
        default:
            break;
    }
}

// Step uses these three bodies in every frame without a null check, so losing one would leave it
// with a dangling pointer.
bool kovrel_StickyProjectiles::MayDelete(const b2Body* body, std::string* why) const {
    if (body == m_loadedArrowBody) {
        *why = "it is the arrow on the launcher";
        return false;
    }
    if (body == m_launcherBody) {
        *why = "it is the launcher";
        return false;
    }
    if (body == m_movingTargetBody) {
        *why = "the scene moves this target";
        return false;
    }
    return Test::MayDelete(body, why);
}

// A deleted arrow leaves its place in the list empty, as one that became a
// fixture does, so the list still counts it.
void kovrel_StickyProjectiles::LetGo(b2Body* body) {
    std::replace(m_firedArrows.begin(), m_firedArrows.end(), body, static_cast<b2Body*>(nullptr));
    Test::LetGo(body);
}
