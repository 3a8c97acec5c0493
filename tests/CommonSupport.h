// Test helpers that need neither the framework nor the scenes: files,
// scratch folders, child processes, colours and boxes. Every test program
// links them, the command line tests included.
#pragma once

#include <box2d/box2d.h>
#include <sys/resource.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What f() prints to the stream (std::cout or std::cerr).
template <typename F>
std::string printedBy(std::ostream& stream, F f) {
    std::ostringstream buffer;
    std::streambuf* old = stream.rdbuf(buffer.rdbuf());
    f();
    stream.rdbuf(old);
    return buffer.str();
}
template <typename F>
std::string stdoutOf(F f) {
    return printedBy(std::cout, f);
}
template <typename F>
std::string stderrOf(F f) {
    return printedBy(std::cerr, f);
}

// A new folder under the system's temporary folder, removed with all it
// holds when this goes (write permission first given back, for tests that
// take it away).
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    const std::string& dir() const { return m_dir; }
    // The names in the folder (or in another one), sorted.
    std::vector<std::string> entries(const std::string& folder = "") const;

private:
    std::string m_dir;
};

// How a child process runs: its standard input, where its output goes, its
// working folder and its limits.
struct ProcessOptions {
    std::string in = "/dev/null";
    // The file for standard output; empty: captured into ProcessResult::out.
    std::string out;
    // Standard error on a pseudo terminal instead of a file (still captured).
    bool errOnTerminal = false;
    // The working folder; empty: this process's.
    std::string dir;
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t addressSpace = RLIM_INFINITY;
};

struct ProcessResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs the program with the arguments (fork and exec, no shell) and waits
// for it. A program that cannot start exits with 127.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = ProcessOptions());

// Whether two colours match in every channel, alpha included, to within
// the tolerance.
bool sameColor(const b2Color& a, const b2Color& b, float tolerance = 1e-4f);

// A body of the type with one box fixture of half sizes (hx, hy), centred on
// `at` and turned by `angle`; Box2D's default friction and no sensor.
b2Body* addBox(b2World* world, b2BodyType type, const b2Vec2& at, float hx, float hy, float density = 1.0f,
               float angle = 0.0f);
