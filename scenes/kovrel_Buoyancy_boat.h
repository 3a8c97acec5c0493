// A boat with a springy mast and pilot on an endless sea. Key a drives it
// while its stern is in the water and shoots wake boxes out behind; the
// view follows it, and past x = 450 everything that moves jumps back by
// 900 so the sea never ends.
#pragma once

#include "framework/Test.h"
#include "scenes/FluidForces.h"

// rand() scaled into [0, 1).
float rnd_1();
// The value rnd_1 makes of one rand() result r in [0, 2^31): r * 2^-31,
// rounded down to float precision so that no r comes out as 1.
float unitFromRand(int r);

class kovrel_Buoyancy_boat : public Test {
public:
    static constexpr int kSceneryPointCount = 100;
    static constexpr int kWakeCount = 32;

    kovrel_Buoyancy_boat();
    ~kovrel_Buoyancy_boat() override;

    static Test* Create() { return new kovrel_Buoyancy_boat; }

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void LetGo(b2Body* body) override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    void KeyboardUp(unsigned char key) override;

    FluidPairSet m_fixturePairs;
    b2Body* m_boatBody;
    bool m_driveKeyDown;
    b2Vec2 m_sceneryPoints[kSceneryPointCount];
    b2Body* m_wakeBodies[kWakeCount];
    int m_stepsSinceWake;
    int m_nextWake;
};
