// One-way walls: planks that bodies pass through from their pointed side and
// land on, or are stopped by, on their flat side. Each contact is judged once,
// when it begins, and stays as judged until the fixtures separate.
#pragma once

#include "framework/Test.h"
#include "scenes/PassableContacts.h"

class kovrel_OneWayWalls : public Test {
public:
    kovrel_OneWayWalls();
    ~kovrel_OneWayWalls() override;

    static Test* Create() { return new kovrel_OneWayWalls; }

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;

    b2Body* m_ellipsePlatform;
    b2Body* m_verticalPlatform;

    // The contacts judged passable that have not ended yet.
    PassableContacts m_passable;
};
