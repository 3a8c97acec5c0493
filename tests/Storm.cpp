/*
 * Draws input at random and plays it on a running scene. Act picks a row of a table by weight and
 * runs its closure; the row builders below only pack a name, a weight and such a closure, so
 * nothing reaches the scene until the row is drawn. Every draw goes through the one generator
 * seeded in the constructor, so the order of draws decides the whole storm. The closures hold the
 * storm's `this`, so the storm must outlive the tables built from it.
 */
#include "tests/Storm.h"

#include "tests/TestSupport.h"

// Walks the rows, taking each weight off the draw until it falls inside one. With weights 3, 1, 2
// the draw is 0 to 5; a 4 becomes 1 after the first row and 0 after the second, so the third row
// runs. The weights must add up to at least 1, as Int needs low <= high.
const char* Storm::Act(const Table& table) {
    int total = 0;
    for (const Action& a : table) {
        total += a.weight;
    }
    int draw = Int(0, total - 1);
    for (const Action& a : table) {
        if (draw < a.weight) {
            a.run();
            return a.name;
        }
        draw -= a.weight;
    }
    return "nothing";
}

int Storm::Int(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

float Storm::Float(float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(m_random);
}

bool Storm::Chance(double p) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p;
}

b2Vec2 Storm::Point(const b2Vec2& lower, const b2Vec2& upper) {
    // x is drawn in its own statement because C++ leaves the order of evaluating arguments open;
    // two draws in one call could swap x and y between compilers for the same seed.
    const float x = Float(lower.x, upper.x);
    return b2Vec2(x, Float(lower.y, upper.y));
}

Test* SceneStorm::Scene() const {
    return m_runner.Scene();
}

Settings& SceneStorm::CurrentSettings() const {
    return m_runner.settings;
}

namespace {

// Key would ask Int for 0 to -1 on an empty string, so that case is taken here first.
unsigned char anyByteOr(Storm& storm, const std::string& keys) {
    return keys.empty() ? static_cast<unsigned char>(storm.Int(0, 255)) : storm.Key(keys);
}

}  // namespace

Storm::Action SceneStorm::Press(int weight, const std::string& keys) {
    return {"press", weight, [this, keys] { Scene()->Keyboard(anyByteOr(*this, keys)); }};
}

Storm::Action SceneStorm::Release(int weight, const std::string& keys) {
    return {"release", weight, [this, keys] { Scene()->KeyboardUp(anyByteOr(*this, keys)); }};
}

Storm::Action SceneStorm::MouseDown(int weight) {
    return {"mouse down", weight, [this] { Scene()->MouseDown(Spot()); }};
}

Storm::Action SceneStorm::MouseMove(int weight) {
    return {"mouse move", weight, [this] { Scene()->MouseMove(Spot()); }};
}

Storm::Action SceneStorm::MouseUp(int weight) {
    return {"mouse up", weight, [this] { Scene()->MouseUp(Spot()); }};
}

Storm::Action SceneStorm::Click(int weight) {
    return {"click", weight, [this] {
                // One spot is kept for all three calls, so the release comes back to the point of
                // the press after the move.
                const b2Vec2 p = Spot();
                Scene()->MouseDown(p);
                Scene()->MouseMove(p + b2Vec2(1.0f, 1.0f));
                Scene()->MouseUp(p);
            }};
}

Storm::Action SceneStorm::Slingshot(int weight) {
    return {"slingshot", weight, [this] {
                const b2Vec2 p = Spot();
                Scene()->ShiftMouseDown(p);
                Scene()->MouseUp(p + b2Vec2(0.5f, 0.0f));
            }};
}

Storm::Action SceneStorm::Bomb(int weight, float speed) {
    return {"bomb", weight, [this, speed] {
                const b2Vec2 p = Spot();
                // Drawn ahead of the call for the same reason as x in Point.
                const float vx = Float(-speed, speed);
                Scene()->LaunchBomb(p, b2Vec2(vx, Float(-speed, speed)));
            }};
}

Storm::Action SceneStorm::DropBomb(int weight) {
    return {"drop bomb", weight, [this] { Scene()->LaunchBomb(); }};
}

Storm::Action SceneStorm::Pause(int weight) {
    return {"pause", weight, [this] {
                CurrentSettings().pause = Int(0, 3) == 0;
                CurrentSettings().singleStep = Int(0, 1);
            }};
}

Storm::Action SceneStorm::SingleStep(int weight) {
    return {"single step", weight, [this] { CurrentSettings().singleStep = 1; }};
}

Storm::Action SceneStorm::Hertz(int weight) {
    return {"hertz", weight,
            [this] { CurrentSettings().hertz = Int(0, 3) == 0 ? 0.0f : Float(5.0f, 200.0f); }};
}

Storm::Action SceneStorm::Restart(int weight, TestCreateFcn* create) {
    // The factory runs before Set lets go of the old scene, so both scenes exist for a moment.
    return {"restart", weight, [this, create] { m_runner.Set(create()); }};
}

Storm::Action SceneStorm::DestroyBody(int weight, std::function<bool(const b2Body*)> kept) {
    return {"destroy body", weight, [this, kept] {
                std::vector<b2Body*> bodies;
                // Candidates are gathered first and one is destroyed afterwards, so the list isn't
                // changed while it is walked. When `kept` holds for every body, nothing is
                // destroyed and no number is drawn.
                for (b2Body* b : worldBodies(Scene()->m_world)) {
                    if (!kept(b)) {
                        bodies.push_back(b);
                    }
                }
                if (!bodies.empty()) {
                    Scene()->m_world->DestroyBody(bodies[Int(0, static_cast<int>(bodies.size()) - 1)]);
                }
            }};
}

Storm::Action SceneStorm::Nothing(int weight) {
    return {"nothing", weight, [] {}};
}
