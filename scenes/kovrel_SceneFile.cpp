#include "scenes/kovrel_SceneFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "scenefile/SafeFile.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/WorldLimits.h"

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
    const std::string why = unreadable(path);
    if (!why.empty()) {
        m_problems.push_back("cannot be read: " + why);
    } else {
        KeepStdout keep;
        b2World* world = m_names.readFromFile(path.c_str());
        const std::string said = keep.Release();
        if (world) {
            m_read = true;
            AdoptWorld(world, originBodyOf(world));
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

std::string kovrel_SceneFile::Save(Test* scene, const char* path) {
    const std::string file = path ? path : "";
    std::string line;
    if (file.empty()) {
        line = "Not saved: the file name is empty";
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
            writer.writeDocument(scene->m_world, out, Sarnex::Layout::kString)) {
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
    for (const std::string& line : removed) {
        std::cout << line << std::endl;
        m_problems.push_back(line);
    }
}
