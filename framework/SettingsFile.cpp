#include "framework/SettingsFile.h"

#include <json/json.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "scenefile/SafeFile.h"

const char* const kProgramName = "physics-demos";

namespace {

// The switches and counts that last, by their key in the file. One row for
// each; the limits of the counts are those of the settings' table.
struct SwitchKey {
    const char* key;
    int32 Settings::*field;
};

const SwitchKey kSwitches[] = {
    {"sleep", &Settings::sleep},
    {"warmStarting", &Settings::warmStarting},
    {"timeOfImpact", &Settings::timeOfImpact},
    {"subStepping", &Settings::subStepping},
    {"drawShapes", &Settings::drawShapes},
    {"drawJoints", &Settings::drawJoints},
    {"drawAABBs", &Settings::drawAABBs},
    {"drawContactPoints", &Settings::drawContactPoints},
    {"drawContactNormals", &Settings::drawContactNormals},
    {"drawContactImpulses", &Settings::drawContactImpulses},
    {"drawFrictionImpulses", &Settings::drawFrictionImpulses},
    {"drawCentersOfMass", &Settings::drawCentersOfMass},
    {"drawStatistics", &Settings::drawStatistics},
    {"drawProfile", &Settings::drawProfile},
};

struct CountKey {
    const char* key;
    int32 Settings::*field;
    SettingLimits<int32> limits;
};

const CountKey kCounts[] = {
    {"velIters", &Settings::velIters, kVelIters},
    {"posIters", &Settings::posIters, kPosIters},
};

// A window smaller than this is of no use; larger than this no screen is.
const int kWindowMin = 100, kWindowMax = 16384;

// A settings file is a few hundred bytes; anything much larger is not one.
const std::streamsize kMaxFileSize = 64 * 1024;
// The document is one flat object.
const int kMaxDepth = 4;

// How deep arrays and objects nest in the text, outside strings. Checked
// before parsing, since the parser recurses once for each level.
int nestingDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = b2Max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// 5, 200, 37.5: as the user would write the number.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool readInt(const Json::Value& root, const char* key, int low, int high, int* out, std::string* why) {
    if (!root.isMember(key)) {
        return true;
    }
    const Json::Value& v = root[key];
    if (!v.isInt() || v.asInt() < low || v.asInt() > high) {
        *why = std::string("\"") + key + "\" is not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
        return false;
    }
    *out = v.asInt();
    return true;
}

}  // namespace

std::string settingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] == '\0') {
            return std::string();
        }
        folder = std::string(home) + "/.config";
    }
    return folder + "/" + kProgramName + "/settings.json";
}

std::string settingsToText(const LastingSettings& s) {
    Json::Value root(Json::objectValue);
    root["scene"] = s.scene;
    root["hertz"] = s.hertz;
    for (const CountKey& c : kCounts) {
        root[c.key] = s.settings.*c.field;
    }
    for (const SwitchKey& k : kSwitches) {
        root[k.key] = s.settings.*k.field != 0;
    }
    root["windowWidth"] = s.width;
    root["windowHeight"] = s.height;
    Json::StyledWriter writer;
    return writer.write(root);
}

bool settingsFromText(const std::string& text, const TestRegistryEntry* entries, LastingSettings* out,
                      std::string* why) {
    if (nestingDepth(text) > kMaxDepth) {
        *why = "it nests too deep";
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["rejectDupKeys"] = true;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        *why = "it is not a JSON document";
        return false;
    }
    if (!root.isObject()) {
        *why = "it is not a JSON object";
        return false;
    }

    LastingSettings s = *out;
    if (root.isMember("scene")) {
        const Json::Value& v = root["scene"];
        if (!v.isString()) {
            *why = "\"scene\" is not a text";
            return false;
        }
        s.scene = v.asString();
        if (sceneRow(s.scene, entries) < 0) {
            *why = "\"scene\" names no scene";
            return false;
        }
    }
    if (root.isMember("hertz")) {
        const Json::Value& v = root["hertz"];
        const double hz = v.isNumeric() ? v.asDouble() : std::nan("");
        if (!(hz >= kHertz.low && hz <= kHertz.high)) {
            *why = "\"hertz\" is not a number from " + number(kHertz.low) + " to " + number(kHertz.high);
            return false;
        }
        s.hertz = static_cast<float>(hz);
    }
    for (const CountKey& c : kCounts) {
        int value = s.settings.*c.field;
        if (!readInt(root, c.key, c.limits.low, c.limits.high, &value, why)) {
            return false;
        }
        s.settings.*c.field = value;
    }
    for (const SwitchKey& k : kSwitches) {
        if (!root.isMember(k.key)) {
            continue;
        }
        if (!root[k.key].isBool()) {
            *why = std::string("\"") + k.key + "\" is not true or false";
            return false;
        }
        s.settings.*k.field = root[k.key].asBool() ? 1 : 0;
    }
    if (!readInt(root, "windowWidth", kWindowMin, kWindowMax, &s.width, why) ||
        !readInt(root, "windowHeight", kWindowMin, kWindowMax, &s.height, why)) {
        return false;
    }
    *out = s;
    return true;
}

