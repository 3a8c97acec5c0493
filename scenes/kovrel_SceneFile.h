// A scene file as a scene: the world the file describes, run with every
// tool of the shell. The read's errors and warnings are listed on screen in
// the lines of scenetool check without the file's name (the first few,
// wrapped to the view, and a count of the rest). In the terminal each
// problem is said once: the reader's classic messages on standard output,
// and on standard error the few problems those pass over. A file that
// cannot be read at all leaves an empty world that says why.
#pragma once

#include <string>
#include <vector>

#include "framework/Shell.h"
#include "framework/Test.h"
#include "scenefile/Sarnex.h"

class kovrel_SceneFile : public Test {
public:
    explicit kovrel_SceneFile(const std::string& path);

    // The shell's hooks (SceneFileHooks): open a file as a scene, tell how
    // much of its file a scene's world holds, and write the running world of
    // any scene to a file.
    static Test* Open(const char* path);
    static FileWorld Describe(Test* scene);
    static SaveResult Save(Test* scene, const char* path, bool decimalFloats);

    void Step(Settings* settings) override;

    // Whether the file gave a world; the problems of the read, one line
    // each without the file's name, and what the guard took out since.
    bool Read() const { return m_read; }
    const std::vector<std::string>& Problems() const { return m_problems; }

    // As many problems as the screen shows; a line tells how many more.
    static const int kShownProblems = 5;

protected:
    void GuardReported(const std::vector<std::string>& lines) override;

private:
    // The world's own switches as the file set them; the panel's switches
    // run the world, but a save writes these back.
    struct WorldSwitches {
        bool allowSleep, warmStarting, continuousPhysics, subStepping;
    };
    static WorldSwitches switchesOf(const b2World* world);
    static bool writeWorld(Sarnex& writer, b2World* world, const WorldSwitches* switches,
                           SafeFileWriter& out);

    std::string m_path;
    bool m_read = false;
    bool m_decimalFloats = false;
    WorldSwitches m_switches = {true, true, true, false};
    // The elements of the file the read could not build (its errors).
    int m_leftOut = 0;
    std::vector<std::string> m_problems;
};
