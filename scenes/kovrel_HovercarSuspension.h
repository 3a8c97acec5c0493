// Hovercar suspension: a car held above jagged ground by a ray cast down
// from its bottom face. Within hover range gravity on the car is cancelled
// and a damped spring pushes it towards its ride height.
#pragma once

#include "framework/Test.h"

// The closest fixture along the ray: every report clips the ray, so the
// last report is the nearest hit.
class HovercarRayCastClosestCallback : public b2RayCastCallback {
public:
    ~HovercarRayCastClosestCallback() override = default;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override;

    bool m_hit = false;
    b2Vec2 m_point = b2Vec2(0.0f, 0.0f);
};

class kovrel_HovercarSuspension : public Test {
public:
    // Bits of m_controlState.
    enum { e_left = 1, e_right = 2, e_up = 4 };

    kovrel_HovercarSuspension();
    ~kovrel_HovercarSuspension() override;

    static Test* Create() { return new kovrel_HovercarSuspension; }

    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    void KeyboardUp(unsigned char key) override;

    b2Body* m_car;
    int32 m_controlState;
};
