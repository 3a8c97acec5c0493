// Storms of input for the robustness tests: a table of actions, each with a
// weight, from which a seeded random source draws one action at a time. A
// test runs its own loop (how many actions per frame, what it checks after
// each) over a table made of the shared rows below and rows of its own.
#pragma once

#include <box2d/box2d.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/Test.h"

class SceneRunner;

class Storm {
public:
    struct Action {
        const char* name;
        int weight;  // the odds of this row against the others of its table
        std::function<void()> run;
    };
    using Table = std::vector<Action>;

    explicit Storm(unsigned seed) : m_random(seed) {}

    // Runs one row of the table, drawn with the odds of the weights, and
    // returns its name for failure messages.
    const char* Act(const Table& table);

    // Whole numbers from low to high, both included.
    int Int(int low, int high);
    float Float(float low, float high);
    bool Chance(double p);
    b2Vec2 Point(const b2Vec2& lower, const b2Vec2& upper);
    unsigned char Key(const std::string& keys) {
        return static_cast<unsigned char>(keys[Int(0, static_cast<int>(keys.size()) - 1)]);
    }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Int(0, static_cast<int>(N) - 1)];
    }

private:
    std::mt19937 m_random;
};

// The rows every scene takes, acting on the scene a runner holds (looked up
// at each action, since a restart replaces it), at points of an area of
// the world.
class SceneStorm : public Storm {
public:
    SceneStorm(unsigned seed, SceneRunner& runner, const b2Vec2& lower, const b2Vec2& upper)
        : Storm(seed), m_runner(runner), m_lower(lower), m_upper(upper) {}

    // A point of the area.
    b2Vec2 Spot() { return Point(m_lower, m_upper); }

    // A key pressed or released, one of `keys`; without keys, any byte.
    Action Press(int weight, const std::string& keys = std::string());
    Action Release(int weight, const std::string& keys = std::string());
    // The mouse operations one at a time, so that a grab may last frames.
    Action MouseDown(int weight);
    Action MouseMove(int weight);
    Action MouseUp(int weight);
    // A grab moved and let go at once, and a bomb slingshot from a spot.
    Action Click(int weight);
    Action Slingshot(int weight);
    // A bomb at a spot with a velocity of up to `speed` on each axis.
    Action Bomb(int weight, float speed);
    // The bomb that the space key drops.
    Action DropBomb(int weight);
    // Paused a quarter of the time, a single step asked half the time.
    Action Pause(int weight);
    Action SingleStep(int weight);
    // A rate of 0 a quarter of the time, else from 5 to 200 Hertz.
    Action Hertz(int weight);
    // A new scene from the factory in place of the one there.
    Action Restart(int weight, TestCreateFcn* create);
    // One of the world's bodies, other than those `kept` names, destroyed.
    Action DestroyBody(int weight, std::function<bool(const b2Body*)> kept);
    Action Nothing(int weight);

private:
    Test* Scene() const;
    Settings& CurrentSettings() const;

    SceneRunner& m_runner;
    b2Vec2 m_lower;
    b2Vec2 m_upper;
};
