// Top-down car race: a four-tire car with its own tire model, driven with
// w/a/s/d over a race track loaded from racetrack.json. Barrels slide on
// the ground through friction joints; water areas make tires drag.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/Test.h"

// What a fixture's user data says about it. Track, barrels and car body
// carry none and play no part in the tire model.
enum { kindGroundArea = 0, kindCarTire = 1 };

class FixtureUserDataR {
public:
    explicit FixtureUserDataR(int kind) : m_kind(kind) {}
    virtual int getType() { return m_kind; }
    virtual ~FixtureUserDataR() = default;

    int m_kind;
};

class CarTireFUDR : public FixtureUserDataR {
public:
    CarTireFUDR() : FixtureUserDataR(kindCarTire) {}
};

// A patch of ground that changes how the tires on it grip and drag.
class GroundAreaFUDR : public FixtureUserDataR {
public:
    GroundAreaFUDR(float tractionFactor, float dragFactor)
        : FixtureUserDataR(kindGroundArea), m_tractionFactor(tractionFactor), m_dragFactor(dragFactor) {}

    float m_tractionFactor;
    float m_dragFactor;
};

// Frees every fixture's user data when the library destroys the fixture.
// The goodbyes go on to the scene's own listener, so that a grab joint
// destroyed along with its body (a bomb replaced while held) is forgotten,
// and names and the editor's selection go with what they name.
class MyDestructionListenerR : public b2DestructionListener {
public:
    ~MyDestructionListenerR() override = default;
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture* fixture) override;

    DestructionListener* m_next = nullptr;
};

class TDRTire {
public:
    explicit TDRTire(b2World* world);

    void addArea(GroundAreaFUDR* area);
    void removeArea(GroundAreaFUDR* area);
    void refreshTraction();

    b2Vec2 getLateralVelocity() const;
    b2Vec2 getForwardVelocity() const;
    float getForwardSpeed() const;

    void dampAndDrag();
    void driveAndGrip(int keyState);

    b2Body* m_body;
    float m_topForwardSpeed;
    float m_topReverseSpeed;
    float m_driveForce;
    float m_impulseLimit;
    std::set<GroundAreaFUDR*> m_touchedAreas;
    float m_traction;
    float m_drag;
};

class TDRCar {
public:
    explicit TDRCar(b2World* world);
    // Destroys the tires' bodies (and with them their joints and contacts)
    // and frees the tires; the car body stays in the world.
    ~TDRCar();

    void steer(int keyState);

    b2Body* m_body;
    std::vector<TDRTire*> m_tireList;
    b2RevoluteJoint* m_frontLeftJoint;
    b2RevoluteJoint* m_frontRightJoint;
};

class kovrel_TopdownCarRaceTrack : public Test {
public:
    enum { TDC_LEFT = 0x1, TDC_RIGHT = 0x2, TDC_UP = 0x4, TDC_DOWN = 0x8 };

    kovrel_TopdownCarRaceTrack();
    ~kovrel_TopdownCarRaceTrack() override;

    static Test* Create() { return new kovrel_TopdownCarRaceTrack; }

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    bool MayDelete(const b2Joint* joint, std::string* why) const override;
    SceneView StartView() const override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    void KeyboardUp(unsigned char key) override;

    int m_keyState;
    MyDestructionListenerR m_raceListener;
    TDRCar* m_car;
    bool m_trackLoaded;

protected:
    // The track is a file, stepped behind the guard: the car, which the
    // scene built on it, goes back to the start instead of being removed.
    bool KeepGuardedBody(const sarnex::Hazard& hazard, std::vector<std::string>* lines) override;
    void GuardReported(const std::vector<std::string>& lines) override;

private:
    void tireVsGroundArea(b2Contact* contact, bool began);
    void returnCarToStart();

    // Whether this frame's step put the car back already.
    bool m_carReturned = false;
    // The last removal, shown for a few seconds.
    std::string m_removalNote;
    int m_removalNoteSteps = 0;
};
