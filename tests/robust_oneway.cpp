// Storms of keys, grabs, bombs, pauses, destroyed bodies and restarts on the
// one-way scenes; after every frame the passable contacts and the foot count
// must agree with what the world itself shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "scenes/kovrel_OneWayWalls.h"
#include "scenes/kovrel_OneWayWalls_demo.h"
#include "tests/TestSupport.h"

namespace {

// Touching contacts that the solver leaves out.
std::size_t passableInWorld(b2World* world) {
    std::size_t n = 0;
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        if (c->IsTouching() && !c->IsEnabled()) {
            ++n;
        }
    }
    return n;
}

int solidFootContacts(const kovrel_OneWayWalls_demo* level) {
    int n = 0;
    for (const b2ContactEdge* e = level->m_footBody->GetContactList(); e; e = e->next) {
        if (e->contact->IsTouching() && e->contact->IsEnabled()) {
            ++n;
        }
    }
    return n;
}

// Bodies the scene or the framework keeps pointers to must stay.
bool kept(const Test* scene, const b2Body* body) {
    if (body == scene->m_originBody || body == scene->m_bomb) {
        return true;
    }
    if (auto* walls = dynamic_cast<const kovrel_OneWayWalls*>(scene)) {
        return body == walls->m_ellipsePlatform || body == walls->m_verticalPlatform;
    }
    auto* level = dynamic_cast<const kovrel_OneWayWalls_demo*>(scene);
    return body == level->m_ellipsePlatform || body == level->m_verticalPlatform ||
           body == level->m_flipPlatform || body == level->m_playerBody || body == level->m_footBody;
}

template <typename Scene>
void storm(unsigned seed, int actions) {
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const unsigned char keys[] = {'a', 'd', 'w', 'a', 'd', 'w', 's', 'q', 0, 255};

    SceneRunner runner;
    Scene* scene = runner.Make<Scene>();
    for (int i = 0; i < actions; ++i) {
        const b2Vec2 p(uniform(-22.0f, 22.0f), uniform(-2.0f, 42.0f));
        switch (pick(12)) {
            case 0:
            case 1:
                scene->Keyboard(keys[pick(10)]);
                break;
            case 2:
                scene->KeyboardUp(keys[pick(10)]);
                break;
            case 3:
                scene->MouseDown(p);
                break;
            case 4:
                scene->MouseMove(p);
                break;
            case 5:
                scene->MouseUp(p);
                break;
            case 6:
                scene->LaunchBomb(p, b2Vec2(uniform(-200.0f, 200.0f), uniform(-200.0f, 200.0f)));
                break;
            case 7:
                runner.settings.pause = pick(4) == 0;
                runner.settings.singleStep = pick(2);
                break;
            case 8: {
                std::vector<b2Body*> bodies;
                for (b2Body* b : worldBodies(scene->m_world)) {
                    if (!kept(scene, b)) {
                        bodies.push_back(b);
                    }
                }
                if (!bodies.empty() && pick(8) == 0) {
                    scene->m_world->DestroyBody(bodies[pick(static_cast<int>(bodies.size()))]);
                }
                break;
            }
            case 9:
                if (pick(20) == 0) {
                    scene = runner.Make<Scene>();
                }
                break;
            default:
                break;
        }
        const int frames = 1 + pick(6);
        for (int k = 0; k < frames; ++k) {
            runner.Frame();
            ASSERT_EQ(scene->m_passable.Count(), passableInWorld(scene->m_world)) << "action " << i;
            if constexpr (std::is_same<Scene, kovrel_OneWayWalls_demo>::value) {
                ASSERT_GE(scene->m_footContacts, 0) << "action " << i;
                ASSERT_EQ(scene->m_footContacts, solidFootContacts(scene)) << "action " << i;
            }
        }
    }
    runner.settings.pause = 0;
}

}  // namespace

TEST(OneWayStorm, PlankScene) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        storm<kovrel_OneWayWalls>(seed, 600);
    }
}

TEST(OneWayStorm, Level) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        storm<kovrel_OneWayWalls_demo>(seed, 600);
    }
}

// Running, jumping and being dragged through planks for a long while keeps
// the foot count exact.
TEST(OneWayStorm, PlayerRunsAndJumpsForAMinute) {
    std::mt19937 random(7);
    SceneRunner runner;
    auto* level = runner.Make<kovrel_OneWayWalls_demo>();
    const unsigned char keys[] = {'a', 'd', 'w'};
    for (int frame = 0; frame < 3600; ++frame) {
        if (frame % 20 == 0) {
            const unsigned char key = keys[random() % 3];
            if (random() % 2) {
                level->Keyboard(key);
            } else {
                level->KeyboardUp(key);
            }
        }
        runner.Frame();
        ASSERT_GE(level->m_footContacts, 0) << frame;
        ASSERT_EQ(level->m_footContacts, solidFootContacts(level)) << frame;
    }
}
