// Trajectories: a projectile's path predicted step by step and drawn ahead
// of it, and a computer launcher that solves the same formulas backwards to
// drop a projectile onto a target.
#pragma once

#include "framework/Test.h"

// The closest fixture along a segment, ignoring every fixture of one body.
class TrajectoryRayCastClosestCallback : public b2RayCastCallback {
public:
    explicit TrajectoryRayCastClosestCallback(b2Body* ignoreBody) : m_ignoreBody(ignoreBody) {}
    ~TrajectoryRayCastClosestCallback() override = default;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override;

    b2Body* m_ignoreBody;
    bool m_hit = false;
    b2Vec2 m_point = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_normal = b2Vec2(0.0f, 0.0f);
};

class kovrel_Trajectories : public Test {
public:
    kovrel_Trajectories();
    ~kovrel_Trajectories() override;

    static Test* Create() { return new kovrel_Trajectories; }

    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    // The launch speed, kept within its limits.
    void setLaunchSpeed(float speed);
    void KeyboardUp(unsigned char key) override;

    // The prediction works in steps of 1/60 s whatever the rate.
    static constexpr float kStepTime = 1.0f / 60.0f;
    // Above this Box2D cuts a body's movement per 1/60 s step
    // (b2_maxTranslation), so a faster launch would neither fly as predicted
    // nor be any faster; the speed keys stop here.
    static constexpr float kMaxLaunchSpeed = b2_maxTranslation * 60.0f;
    // Where the computer launcher fires from.
    static constexpr float kComputerLaunchX = 15.0f;
    static constexpr float kComputerLaunchY = 5.0f;

    // Launch point and velocity of the user's projectile for the launcher's
    // current angle.
    b2Vec2 LaunchPoint() const;
    b2Vec2 LaunchVelocity() const;
    // Where a projectile starting at `start` is after n steps of 1/60 s, as
    // Box2D integrates it (velocity first, then position).
    b2Vec2 TrajectoryPoint(const b2Vec2& start, const b2Vec2& launchVelocity, float n) const;
    // The highest point the user's projectile reaches.
    float MaxHeight() const;
    // The velocity with which the computer launcher fires at the target.
    b2Vec2 ComputerLaunchVelocity() const;

    b2Body* m_launcherBody;
    b2Body* m_projectileBody;
    b2Body* m_computerProjectileBody;
    b2Body* m_targetBody;
    bool m_launched;
    bool m_computerLaunched;
    float m_launchSpeed;

private:
    b2Vec2 StepGravity() const;
    // Per-step vertical speed that tops out `height` above the start.
    float VerticalSpeedForHeight(float height) const;
};
