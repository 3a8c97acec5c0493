#include "scenes/kovrel_SceneFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "scenefile/Backup.h"
#include "scenefile/FloatStyle.h"
#include "scenefile/SafeFile.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/WorldLimits.h"

// jsoncpp 1.9 marks its styled writer deprecated; it is the one whose text
// the scene writer writes.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Larger files are not read: a scene file that size is not a level anyone
// made, and reading it could take all the memory there is.
const off_t kMaxFileBytes = off_t(scenelimits::kMaxFileBytes);

// Why the file cannot be read, in a few words; empty when it can. Only
// plain files are read: a folder would read as a parse error, and a pipe or
// a device might never end.
std::string unreadable(const std::string& path) {
    struct stat st;
    if (path.empty()) {
        return "no file name";
    }
    if (::stat(path.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return "is a folder";
    }
    if (!S_ISREG(st.st_mode)) {
        return "is not a plain file";
    }
    if (st.st_size > kMaxFileBytes) {
        return "is larger than " + std::to_string(scenelimits::kMaxFileBytes >> 20) + " MiB";
    }
    if (::access(path.c_str(), R_OK) != 0) {
        return std::strerror(errno);
    }
    return "";
}

// The serializer says what went wrong on standard output. While it works
// here, what it says is kept as well, to be shown in the window; it still
// reaches standard output when this ends.
class KeepStdout {
public:
    KeepStdout() : m_saved(std::cout.rdbuf(m_kept.rdbuf())) {}
    ~KeepStdout() { Release(); }
    std::string Release() {
        if (m_saved) {
            std::cout.rdbuf(m_saved);
            m_saved = nullptr;
            std::cout << m_kept.str() << std::flush;
        }
        return m_kept.str();
    }

private:
    std::ostringstream m_kept;
    std::streambuf* m_saved;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) {
            lines.push_back(line.substr(start));
        }
    }
    return lines;
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

kovrel_SceneFile::kovrel_SceneFile(const std::string& path) : m_path(path), m_names(false) {
    const std::string why = unreadable(path);
    if (!why.empty()) {
        m_problems.push_back("cannot be read: " + why);
    } else {
        m_decimalFloats = scenefile::floatStyleOfFile(path.c_str()) == scenefile::FloatStyle::Decimal;
        KeepStdout keep;
        b2World* world = m_names.readFromFile(path.c_str());
        const std::string said = keep.Release();
        if (world) {
            m_read = true;
            m_switches = switchesOf(world);
            // The grab gets an anchor body of its own, which a save leaves
            // out: no body of the file serves as one and goes missing.
            AdoptWorld(world);
            m_leftOut = static_cast<int>(m_names.readProblems().size());
            for (const Sarnex::ReadProblem& p : m_names.readProblems()) {
                m_problems.push_back((p.path.empty() ? "" : p.path + ": ") + p.reason);
            }
        } else {
            // The reader's first line names the file; jsoncpp's lines, which
            // say where the text went wrong, follow it. A document that
            // parsed can still be refused whole.
            const std::vector<Sarnex::ReadProblem>& problems = m_names.readProblems();
            if (said.compare(0, 15, "Failed to parse") == 0 || problems.empty()) {
                m_problems.push_back("not valid JSON");
                const std::vector<std::string> lines = linesOf(said);
                m_problems.insert(m_problems.end(), lines.begin() + (lines.empty() ? 0 : 1), lines.end());
            } else {
                const std::string& why = problems.back().reason;
                m_problems.push_back(why.compare(0, 9, "Could not") == 0 ? why : "refused: " + why);
            }
        }
    }
    for (const std::string& line : m_problems) {
        std::cerr << path << ": " << line << "\n";
    }
}

Test* kovrel_SceneFile::Open(const char* path) {
    return new kovrel_SceneFile(path ? path : "");
}

FileWorld kovrel_SceneFile::Describe(Test* scene) {
    FileWorld world;
    if (const kovrel_SceneFile* opened = dynamic_cast<kovrel_SceneFile*>(scene)) {
        world.read = !opened->m_read         ? ReadState::Failed
                     : opened->m_leftOut > 0 ? ReadState::InPart
                                             : ReadState::Whole;
        world.leftOut = opened->m_leftOut;
        world.decimalFloats = opened->m_decimalFloats;
    }
    return world;
}

kovrel_SceneFile::WorldSwitches kovrel_SceneFile::switchesOf(const b2World* world) {
    return {world->GetAllowSleeping(), world->GetWarmStarting(), world->GetContinuousPhysics(),
            world->GetSubStepping()};
}

