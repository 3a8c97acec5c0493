// Storms of keys, grabs, bombs, pauses, destroyed bodies and restarts on the
// one-way scenes; after every frame the passable contacts and the foot count
// must agree with what the world itself shows.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "scenes/kovrel_OneWayWalls.h"
#include "scenes/kovrel_OneWayWalls_demo.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

// Touching contacts that the solver leaves out.
std::size_t passableInWorld(b2World* world) {
    std::size_t n = 0;
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        // Box2D enables a contact again each time it updates it, so a disabled flag seen after a
        // frame dates from the contact's latest update.
        if (c->IsTouching() && !c->IsEnabled()) {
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
    // Precondition: a scene that is not the plank scene must be the level, since this cast's
    // result is used without a null check. A further scene type needs its own branch above.
    auto* level = dynamic_cast<const kovrel_OneWayWalls_demo*>(scene);
    return body == level->m_ellipsePlatform || body == level->m_verticalPlatform ||
           body == level->m_flipPlatform || body == level->m_playerBody || body == level->m_footBody;
}

// Scene must offer Create and m_passable. A failed ASSERT returns from this function only, so the
// calling test still goes on to its next seed.
template <typename Scene>
void storm(unsigned seed, int actions) {
    SceneRunner runner;
    runner.Make<Scene>();
    SceneStorm storm(seed, runner, b2Vec2(-22.0f, -2.0f), b2Vec2(22.0f, 42.0f));
    // Built from a list of characters because a string literal would end at the '\0', which is
    // meant to be one of the keys. Listing a, d and w twice gives them six of the ten places.
    const std::string keys = {'a', 'd', 'w', 'a', 'd', 'w', 's', 'q', '\0', '\xff'};
    const Storm::Table table = {
        storm.Press(80, keys),
        storm.Release(40, keys),
        storm.MouseDown(40),
        storm.MouseMove(40),
        storm.MouseUp(40),
        storm.Bomb(40, 200.0f),
        storm.Pause(40),
        storm.DestroyBody(5, [&runner](const b2Body* b) { return kept(runner.Scene(), b); }),
        storm.Restart(2, Scene::Create),
        storm.Nothing(93),
    };
    for (int i = 0; i < actions; ++i) {
        const char* action = storm.Act(table);
        // Fetched again after every action, because a restart replaces the scene and an older
        // pointer would dangle.
        Scene* scene = static_cast<Scene*>(runner.Scene());
        const int frames = storm.Int(1, 6);
        for (int k = 0; k < frames; ++k) {
            runner.Frame();
            ASSERT_EQ(scene->m_passable.Count(), passableInWorld(scene->m_world))
                << "action " << i << ", " << action;
            // Discarded at compile time for the plank scene, which therefore needs no foot
            // members.
            if constexpr (std::is_same<Scene, kovrel_OneWayWalls_demo>::value) {
                ASSERT_GE(scene->m_footContacts, 0) << "action " << i << ", " << action;
                ASSERT_EQ(scene->m_footContacts, solidContacts(scene->m_footBody))
                    << "action " << i << ", " << action;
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
    SceneRunner runner;
    // This pointer can be kept for the whole run because the table below has no restart.
    auto* level = runner.Make<kovrel_OneWayWalls_demo>();
    SceneStorm storm(7u, runner, b2Vec2(-22.0f, -2.0f), b2Vec2(22.0f, 42.0f));
    const Storm::Table table = {storm.Press(1, "adw"), storm.Release(1, "adw")};
    for (int frame = 0; frame < 3600; ++frame) {
        // One key event every 20 frames makes 180 over the 3600 frames, leaving time to run, jump
        // and land in between.
        if (frame % 20 == 0) {
            storm.Act(table);
        }
        runner.Frame();
        ASSERT_GE(level->m_footContacts, 0) << frame;
        ASSERT_EQ(level->m_footContacts, solidContacts(level->m_footBody)) << frame;
    }
}