namespace {

// A refused file would be replaced at the first change; it is moved beside
// it first, so that nothing the user wrote is lost. Only a regular file (or
// a link to one, which moves as a link): anything else is left where it is,
// and the writer refuses to write there.
std::string keepRefused(const std::string& path) {
    const std::string kept = path + ".bad";
    if (::rename(path.c_str(), kept.c_str()) != 0) {
        return std::string("; it could not be kept as ") + kept + ": " + std::strerror(errno);
    }
    return "; kept it as " + kept;
}

}  // namespace

bool readSettingsFile(const std::string& path, const TestRegistryEntry* entries, LastingSettings* out,
                      std::string* said) {
    if (path.empty()) {
        return false;
    }
    const auto tell = [said](const std::string& line) {
        std::cout << line << "\n";
        if (said) {
            *said = line;
        }
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;  // the first run
        }
        tell("Ignored the settings file " + path + ": " + std::strerror(errno) + "; using the defaults");
        return false;
    }
    std::string why;
    std::string text;
    if (!S_ISREG(st.st_mode)) {
        tell("Ignored the settings file " + path + ": it is not a plain file; using the defaults");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "it cannot be read";
    } else {
        text.resize(static_cast<size_t>(kMaxFileSize) + 1);
        in.read(&text[0], kMaxFileSize + 1);
        text.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) {
            why = "it cannot be read";
        } else if (static_cast<std::streamsize>(text.size()) > kMaxFileSize) {
            why = "it is too large";
        }
    }
    if (why.empty() && settingsFromText(text, entries, out, &why)) {
        return true;
    }
    tell("Ignored the settings file " + path + ": " + why + "; using the defaults" + keepRefused(path));
    return false;
}

bool writeSettingsFile(const std::string& path, const LastingSettings& s) {
    if (path.empty()) {
        return false;
    }
    // The configuration folder and the program's folder in it, as needed.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) == 0) {
            continue;
        }
        int error = errno;
        struct stat st;
        if (error == EEXIST && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            error = ENOTDIR;
        }
        if (error != EEXIST) {
            std::cout << "Could not make the folder " << folder
                      << " for the settings: " << std::strerror(error) << "\n";
            return false;
        }
    }
    // Only into a regular file or a new one: the window's thread must not
    // wait for a reader of a FIFO.
    std::string failure;
    if (!writeFileSafely(path.c_str(), settingsToText(s), &failure, WriteTargets::kRegularFiles)) {
        std::cout << failure << "\n";
        return false;
    }
    return true;
}

namespace {

bool windowSizeLasts(int w, int h) {
    return w >= kWindowMin && w <= kWindowMax && h >= kWindowMin && h <= kWindowMax;
}

// Whether the shell holds these lasting settings now; no copies, since it
// is asked every frame. A window collapsed to nothing (or grown past any
// screen) keeps the last size worth keeping.
bool shellHolds(const Shell& shell, const LastingSettings& s) {
    const ShellView& view = shell.view();
    const bool sameSize =
        !windowSizeLasts(view.width, view.height) || (s.width == view.width && s.height == view.height);
    // While a scene file is open no row is current; the row chosen last
    // is the one that lasts.
    const bool sameScene = !shell.entry() || s.scene == shell.entry()->name;
    if (!sameScene || s.hertz != shell.hertz() || !sameSize) {
        return false;
    }
    const Settings& settings = shell.settings();
    for (const CountKey& c : kCounts) {
        if (s.settings.*c.field != settings.*c.field) {
            return false;
        }
    }
    for (const SwitchKey& k : kSwitches) {
        if (s.settings.*k.field != settings.*k.field) {
            return false;
        }
    }
    return true;
}

}  // namespace

void SettingsKeeper::Start(const std::string& path, const Shell& shell, const LastingSettings& written) {
    m_path = path;
    m_shell = &shell;
    m_written = written;
    m_pending = written;
    m_quietFrames = 0;
}

LastingSettings SettingsKeeper::lastingNow() const {
    LastingSettings now = m_shell->Lasting();
    if (!m_shell->entry()) {
        now.scene = m_written.scene;
    }
    if (!windowSizeLasts(now.width, now.height)) {
        now.width = m_written.width;
        now.height = m_written.height;
    }
    return now;
}

void SettingsKeeper::Keep() {
    if (m_path.empty() || shellHolds(*m_shell, m_written)) {
        return;
    }
    if (!shellHolds(*m_shell, m_pending)) {
        m_pending = lastingNow();
        m_quietFrames = 0;
        return;
    }
    if (++m_quietFrames >= kQuietFrames) {
        Flush();
    }
}

void SettingsKeeper::Flush() {
    if (m_path.empty() || shellHolds(*m_shell, m_written)) {
        return;
    }
    // Written once whether or not it worked: a failure has printed its
    // message, and trying again every frame would repeat it.
    m_written = lastingNow();
    m_pending = m_written;
    writeSettingsFile(m_path, m_written);
}
