// The run-time settings that every scene reads, and a table with the default
// and the limits of each number the user sets. The panel clamps a typed
// value to the limits, the settings file refuses a value outside them, and
// scenetool's solver options use the same limits. This header needs only
// Box2D and has no code to link, so scenetool can include it without the
// rest of the framework.
#pragma once

#include <box2d/box2d.h>

// A number the user sets: what it starts at, and the range it is kept in.
template <typename T>
struct SettingLimits {
    T initial;
    T low;
    T high;
};

// Box2D takes any iteration count and runs that many solver passes. The
// velocity passes solve the contacts and joints: with none, bodies fall
// through each other, so at least one. The position passes only push
// overlapping bodies apart: with none, the world still runs, but Box2D
// never counts its positions as solved and no body falls asleep.
constexpr SettingLimits<int32> kVelIters = {8, 1, 500};
constexpr SettingLimits<int32> kPosIters = {3, 0, 100};
// The window's steps per second. scenetool steps files at the rates of
// other programs and keeps a wider range of its own.
constexpr SettingLimits<float> kHertz = {60.0f, 5.0f, 200.0f};

// Run-time settings. Switches are int32 0 or 1 because the panel's check
// boxes write them directly.
struct Settings {
    b2Vec2 viewCenter = b2Vec2(0.0f, 20.0f);
    float hertz = kHertz.initial;
    int32 velIters = kVelIters.initial;
    int32 posIters = kPosIters.initial;
    int32 drawShapes = 1;
    int32 drawJoints = 1;
    int32 drawAABBs = 0;
    int32 drawContactPoints = 0;
    int32 drawContactNormals = 0;
    int32 drawContactImpulses = 0;
    int32 drawFrictionImpulses = 0;
    int32 drawCentersOfMass = 0;
    int32 drawStatistics = 0;
    int32 drawProfile = 0;
    int32 warmStarting = 1;
    int32 timeOfImpact = 1;
    int32 subStepping = 0;
    int32 sleep = 1;
    int32 pause = 0;
    int32 singleStep = 0;
};
