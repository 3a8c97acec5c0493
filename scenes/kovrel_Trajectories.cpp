/*
 * Builds a room with a launcher wheel, two projectiles and a movable target, then runs the user's
 * shot and the computer's shot side by side. Both rest on one set of formulas that count in steps
 * of kStepTime: TrajectoryPoint and MaxHeight run them forwards from the launcher's angle and
 * speed, while ComputerLaunchVelocity solves them for the velocity that reaches the target. Step
 * first pins each unlaunched projectile to its launch point and draws the predictions, then lets
 * the base class advance the world. Keyboard switches the two launched flags, and those flags
 * decide whether Step still holds a projectile or leaves it to the physics.
 */
#include "scenes/kovrel_Trajectories.h"

#include <cmath>

#include "b2compat/B2Compat.h"
#include "scenes/LauncherWheel.h"
#include "scenes/BoxRoom.h"

namespace {

// Points 0 to 299 are predicted, which is just under five seconds of flight; a path that has hit
// nothing by then simply ends.
const int kPathSteps = 300;
// The computer lobs onto targets at or below its launch height with an arc
// that tops out this far above the launch point.
const float kLobHeight = 1.0f;
// The computer's projectile passes this far above the target's origin: its
// radius 0.25 plus a hair, so it just clears the marker's upper edge.
const float kTargetClearance = 0.26f;
// Sideways shift of the aim towards the launcher. The marker's upper corners lie 0.25 to either
// side of its origin, so the arc is aimed above the nearer corner.
const float kAimOffset = 0.25f;

// Box2D asserts on a ray of zero length; at the top of a vertical arc two
// predicted points can round to the same place.
bool castable(const b2Vec2& p1, const b2Vec2& p2) {
    return (p2 - p1).LengthSquared() > 0.0f;
}

}  // namespace

float TrajectoryRayCastClosestCallback::ReportFixture(b2Fixture* fixture, const b2Vec2& point,
                                                      const b2Vec2& normal, float fraction) {
    // Returning -1 tells Box2D to skip this fixture and carry on with the ray at its present
    // length. Without it the path could end at once on the projectile sitting at the launch point.
    if (fixture->GetBody() == m_ignoreBody) {
        return -1.0f;
    }
    m_hit = true;
    m_point = point;
    m_normal = normal;
    // Returning the fraction shortens the ray to this hit. Box2D reports fixtures in no fixed
    // order, but after this only nearer ones can follow, so the last values stored belong to the
    // closest.
    return fraction;
}

kovrel_Trajectories::kovrel_Trajectories() {
    {
        b2PolygonShape box;
        b2FixtureDef fd;
        fd.shape = &box;
        fd.friction = 0.2f;
        fd.density = 0.0f;
        addBoxRoom(m_originBody, 20.0f, fd);

        fd.friction = 0.95f;
        box.SetAsBox(1.5f, 0.25f, b2Vec2(3.0f, 35.0f), 0.0f);
        m_originBody->CreateFixture(&fd);
        box.SetAsBox(1.5f, 0.25f, b2Vec2(13.0f, 30.0f), 0.0f);
        m_originBody->CreateFixture(&fd);
    }

    {
        // Kinematic, so neither gravity nor a projectile striking it moves the target.
        b2BodyDef bd;
        bd.type = b2_kinematicBody;
        bd.position.Set(11.0f, 22.0f);
        m_targetBody = m_world->CreateBody(&bd);

        b2PolygonShape triangle;
        b2FixtureDef fd;
        fd.shape = &triangle;
        fd.friction = 0.95f;
        fd.density = 0.0f;
        // The marker is an arrowhead with its tip at (0, -0.5) and a notch at (0, -0.25). That
        // outline is concave and Box2D polygons must be convex, hence two triangles.
        const b2Vec2 right[3] = {b2Vec2(0.0f, -0.5f), b2Vec2(0.25f, 0.0f), b2Vec2(0.0f, -0.25f)};
        triangle.Set(right, 3);
        m_targetBody->CreateFixture(&fd);
        const b2Vec2 left[3] = {b2Vec2(0.0f, -0.5f), b2Vec2(-0.25f, 0.0f), b2Vec2(0.0f, -0.25f)};
        triangle.Set(left, 3);
        m_targetBody->CreateFixture(&fd);
    }

    m_launcherBody = createLauncherWheel(m_world, m_originBody, b2Vec2(-15.0f, 5.0f), 0.95f);

    {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        // Both projectiles share this starting position only until the first Step, which moves
        // each to its own launch point before the world advances.
        bd.position.Set(0.0f, -5.0f);

        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1.0f;
        fd.friction = 0.95f;
        m_projectileBody = m_world->CreateBody(&bd);
        m_projectileBody->CreateFixture(&fd);

        b2CircleShape circle;
        circle.m_radius = 0.25f;
        fd.shape = &circle;
        m_computerProjectileBody = m_world->CreateBody(&bd);
        m_computerProjectileBody->CreateFixture(&fd);
    }

    m_launched = false;
    m_computerLaunched = false;
    m_launchSpeed = 10.0f;
    m_projectileBody->SetGravityScale(0.0f);
    m_computerProjectileBody->SetGravityScale(0.0f);
    // Pressing m before the pointer has moved therefore leaves the target where it is.
    m_pointer = m_targetBody->GetPosition();
}

