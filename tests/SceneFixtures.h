// Fixtures for scenes that both the unit tests and the robustness tests
// run, so that both start from the same state.
#pragma once

#include <gtest/gtest.h>

#include "b2compat/B2Compat.h"
#include "scenes/kovrel_Explosions.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "tests/TestSupport.h"

// A fresh explosions scene, its options at their start values.
class ExplosionsFixture : public ::testing::Test {
protected:
    void SetUp() override { scene = runner.Make<kovrel_Explosions>(); }
    // The particles still flying.
    int Particles() const {
        int n = 0;
        for (b2Body* p : scene->m_particles)
            n += p ? 1 : 0;
        return n;
    }

    SceneRunner runner;
    kovrel_Explosions* scene = nullptr;
};

// A puddle for the race scene: a static sensor box centred on `center`,
// holding ground area data of traction 1 and drag 30. The scene's
// destruction listener frees the data with the fixture.
inline GroundAreaFUDR* addWater(b2World* world, const b2Vec2& center, float halfWidth, float halfHeight) {
    b2BodyDef bd;
    bd.position = center;
    b2Body* body = world->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.isSensor = true;
    GroundAreaFUDR* area = new GroundAreaFUDR(1.0f, 30.0f);
    setUserPointer(fd, static_cast<FixtureUserDataR*>(area));
    body->CreateFixture(&fd);
    return area;
}
