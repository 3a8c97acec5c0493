#include "scenes/kovrel_SceneFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "scenefile/SafeFile.h"
#include "scenefile/SceneLimits.h"
#include "scenefile/Step.h"

// jsoncpp 1.9 marks its styled writer deprecated; it is the one whose text
// the window's save writes.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The whole text of the regular file, for its backup; false with the
// reason when it cannot be had. Opened without waiting, so that a pipe put
// there meanwhile is found out before anything is read.
bool oldText(const std::string& path, std::string* text, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > scenelimits::kMaxFileBytes) {
        *why = "larger than " + std::to_string(scenelimits::kMaxFileBytes >> 20) + " MiB";
    } else {
        text->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < text->size()) {
            const ssize_t n = ::read(fd, &(*text)[done], text->size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n < 0) {
                    *why = std::strerror(errno);
                }
                break;
            }
            done += static_cast<size_t>(n);
        }
        text->resize(done);
    }
    ::close(fd);
    return why->empty();
}

// Before a file is replaced its old text is kept as FILE~, one backup, as
// text editors keep it: written safely, and only as a regular file (never
// into a pipe or a folder that is in the way). Nothing to keep when there
// is no file yet; false with the reason when it cannot be kept.
bool keepBackup(const std::string& path, std::string* failure) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    const std::string backup = path + "~";
    std::string text, why;
    if (!oldText(path, &text, &why)) {
        *failure = "Could not keep the old text of " + path + " as " + backup + " (" + why + ")";
        return false;
    }
    std::string written;
    if (!writeFileSafely(backup.c_str(), text, &written, WriteTargets::kRegularFiles)) {
        *failure = "Could not keep the old text as " + backup + ": " + written;
        return false;
    }
    return true;
}

}  // namespace

kovrel_SceneFile::kovrel_SceneFile(const std::string& path) : m_path(path) {
    // Only regular files: a pipe would keep the window waiting for a writer.
    // The names go straight into the scene's own, which a save writes again.
    sarnex::ReadResult result = Names().readFile(path.c_str(), Sarnex::Files::kRegularOnly);
    // The reader's classic messages, as every program that reads a scene
    // file prints them.
    std::cout << sarnex::messageText(result, path.c_str()) << std::flush;
    m_decimalFloats = result.floats == sarnex::FloatStyle::kDecimal;
    if (result.world) {
        m_read = true;
        m_leftOut = static_cast<int>(result.count(sarnex::Severity::kError));
        b2World* world = result.world.release();
        m_switches = switchesOf(world);
        // The grab gets an anchor body of its own, which a save leaves out:
        // no body of the file serves as one and goes missing.
        AdoptWorld(world);
    }
    // The lines of scenetool check without the notes on the world's
    // switches, and without the file's name, which the title shows.
    for (const sarnex::Problem& p : result.problems) {
        if (!sarnex::isSolverNote(p)) {
            m_problems.push_back(sarnex::formatProblem("", p));
        }
    }
    // Each problem once in the terminal: the classic messages above hold
    // most; the few they pass over follow on standard error.
    if (m_read) {
        for (const sarnex::Problem& p : result.problems) {
            if (!sarnex::isSolverNote(p) && !sarnex::hasMessageLine(p)) {
                std::cerr << sarnex::formatProblem(path, p) << "\n";
            }
        }
    }
}

Test* kovrel_SceneFile::Open(const char* path) {
    return new kovrel_SceneFile(path ? path : "");
}

FileWorld kovrel_SceneFile::Describe(Test* scene) {
    FileWorld world;
    if (const kovrel_SceneFile* opened = dynamic_cast<kovrel_SceneFile*>(scene)) {
        // What the read could not build, and what the guard took out since.
        world.leftOut = opened->m_leftOut + opened->GuardRemovals();
        world.read = !opened->m_read     ? ReadState::Failed
                     : world.leftOut > 0 ? ReadState::InPart
                                         : ReadState::Whole;
        world.decimalFloats = opened->m_decimalFloats;
    }
    return world;
}

kovrel_SceneFile::WorldSwitches kovrel_SceneFile::switchesOf(const b2World* world) {
    return {world->GetAllowSleeping(), world->GetWarmStarting(), world->GetContinuousPhysics(),
            world->GetSubStepping()};
}

