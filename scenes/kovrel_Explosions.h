// Explosions: a walled room of stacks, chains, planks and pendants, and a
// small circle that is the blast centre. A blast pushes the bodies around the
// centre by one of three methods: a proximity query, a fan of rays, or a
// ring of fast particles.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "framework/Test.h"

// The blast methods, in the order the a key goes through them.
enum class ExplosionType { Proximity, Raycast, Particle };

const int kMaxBlastRays = 128;
const int kMinBlastRays = 8;
// Trail snapshots taken while the particle method runs on its own.
const int kRunningTrailSnapshots = 20;
// Single steps add snapshots beyond the running ones; past this many the
// trail stops growing, so a held single-step key cannot eat memory or make
// every frame draw an ever longer trail.
const int kMaxTrailSnapshots = 1000;

// Collects the body of every fixture the query reports, repeats included.
class MyQueryCallback : public b2QueryCallback {
public:
    ~MyQueryCallback() override = default;
    bool ReportFixture(b2Fixture* fixture) override;

    std::vector<b2Body*> foundBodies;
};

// The closest fixture along a ray, of any body.
class RayCastClosestCallback : public b2RayCastCallback {
public:
    ~RayCastClosestCallback() override = default;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override;

    b2Body* m_body = nullptr;
    b2Vec2 m_point = b2Vec2(0.0f, 0.0f);
};

// Pushes `body` away from `blastCenter` with an impulse at `applyPoint` of
// blastPower / distance^2, at most 500. Nothing happens when the point sits
// on the centre, where no direction exists.
void applyBlastImpulse(b2Body* body, const b2Vec2& blastCenter, const b2Vec2& applyPoint, float blastPower);

// The direction of ray or particle i of n: ray 0 points up, the others
// follow clockwise.
b2Vec2 blastRayDirection(int i, int n);

const char* explosionTypeName(ExplosionType type);

class kovrel_Explosions : public Test {
public:
    typedef std::array<b2Vec2, kMaxBlastRays> TrailSnapshot;

    kovrel_Explosions();
    ~kovrel_Explosions() override;

    static Test* Create() { return new kovrel_Explosions; }

    // The user's choices, which outlast the scene: a restart, or coming
    // back to it from another scene, keeps them.
    struct Options {
        ExplosionType explosionType = ExplosionType::Proximity;
        int numRays = 32;  // kMinBlastRays..kMaxBlastRays
        bool pauseAfterBlast = false;
    };

    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void LetGo(b2Body* body) override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    std::any KeptOptions() const override { return m_options; }
    void TakeOptions(const std::any& options) override;

    ExplosionType explosionType() const { return m_options.explosionType; }
    void setExplosionType(ExplosionType type) { m_options.explosionType = type; }
    int numRays() const { return m_options.numRays; }
    // The number of rays or particles, kept within its limits.
    void setNumRays(int n);
    bool pauseAfterBlast() const { return m_options.pauseAfterBlast; }

    b2Body* m_centerBody;
    bool m_pausePending;
    float m_blastRadius;
    float m_blastPower;
    b2Body* m_particles[kMaxBlastRays];
    std::vector<std::unique_ptr<TrailSnapshot>> m_trailSnapshots;

private:
    bool particleMethod() const { return m_options.explosionType == ExplosionType::Particle; }

    Options m_options;

    void Blast();
    void ProximityBlast();
    // Lists the bodies in the square around the blast centre into `query`.
    void QueryBlastBox(MyQueryCallback* query);
    void RaycastBlast();
    void ParticleBlast();
    void ClearParticles();
    void RecordTrailSnapshot();
    void DrawProximity();
    void DrawRaycast();
    void DrawParticleTrails();
};