kovrel_Trajectories::~kovrel_Trajectories() = default;

b2Vec2 kovrel_Trajectories::LaunchPoint() const {
    return m_launcherBody->GetWorldPoint(b2Vec2(3.0f, 0.0f));
}

// GetWorldVector rotates without translating, so the velocity points along the same wheel axis on
// which LaunchPoint lies. With the wheel at (-15, 5) turned 90 degrees and a speed of 10, the shot
// starts at (-15, 8) with velocity (0, 10).
b2Vec2 kovrel_Trajectories::LaunchVelocity() const {
    return m_launcherBody->GetWorldVector(b2Vec2(m_launchSpeed, 0.0f));
}

// Gravity as a change of per-step velocity, hence the squared step time: -10 becomes about
// -0.00278. It is read from the world on each call, so predictions follow a change of gravity.
b2Vec2 kovrel_Trajectories::StepGravity() const {
    return (kStepTime * kStepTime) * m_world->GetGravity();
}

// Velocity is updated before position, so step k moves the body by the launch velocity plus k
// times gravity. The sum 1 + 2 + ... + n is (n*n + n)/2; after 2 steps that is 3 gravity steps,
// where the continuous formula would give 2.
b2Vec2 kovrel_Trajectories::TrajectoryPoint(const b2Vec2& start, const b2Vec2& launchVelocity,
                                            float n) const {
    const b2Vec2 stepVelocity = kStepTime * launchVelocity;
    return start + n * stepVelocity + (0.5f * (n * n + n)) * StepGravity();
}

float kovrel_Trajectories::MaxHeight() const {
    const b2Vec2 start = LaunchPoint();
    const b2Vec2 velocity = LaunchVelocity();
    if (velocity.y < 0.0f) {
        return start.y;
    }
    const float vy = kStepTime * velocity.y;
    const float gy = StepGravity().y;
    // Vertical velocity reaches zero after -vy/gy steps, and that last step adds no height, so the
    // top is already reached one step earlier. With gravity -10 and 10 upwards, n is 59 and the
    // rise is about 4.92, not the 5 of the continuous formula.
    const float n = -vy / gy - 1.0f;
    return start.y + n * vy + 0.5f * (n * n + n) * gy;
}

// Inserting the step count of the top into the height formula leaves a quadratic in the per-step
// speed, solved here. The final division turns the result into units per second. With gravity -10
// and height 1, root is about 26.84, the per-step speed 0.0759 and the result about 4.56.
float kovrel_Trajectories::VerticalSpeedForHeight(float height) const {
    const float a = 0.5f / StepGravity().y;
    const float b = 0.5f;
    const float c = height;
    const float root = sqrtf(b * b - 4.0f * a * c);
    float speed = (-b - root) / (2.0f * a);
    if (speed < 0.0f) {
        speed = (-b + root) / (2.0f * a);
    }
    return speed / kStepTime;
}

