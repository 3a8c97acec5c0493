#include "tests/TestSupport.h"

#include <sys/stat.h>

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
    m_test.reset();
    DebugDraw::SetDefaultOutput(nullptr);
}

void SceneRunner::Set(Test* test) {
    m_test.reset(test);
    m_test->m_draw.SetOutput(&recorder);
}

void SceneRunner::Frame(const char* title) {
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
    std::vector<b2Body*> bodies;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        bodies.push_back(b);
    }
    return bodies;
}