// The document of the world into the open file, with the world's switches
// as given (null: as they run). The panel's switches run the world; setting
// the file's on the world for the write would not do, since a world that
// may not sleep wakes every body. Streamed piece by piece unless the
// switches differ, which the tree of the document takes.
bool kovrel_SceneFile::writeWorld(Sarnex& writer, b2World* world, const WorldSwitches* switches,
                                  SafeFileWriter& out) {
    const WorldSwitches running = switchesOf(world);
    if (!switches ||
        (running.allowSleep == switches->allowSleep && running.warmStarting == switches->warmStarting &&
         running.continuousPhysics == switches->continuousPhysics &&
         running.subStepping == switches->subStepping)) {
        return writer.writeDocument(world, out, Sarnex::Layout::kString).written;
    }
    // writeToString's text is jsoncpp's styled text of the tree.
    Json::Value document = writer.b2j(world);
    document["allowSleep"] = switches->allowSleep;
    document["warmStarting"] = switches->warmStarting;
    document["continuousPhysics"] = switches->continuousPhysics;
    document["subStepping"] = switches->subStepping;
    const std::string text = Json::StyledWriter().write(document);
    return out.write(text.data(), text.size()) && out.commit();
}

SaveResult kovrel_SceneFile::Save(Test* scene, const char* path, bool decimalFloats) {
    const std::string file = path ? path : "";
    SaveResult result;
    b2World* world = scene->m_world;
    // The scene's names (an opened file's, and those typed in the
    // inspector) go into the file; an opened file's world switches as the
    // file had them.
    kovrel_SceneFile* opened = dynamic_cast<kovrel_SceneFile*>(scene);
    Sarnex writer(decimalFloats);
    WorldNames& names = scene->Names();
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        const std::string body = names.getBodyName(b);
        if (!body.empty()) {
            writer.setBodyName(b, body.c_str());
        }
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            const std::string fixture = names.getFixtureName(f);
            if (!fixture.empty()) {
                writer.setFixtureName(f, fixture.c_str());
            }
        }
    }
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        const std::string joint = names.getJointName(j);
        if (!joint.empty()) {
            writer.setJointName(j, joint.c_str());
        }
    }
    // The mouse grab is the window's, not part of the world.
    writer.leaveOut(scene->GrabAnchor(), scene->m_grabJoint);

    // Only to a regular file or a new one: nothing here waits for a reader
    // of a FIFO. The old text is kept once the new file can be written, and
    // before it replaces the old one.
    SafeFileWriter out;
    std::string failure;
    // What would not read back (a body that left the range since the last
    // step, a state that overflowed) is not written; the grab is not.
    std::string unreadable;
    for (const sarnex::Hazard& h : sarnex::readBackHazards(world)) {
        if (!(h.body && writer.leavesOut(h.body)) && !(h.joint && writer.leavesOut(h.joint))) {
            unreadable = h.message;
            break;
        }
    }
    if (file.empty()) {
        result.line = "Not saved: the file name is empty";
    } else if (!unreadable.empty()) {
        result.line = "Not saved: " + unreadable + " (" + file + " would not read back)";
    } else if (!out.open(file.c_str(), WriteTargets::kRegularFiles)) {
        result.line = "Not saved: " + out.failure();
    } else if (!keepBackup(file, &failure)) {
        out.abandon("its old text could not be kept");
        result.line = "Not saved: " + failure;
    } else if (!writeWorld(writer, world, opened ? &opened->m_switches : nullptr, out)) {
        result.line = "Not saved: " + out.failure();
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
        if (!out.notice().empty()) {
            result.line += "; " + out.notice();
        }
    }
    std::cerr << result.line << "\n";
    return result;
}

void kovrel_SceneFile::Step(Settings* settings) {
    const int count = static_cast<int>(m_problems.size());
    const int shown = count <= kShownProblems + 1 ? count : kShownProblems;
    for (int i = 0; i < shown; ++i) {
        PrintWrapped(m_problems[i]);
    }
    if (count > shown) {
        PrintLine("... and %d more (all in the terminal)", count - shown);
    }
    Test::Step(settings);
}

// What the guard took out goes on the list, after the file's problems.
void kovrel_SceneFile::GuardReported(const std::vector<std::string>& lines) {
    m_problems.insert(m_problems.end(), lines.begin(), lines.end());
}
