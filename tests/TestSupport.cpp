/*
 * Runs scenes frame by frame without a window, walks Box2D's lists for the checks, and gives tests
 * folders of their own. A SceneRunner owns one scene and the recorder it draws into; a scene must
 * be set before the first frame. Home and working folder belong to the whole process, so they
 * affect all code running in it.
 */
#include "tests/TestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#ifndef DEMO_SOURCE_DIR
#define DEMO_SOURCE_DIR "."
#endif

#ifndef DEMO_TEST_HOME
#define DEMO_TEST_HOME "/tmp/physics-demos-test-home"
#endif

namespace {

// Every test runs with a home of its own, set before any test starts, so
// that none reads or writes the settings of the person running them.
struct OwnHome {
    // Runs during static initialization, through g_ownHome. A folder left by an earlier run is
    // used again with what it holds, as mkdir's result is ignored.
    OwnHome() {
        ::mkdir(DEMO_TEST_HOME, 0700);
        ::setenv("HOME", DEMO_TEST_HOME, 1);
        ::setenv("XDG_CONFIG_HOME", DEMO_TEST_HOME "/.config", 1);
    }
};
const OwnHome g_ownHome;

}  // namespace

std::string sourcePath(const std::string& relative) {
    return std::string(DEMO_SOURCE_DIR) + "/" + relative;
}

SceneRunner::SceneRunner() {
    DebugDraw::SetDefaultOutput(&recorder);
}

SceneRunner::~SceneRunner() {
    // The scene goes while the recorder is still the default output; that output is then cleared
    // because the recorder ends with the runner.
    m_test.reset();
    DebugDraw::SetDefaultOutput(nullptr);
}

void SceneRunner::Set(Test* test) {
    // Deletes the scene held before, so pointers to it or into its world end here.
    m_test.reset(test);
    m_test->m_draw.SetOutput(&recorder);
}

void SceneRunner::Frame(const char* title) {
    // Cleared first, so after Frames(n) only the last frame is recorded.
    recorder.Clear();
    m_test->m_textY = 30;
    m_test->Step(&settings);
    m_test->DrawTitle(5, 15, title);
}

void SceneRunner::Frames(int n, const char* title) {
    for (int i = 0; i < n; ++i) {
        Frame(title);
    }
}

std::vector<b2Body*> worldBodies(b2World* world) {
    // A copy of the list, so a caller may destroy bodies while looping over it.
    std::vector<b2Body*> bodies;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        bodies.push_back(b);
    }
    return bodies;
}

std::vector<b2Joint*> worldJoints(b2World* world) {
    std::vector<b2Joint*> joints;
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        joints.push_back(j);
    }
    return joints;
}

std::vector<b2Fixture*> bodyFixtures(b2Body* body) {
    std::vector<b2Fixture*> fixtures;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        fixtures.push_back(f);
    }
    return fixtures;
}

// Compares addresses and never reads through `body`, so a pointer to a destroyed body may be
// passed.
bool inWorld(b2World* world, const b2Body* body) {
    const std::vector<b2Body*> bodies = worldBodies(world);
    return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
}

::testing::AssertionResult everyBodyFinite(b2World* world) {
    int i = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext(), ++i) {
        const b2Vec2 p = b->GetPosition();
        const b2Vec2 v = b->GetLinearVelocity();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(b->GetAngle()) ||
            !std::isfinite(v.x) || !std::isfinite(v.y)) {
            return ::testing::AssertionFailure() << "body " << i << " at (" << p.x << ", " << p.y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Counts contacts, not bodies: touching two fixtures of one body can add 2.
int solidContacts(const b2Body* body) {
    int n = 0;
    for (const b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
        if (e->contact->IsTouching() && e->contact->IsEnabled()) {
            ++n;
        }
    }
    return n;
}

ScratchFolder::ScratchFolder(Track track) : m_old(std::filesystem::current_path()) {
    std::string name = (std::filesystem::temp_directory_path() / "demo_test_XXXXXX").string();
    // mkdtemp replaces the X's in place. On failure m_dir stays empty and the working folder
    // unchanged, which the destructor checks.
    if (::mkdtemp(&name[0]) == nullptr) {
        ADD_FAILURE() << "no scratch folder: " << name;
        return;
    }
    m_dir = name;
    if (track == kWithTrack) {
        // Copied before the working folder changes, since sourcePath may be relative to the old
        // one.
        std::filesystem::copy_file(sourcePath("data/racetrack.json"), m_dir / "racetrack.json");
    }
    std::filesystem::current_path(m_dir);
}

ScratchFolder::~ScratchFolder() {
    if (m_dir.empty()) {
        return;
    }
    // Steps out of the folder before it is removed.
    std::filesystem::current_path(m_old);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}
