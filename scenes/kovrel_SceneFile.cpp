#include "scenes/kovrel_SceneFile.h"

#include <iostream>

#include "scenefile/SafeFile.h"
#include "scenefile/Step.h"

namespace {

// A static body at the origin without fixtures: the origin body of the
// world the file was saved from. Taking it again keeps a world that is
// saved and opened again from gaining one such body each time.
b2Body* originBodyOf(b2World* world) {
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_staticBody && !b->GetFixtureList() && b->GetPosition() == b2Vec2(0.0f, 0.0f) &&
            b->GetAngle() == 0.0f) {
            return b;
        }
    }
    return nullptr;
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

kovrel_SceneFile::kovrel_SceneFile(const std::string& path) : m_path(path), m_names(false) {
    // Only regular files: a pipe would keep the window waiting for a writer.
    sarnex::ReadResult result = m_names.readFile(path.c_str(), Sarnex::Files::kRegularOnly);
    // The reader's classic messages, as every program that reads a scene
    // file prints them.
    std::cout << sarnex::messageText(result, path.c_str()) << std::flush;
    if (result.world) {
        m_read = true;
        b2World* world = result.world.release();
        AdoptWorld(world, originBodyOf(world));
    }
    // The lines of scenetool check, without the notes on the world's
    // switches.
    for (const sarnex::Problem& p : result.problems) {
        if (!sarnex::isSolverNote(p)) {
            m_problems.push_back(sarnex::formatProblem(path, p));
        }
    }
    for (const std::string& line : m_problems) {
        std::cerr << line << "\n";
    }
}

Test* kovrel_SceneFile::Open(const char* path) {
    return new kovrel_SceneFile(path ? path : "");
}

std::string kovrel_SceneFile::Save(Test* scene, const char* path) {
    const std::string file = path ? path : "";
    std::string line;
    // What would not read back (a body that left the range since the last
    // step, a state that overflowed) is not written.
    const std::vector<sarnex::Hazard> unreadable = sarnex::readBackHazards(scene->m_world, 1);
    if (file.empty()) {
        line = "Not saved: the file name is empty";
    } else if (!unreadable.empty()) {
        line = "Not saved: " + unreadable[0].message + " (" + file + " would not read back)";
    } else {
        // An opened file's names go back into the file; floats are written
        // bit exact.
        kovrel_SceneFile* opened = dynamic_cast<kovrel_SceneFile*>(scene);
        Sarnex plain(false);
        Sarnex& writer = opened ? opened->m_names : plain;
        // Only to a regular file or a new one: nothing here waits for a
        // reader of a FIFO.
        SafeFileWriter out;
        if (out.open(file.c_str(), WriteTargets::kRegularFiles) &&
            writer.writeDocument(scene->m_world, out, Sarnex::Layout::kString).written) {
            line = "Saved " + file + ": " + counted(scene->m_world->GetBodyCount(), "body", "bodies") + ", " +
                   counted(scene->m_world->GetJointCount(), "joint", "joints");
            if (!out.notice().empty()) {
                line += "; " + out.notice();
            }
        } else {
            line = "Not saved: " + out.failure();
        }
    }
    std::cerr << line << "\n";
    return line;
}

void kovrel_SceneFile::Step(Settings* settings) {
    const int count = static_cast<int>(m_problems.size());
    const int shown = count <= kShownProblems + 1 ? count : kShownProblems;
    for (int i = 0; i < shown; ++i) {
        PrintLine("%s", m_problems[i].c_str());
    }
    if (count > shown) {
        PrintLine("... and %d more (all on standard error)", count - shown);
    }
    Test::Step(settings);
}

// What the guard took out goes on the list, after the file's problems.
void kovrel_SceneFile::GuardReported(const std::vector<std::string>& lines) {
    m_problems.insert(m_problems.end(), lines.begin(), lines.end());
}
