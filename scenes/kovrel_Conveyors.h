// Conveyor belts: surfaces that move without moving their body, by giving
// every contact a tangent speed in PreSolve.
#pragma once

#include "framework/Test.h"

// Which contact normals (angles in the belt body's frame, both bounds
// exclusive) make this surface move, and how fast.
struct ConveyorSurface {
    float minAngle;
    float maxAngle;
    float speed;
};

class kovrel_Conveyors : public Test {
public:
    kovrel_Conveyors();
    ~kovrel_Conveyors() override;

    static Test* Create() { return new kovrel_Conveyors; }

    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    void KeyboardUp(unsigned char key) override;

    ConveyorSurface m_circleSurface;
    ConveyorSurface m_polygonSurface;
    ConveyorSurface m_upperBelt;
    ConveyorSurface m_lowerBelt;
    b2Body* m_circleBody;
};