b2Vec2 kovrel_Trajectories::ComputerLaunchVelocity() const {
    const b2Vec2 target = m_targetBody->GetPosition();
    const float height = target.y + kTargetClearance - kComputerLaunchY;
    const float aimX = target.x > kComputerLaunchX ? target.x - kAimOffset : target.x + kAimOffset;
    const float gy = StepGravity().y;

    // For the initial target at (11, 22) the height is 17.26 and aimX is 11.25. With gravity -10
    // this gives an upward speed of about 18.7 and 111 steps to the top, so the horizontal speed
    // is -3.75 over 1.85 s, about -2.03.
    if (height > 0.0f) {
        // Top out at the target: 0.25 short of it and just above it, so the
        // projectile drops onto the marker.
        const float vy = VerticalSpeedForHeight(height);
        const float steps = -(kStepTime * vy) / gy - 1.0f;
        return b2Vec2((aimX - kComputerLaunchX) / (steps * kStepTime), vy);
    }

    // A target at or below the launch height has no top of the arc to aim
    // with (the steps to the top would be -1, a fast shot away from it).
    // Lob instead: rise a little, and pass the same point above the target
    // on the way down. The height after n steps is vy*n + (n*n + n)*gy/2;
    // the later root of that quadratic is where it comes down to `height`.
    const float vy = VerticalSpeedForHeight(kLobHeight);
    const float a = 0.5f * gy;
    const float b = kStepTime * vy + 0.5f * gy;
    const float c = -height;
    // The coefficient a is negative under downward gravity, so subtracting the root gives the
    // later crossing. For a height of 0 the lob comes down after about 53.7 steps with gravity
    // -10.
    const float steps = (-b - sqrtf(b * b - 4.0f * a * c)) / (2.0f * a);
    return b2Vec2((aimX - kComputerLaunchX) / (steps * kStepTime), vy);
}

void kovrel_Trajectories::Step(Settings* settings) {
    const b2Vec2 start = LaunchPoint();
    const float angle = m_launcherBody->GetAngle();
    if (!m_launched) {
        m_projectileBody->SetTransform(start, angle);
    }
    const b2Vec2 velocity = LaunchVelocity();

    // The path as dashes: every two vertices make one segment.
    const b2Color yellow(1.0f, 1.0f, 0.0f);
    // A fresh callback each frame, because m_hit is never cleared; the loop below stops at the
    // first hit for the same reason.
    TrajectoryRayCastClosestCallback raycast(m_projectileBody);
    b2Vec2 dashStart(0.0f, 0.0f);
    int vertexCount = 0;
    auto addVertex = [&](const b2Vec2& p) {
        if (vertexCount % 2 == 1) {
            m_draw.DrawSegment(dashStart, p, yellow);
        } else {
            dashStart = p;
        }
        ++vertexCount;
    };
    b2Vec2 last = TrajectoryPoint(start, velocity, 0.0f);
    addVertex(last);
    for (int n = 1; n < kPathSteps; ++n) {
        const b2Vec2 p = TrajectoryPoint(start, velocity, static_cast<float>(n));
        // A pair too close to cast still adds its vertex below, which keeps the dashes
        // alternating.
        if (castable(last, p)) {
            m_world->RayCast(&raycast, last, p);
        }
        if (raycast.m_hit) {
            addVertex(raycast.m_point);
            break;
        }
        addVertex(p);
        last = p;
    }

    m_draw.SetPointSmoothing(true);
    if (raycast.m_hit) {
        m_draw.DrawPoint(raycast.m_point, 5.0f, b2Color(0.0f, 1.0f, 1.0f));
    }
    m_draw.DrawPoint(m_projectileBody->GetPosition(), 5.0f, b2Color(0.0f, 1.0f, 0.0f));

    const float height = MaxHeight();
    m_draw.DrawSegment(b2Vec2(-20.0f, height), b2Vec2(20.0f, height), b2Color(1.0f, 1.0f, 1.0f, 0.5f));

    const b2Vec2 computerStart(kComputerLaunchX, kComputerLaunchY);
    const b2Vec2 computerVelocity = ComputerLaunchVelocity();
    // Without vertical gravity an arc has no top, and the solver's divisions give no finite
    // velocity; nothing is drawn then, and the d key refuses to launch.
    if (isFinite(computerVelocity)) {
        m_draw.DrawSegment(computerStart, b2Color(1.0f, 0.0f, 0.0f), computerStart + 0.1f * computerVelocity,
                           b2Color(0.0f, 1.0f, 0.0f));
    }

    if (!m_computerLaunched) {
        m_computerProjectileBody->SetTransform(computerStart, 0.0f);
    }

    Test::Step(settings);

    struct Line {
        const char* text;
        int advance;
    };
    const Line lines[] = {
        {"Rotate the circle on the left to change launch direction", 15},
        {"Use a/s to change the launch speed", 15},
        {"Use q/w to launch and reset the projectile", 30},
        {"Use d/f to launch and reset the computer controlled projectile", 15},
        {"Hold down m and use the left mouse button to move the computer's target", 15},
    };
    for (const Line& line : lines) {
        m_draw.DrawString(5, m_textY, "%s", line.text);
        m_textY += line.advance;
    }
}