// The document of the world with the world's switches as given. The panel's
// switches run the world; setting the file's on the world for the write
// would not do, since a world that may not sleep wakes every body.
std::string kovrel_SceneFile::documentWithSwitches(Sarnex& writer, b2World* world, const WorldSwitches& s) {
    const WorldSwitches running = switchesOf(world);
    if (running.allowSleep == s.allowSleep && running.warmStarting == s.warmStarting &&
        running.continuousPhysics == s.continuousPhysics && running.subStepping == s.subStepping) {
        return writer.writeToString(world);
    }
    // The writer's text is jsoncpp's styled text of its tree.
    Json::Value document = writer.b2j(world);
    document["allowSleep"] = s.allowSleep;
    document["warmStarting"] = s.warmStarting;
    document["continuousPhysics"] = s.continuousPhysics;
    document["subStepping"] = s.subStepping;
    return Json::StyledWriter().write(document);
}

namespace {

// Why a save must not write to the path, in a few words; empty when it may.
// Scene files are regular files, or new ones: writing into a pipe would
// wait for a reader, and a folder or a device is no place for a world.
std::string unwritable(const std::string& path) {
    struct stat st;
    if (path.empty()) {
        return "the file name is empty";
    }
    if (::stat(path.c_str(), &st) != 0) {
        return "";  // a new file (or a link to where one will be)
    }
    if (S_ISDIR(st.st_mode)) {
        return path + " is a folder";
    }
    if (!S_ISREG(st.st_mode)) {
        return path + " is not a regular file";
    }
    return "";
}

}  // namespace

SaveResult kovrel_SceneFile::Save(Test* scene, const char* path, bool decimalFloats) {
    const std::string file = path ? path : "";
    SaveResult result;
    const std::string refused = unwritable(file);
    if (!refused.empty()) {
        result.line = "Not saved: " + refused;
        std::cerr << result.line << "\n";
        return result;
    }
    b2World* world = scene->m_world;
    // An opened file's names go back into the file, and so do the world's
    // own switches as the file had them.
    kovrel_SceneFile* opened = dynamic_cast<kovrel_SceneFile*>(scene);
    Sarnex writer(decimalFloats);
    if (opened) {
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
            const std::string body = opened->m_names.getBodyName(b);
            if (!body.empty()) {
                writer.setBodyName(b, body.c_str());
            }
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                const std::string fixture = opened->m_names.getFixtureName(f);
                if (!fixture.empty()) {
                    writer.setFixtureName(f, fixture.c_str());
                }
            }
        }
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
            const std::string joint = opened->m_names.getJointName(j);
            if (!joint.empty()) {
                writer.setJointName(j, joint.c_str());
            }
        }
    }
    // The mouse grab is the window's, not part of the world.
    writer.leaveOut(scene->GrabAnchor(), scene->m_grabJoint);
    const std::string text =
        opened ? documentWithSwitches(writer, world, opened->m_switches) : writer.writeToString(world);

    std::string failure;
    if (!scenefile::keepBackup(file, &failure) || !writeFileSafely(file.c_str(), text, &failure)) {
        result.line = "Not saved: " + failure;
    } else {
        int bodies = 0, joints = 0;
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
            bodies += writer.leavesOut(b) ? 0 : 1;
        }
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
            joints += writer.leavesOut(j) ? 0 : 1;
        }
        result.saved = true;
        result.line = "Saved " + file + ": " + counted(bodies, "body", "bodies") + ", " +
                      counted(joints, "joint", "joints");
    }
    std::cerr << result.line << "\n";
    return result;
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
    removeWhatCannotBeStepped();
    Test::Step(settings);
}

// The world came from a file, and what it does may take it where Box2D
// cannot step it (a body flying off, a heap of bodies): that goes, with a
// line among the problems, and the scene goes on.
void kovrel_SceneFile::removeWhatCannotBeStepped() {
    std::vector<std::string> removed;
    const std::vector<StepHazard> left =
        removeStepHazards(m_world, &removed, [this](b2Body* body) { return body == m_bomb; });
    if (!left.empty()) {
        m_world->DestroyBody(m_bomb);
        m_bomb = nullptr;
        removed.push_back("Removed the bomb: " + left[0].reason);
    }
    m_leftOut += static_cast<int>(removed.size()) - (left.empty() ? 0 : 1);
    for (const std::string& line : removed) {
        std::cout << line << std::endl;
        m_problems.push_back(line);
    }
}
