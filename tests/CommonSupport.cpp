/*
 * Gives the test programs text files, throwaway folders, child processes, colour comparison and
 * box bodies. runProcess joins several of these: it makes a Scratch for captured output, forks,
 * lets the child redirect its streams and exec, then reads the capture files into strings before
 * the Scratch is destroyed and removes them. An empty string serves as the sign for failure or for
 * a default in several places, such as a scratch folder that could not be made or an output file
 * that was not named.
 */
#include "tests/CommonSupport.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file and one that did not open both insert nothing, so callers cannot tell them
    // apart by the result.
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text has left the buffer
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "physics-demos-test-XXXXXX").string();
    // mkdtemp writes the real name over the six X in place, so `pattern` is the folder's path
    // after success.
    m_dir = ::mkdtemp(&pattern[0]) ? pattern : std::string();
}

Scratch::~Scratch() {
    if (m_dir.empty()) {
        return;
    }
    std::error_code ignored;
    // Removing entries needs write permission on the folder holding them. Only the top folder gets
    // its rights back here. The error code overloads keep these calls from throwing in a
    // destructor.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_dir, ignored);
}

std::vector<std::string> Scratch::entries(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder.empty() ? m_dir : folder, error)) {
        names.push_back(e.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

void setLimit(int resource, rlim_t value) {
    // RLIM_INFINITY means the inherited limit is left as it is, not raised.
    if (value != RLIM_INFINITY) {
        struct rlimit r;
        r.rlim_cur = r.rlim_max = value;
        ::setrlimit(resource, &r);
    }
}

// Reads the pseudo terminal until the child has closed its side (EIO).
std::string readTerminal(int master) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            return text;
        }
        text.append(buffer, size_t(n));
    }
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    Scratch streams;
    // Only an unnamed output goes into the scratch folder; a named file is left for the caller and
    // `result.out` stays empty.
    const std::string outPath = options.out.empty() ? streams.path("out") : options.out;
    const std::string errPath = streams.path("err");
    int master = -1;
    int slave = -1;
    if (options.errOnTerminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ProcessResult none;
        none.err = "no pseudo terminal";
        return none;
    }

    // The argument vector is made before fork: the child only calls what is
    // safe after it.
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        // These pointers reach into `words`, which must stay unchanged until execv has used them.
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The files are opened before chdir, so relative paths in the options start from the
        // parent's folder. A relative program path is resolved by execv afterwards, from
        // `options.dir`.
        const int in = ::open(options.in.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err =
            options.errOnTerminal ? slave : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (master >= 0) {
            ::close(master);
        }
        if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) {
            ::_exit(127);
        }
        setLimit(RLIMIT_FSIZE, options.fileSize);
        setLimit(RLIMIT_AS, options.addressSpace);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProcessResult result;
    // The parent's copy of the slave must close first, or the read would never see the end.
    // Reading comes before waitpid so that a child filling the terminal's buffer is not left
    // blocked.
    if (options.errOnTerminal) {
        ::close(slave);
        if (pid > 0) {
            result.err = readTerminal(master);
        }
        ::close(master);
    }
    if (pid < 0) {
        result.err = "fork failed";
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (options.out.empty()) {
        result.out = readFile(outPath);
    }
    if (!options.errOnTerminal) {
        result.err = readFile(errPath);
    }
    return result;
}

bool sameColor(const b2Color& a, const b2Color& b, float tolerance) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

b2Body* addBox(b2World* world, b2BodyType type, const b2Vec2& at, float hx, float hy, float density,
               float angle) {
    b2BodyDef bd;
    bd.type = type;
    bd.position = at;
    bd.angle = angle;
    b2Body* body = world->CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    // Box2D clones the shape into the fixture, so the local `box` may go out of scope.
    body->CreateFixture(&box, density);
    return body;
}