void kovrel_Trajectories::Controls(SceneControls* ui) {
    // The slider edits a copy, so the member changes only through setLaunchSpeed and its limits.
    float speed = m_launchSpeed;
    if (ui->Slider("Speed", "a/s", &speed, 0.0f, kMaxLaunchSpeed)) {
        setLaunchSpeed(speed);
    }
    KeyButton(ui, "Launch", 'q');
    KeyButton(ui, "Reset", 'w');
    KeyButton(ui, "Computer: launch", 'd');
    KeyButton(ui, "Computer: reset", 'f');
}

void kovrel_Trajectories::setLaunchSpeed(float speed) {
    m_launchSpeed = b2Clamp(speed, 0.0f, kMaxLaunchSpeed);
}

void kovrel_Trajectories::Keyboard(unsigned char key) {
    switch (key) {
        case 'a':
            setLaunchSpeed(m_launchSpeed * 1.02f);
            break;
        case 's':
            setLaunchSpeed(m_launchSpeed * 0.98f);
            break;
        case 'q':
            // A sleeping body is not simulated, so it is woken before launch. Pressing q in
            // mid-flight starts the shot again from the launcher.
            m_projectileBody->SetAwake(true);
            m_projectileBody->SetGravityScale(1.0f);
            m_projectileBody->SetAngularVelocity(0.0f);
            m_projectileBody->SetTransform(LaunchPoint(), m_launcherBody->GetAngle());
            m_projectileBody->SetLinearVelocity(LaunchVelocity());
            m_launched = true;
            break;
        // Clearing the flag is what brings the projectile back: the next Step puts it at the
        // launch point again.
        case 'w':
            m_projectileBody->SetGravityScale(0.0f);
            m_projectileBody->SetAngularVelocity(0.0f);
            m_launched = false;
            break;
        case 'd': {
            // Solved once, at the key press, from the target's position at that moment; moving the
            // target later does not steer a projectile already in flight.
            const b2Vec2 velocity = ComputerLaunchVelocity();
            if (!isFinite(velocity)) {
                break;
            }
            m_computerProjectileBody->SetAwake(true);
            m_computerProjectileBody->SetGravityScale(1.0f);
            m_computerProjectileBody->SetAngularVelocity(0.0f);
            m_computerProjectileBody->SetTransform(b2Vec2(kComputerLaunchX, kComputerLaunchY), 0.0f);
            m_computerProjectileBody->SetLinearVelocity(velocity);
            m_computerLaunched = true;
            break;
        }
        case 'f':
            m_computerProjectileBody->SetGravityScale(0.0f);
            m_computerProjectileBody->SetAngularVelocity(0.0f);
            m_computerLaunched = false;
            break;
        case 'm':
            if (isFinite(m_pointer)) {
                m_targetBody->SetTransform(m_pointer, 0.0f);
            }
            break;
        default:
            break;
    }
}

void kovrel_Trajectories::KeyboardUp(unsigned char key) {
    B2_NOT_USED(key);
}

// Step and Keyboard use these four bodies through stored pointers on the assumption that they
// exist, so deletion is refused with a reason. Other bodies are left to the base class to judge.
bool kovrel_Trajectories::MayDelete(const b2Body* body, std::string* why) const {
    if (body == m_launcherBody) {
        *why = "it is the launcher";
        return false;
    }
    if (body == m_projectileBody || body == m_computerProjectileBody) {
        *why = "it is a projectile the scene launches";
        return false;
    }
    if (body == m_targetBody) {
        *why = "it is the computer's target";
        return false;
    }
    return Test::MayDelete(body, why);
}
