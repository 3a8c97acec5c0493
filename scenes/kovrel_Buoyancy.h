// Buoyancy: every sensor is a fluid of its own density. Bodies overlapping
// one float by the submerged area and are slowed and turned by drag and
// lift on the submerged polygon's edges. A pool, boxes of three densities,
// planks and polygons that fall in, and a tub that holds a fluid of its own.
#pragma once

#include "framework/Test.h"
#include "scenes/FluidForces.h"

class kovrel_Buoyancy : public Test {
public:
    kovrel_Buoyancy();
    ~kovrel_Buoyancy() override;

    static Test* Create() { return new kovrel_Buoyancy; }

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void Step(Settings* settings) override;
    SceneView StartView() const override;

    FluidPairSet m_fixturePairs;
};
