// Running scenes headless in tests: frames as the shell runs them, with
// everything drawn and printed kept in a recorder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/Test.h"
#include "tests/CommonSupport.h"

// The path of a file in the source tree (for data files and golden files).
std::string sourcePath(const std::string& relative);

class SceneRunner {
public:
    // Installs the recorder as the default drawing output, so scenes made
    // afterwards draw into it.
    SceneRunner();
    ~SceneRunner();

    // Takes ownership of the scene.
    void Set(Test* test);
    template <typename T>
    T* Make() {
        T* t = new T;
        Set(t);
        return t;
    }
    Test* Scene() const { return m_test.get(); }

    // One frame as the shell runs it: text line reset, Step, title. The
    // recorder holds what this frame drew.
    void Frame(const char* title = "Scene");
    void Frames(int n, const char* title = "Scene");

    Settings settings;
    DrawRecorder recorder;

private:
    std::unique_ptr<Test> m_test;
};

// The bodies and joints of a world and the fixtures of a body, in the order
// of their lists: the order of a document written from them, and of the
// objects of a world read from that document.
std::vector<b2Body*> worldBodies(b2World* world);
std::vector<b2Joint*> worldJoints(b2World* world);
std::vector<b2Fixture*> bodyFixtures(b2Body* body);

// Whether the body is still one of the world's (a scene's pointer to a
// destroyed body is not).
bool inWorld(b2World* world, const b2Body* body);

// Success when every body has a finite position, angle and velocity; else
// names the first that has not.
::testing::AssertionResult everyBodyFinite(b2World* world);

// What a body stands on, seen from the world alone: its touching contacts
// that take part in the solver.
int solidContacts(const b2Body* body);

// A fresh scratch folder as the working folder while this lives, with a
// copy of the race track or without (the race scene then builds its car on
// an empty plane); removed afterwards.
class ScratchFolder {
public:
    enum Track { kWithoutTrack, kWithTrack };
    explicit ScratchFolder(Track track);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::filesystem::path m_old;
    std::filesystem::path m_dir;
};
