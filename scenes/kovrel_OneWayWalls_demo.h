// A small platform level of one-way planks with a player who runs (a, d) and
// jumps (w). A plank's fixture tag holds the divisor of its size, one-way
// fixtures never meet each other, and the player's foot counts its solid
// contacts so that it jumps only from solid ground.
#pragma once

#include "framework/Test.h"
#include "scenes/PassableContacts.h"

class kovrel_OneWayWalls_demo : public Test {
public:
    kovrel_OneWayWalls_demo();
    ~kovrel_OneWayWalls_demo() override;

    static Test* Create() { return new kovrel_OneWayWalls_demo; }

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    void KeyboardUp(unsigned char key) override;

    // Fixture tags: 0 ordinary, 1 to 99 one-way (the value divides the
    // plank's size), this one the player's foot.
    static constexpr int kFootTag = 100;
    // Bits of m_keys.
    static constexpr int kKeyLeft = 0x1;
    static constexpr int kKeyRight = 0x2;
    static constexpr int kKeyJump = 0x4;

    b2Body* m_ellipsePlatform;
    b2Body* m_verticalPlatform;
    b2Body* m_flipPlatform;
    int m_flipTimer;
    int m_flipCount;
    b2Body* m_playerBody;
    b2Body* m_footBody;
    int m_footContacts;
    int m_keys;
    int m_jumpTimeout;

    // The contacts judged passable that have not ended yet.
    PassableContacts m_passable;

private:
    void runAndJump();
    void CountFoot(const b2Contact* contact, int delta);
};

// The launch speed, in units per second, that carries a body `height` above
// its start under `gravityY` with the world stepped at 60 Hz. False when no
// upward speed gets there (gravity not pointing down).
bool jumpSpeed(float gravityY, float height, float* speed);
