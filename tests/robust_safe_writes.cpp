// Writes that nothing can make half done, under AddressSanitizer and
// UndefinedBehaviorSanitizer: a full disk, a file size limit and kill -9 in
// the middle of a save over a hard-linked file leave both names whole and
// no temporary file behind; the window's writes (Save, the settings file)
// refuse a FIFO at once instead of waiting for its reader; every file that
// cannot be opened says why; without unnamed temporary files, the named
// one goes on failures and signals.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "framework/SettingsFile.h"
#include "scenefile/SafeFile.h"
#include "scenefile/Sarnex.h"
#include "scenes/kovrel_SceneFile.h"
#include "tests/EveryKindWorld.h"

namespace {

namespace fs = std::filesystem;

// What a check in a child process found; empty when all held.
std::string expectEqual(const std::string& what, const std::string& got, const std::string& wanted) {
    if (got == wanted) {
        return "";
    }
    return what + ": got \"" + got.substr(0, 300) + "\", wanted \"" + wanted.substr(0, 300) + "\"\n";
}

// Runs `body` in a child process and returns what it reported, or why it
// did not report: it did not end within `seconds` (a wait on a file), or
// it died. With `disk` (root only), the child has a mount namespace of its
// own with a tmpfs of that many KiB at `mountAt` (read-only when asked),
// which goes with it.
struct Disk {
    const char* mountAt = nullptr;
    int kib = 0;
    bool readOnly = false;
};

std::string inChild(const std::function<std::string()>& body, int seconds, const Disk& disk = Disk()) {
    int report[2];
    if (::pipe(report) != 0) {
        return "no pipe";
    }
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        std::string found;
        if (disk.mountAt) {
            const std::string options = "size=" + std::to_string(disk.kib) + "k";
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", disk.mountAt, "tmpfs", disk.readOnly ? MS_RDONLY : 0, options.c_str()) !=
                    0) {
                found = std::string("no tmpfs: ") + std::strerror(errno);
            }
        }
        if (found.empty()) {
            found = body();
        }
        ssize_t ignored = ::write(report[1], found.data(), found.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ::close(report[0]);
        return "did not end within " + std::to_string(seconds) + " s: it waits on a file";
    }
    std::string found;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) {
        found.append(buffer, size_t(n));
    }
    ::close(report[0]);
    if (!WIFEXITED(status)) {
        return "the child died of signal " + std::to_string(WTERMSIG(status)) + "\n" + found;
    }
    return found;
}

bool mayMount() {
    return ::geteuid() == 0;
}

// A world whose document is about `copies` times 11 KB.
struct World {
    explicit World(int copies) : names(false), world(buildEveryKindWorld(names, copies)) {}
    Sarnex names;
    std::unique_ptr<b2World> world;
    std::string text() { return names.writeToString(world.get()); }
};

const std::string kOld = "{ \"old\" : \"the old text, whole\" }\n";

// The old file and a second name for it.
void makeLinked(const std::string& path, const std::string& link) {
    writeFile(path, kOld);
    fs::create_hard_link(path, link);
}

// The window's Save of the world in the file `from`, to `path`: the line it
// shows.
std::string windowSave(const std::string& from, const std::string& path) {
    SceneRunner runner;
    std::unique_ptr<Test> scene;
    stdoutOf([&] { scene.reset(kovrel_SceneFile::Open(from.c_str())); });
    std::string line;
    stderrOf([&] { line = kovrel_SceneFile::Save(scene.get(), path.c_str(), false).line; });
    return line;
}

}  // namespace

// A save that does not fit: on a nearly full disk (a small tmpfs, where
// root may mount one) and under a file size limit. The old file and its
// other hard link keep the old text, and no temporary file stays; the
// library, the window's Save and the settings file alike.
TEST(SafeWrites, AFullDiskOrASizeLimitLeavesBothHardLinksWhole) {
    World w(20);  // 220 KB of text
    Scratch scratch;
    const std::string source = scratch.path("source.json");
    w.names.writeToFile(w.world.get(), source.c_str());
    const std::string disk = scratch.path("disk");
    fs::create_directory(disk);

    struct Case {
        const char* name;
        bool fullDisk;
        const char* reason;
    };
    const Case cases[] = {
        {"a nearly full disk", true, "No space left on device"},
        {"a file size limit", false, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fullDisk && !mayMount()) {
            continue;  // the size limit shows the same path without root
        }
        Disk small;
        if (c.fullDisk) {
            small.mountAt = disk.c_str();
            small.kib = 128;
        }
        const std::string found = inChild(
            [&]() {
                std::string found;
                const std::string path = disk + "/level.json";
                const std::string link = disk + "/other.json";
                makeLinked(path, link);
                if (!c.fullDisk) {
                    struct rlimit limit = {100 * 1024, RLIM_INFINITY};
                    ::setrlimit(RLIMIT_FSIZE, &limit);
                }
                const std::string tail = std::string(" (write: ") + c.reason + "); the old file is unchanged";
                const std::string said = stdoutOf([&] { w.names.writeToFile(w.world.get(), path.c_str()); });
                found += expectEqual("writeToFile", said, "Could not write file " + path + tail + "\n");
                found += expectEqual("the window's Save", windowSave(source, path),
                                     "Not saved: Could not write file " + path + tail);
                found += expectEqual("the file", readFile(path), kOld);
                found += expectEqual("its other link", readFile(link), kOld);
                std::vector<std::string> names;
                for (const auto& e : fs::directory_iterator(disk)) {
                    names.push_back(e.path().filename().string());
                }
                std::sort(names.begin(), names.end());
                std::string listed;
                for (const std::string& name : names) {
                    listed += name + " ";
                }
                // The window's Save kept the old text as level.json~ first.
                found += expectEqual("the window's backup", readFile(path + "~"), kOld);
                found += expectEqual("the folder", listed, "level.json level.json~ other.json ");
                return found;
            },
            60, small);
        EXPECT_EQ(found, "");
    }
}

// kill -9 at random moments of a save over a hard-linked file: every time
// both names hold the old text whole, or the save was done (then the saved
// name holds the new text and the other the old). No temporary file stays,
// except where the kill fell between the two calls that name the finished
// text and rename it: then it holds all of the new text, and the next save
// of the file removes it.
TEST(SafeWrites, KillNineDuringASaveOverAHardLinkLeavesTheOldFileWhole) {
    World w(100);  // 1.1 MB of text
    Scratch scratch;
    const std::string path = scratch.path("level.json");
    const std::string link = scratch.path("other.json");
    const auto save = [&]() -> pid_t {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::cout.setstate(std::ios::badbit);  // the notice of the broken link
            w.names.writeToFile(w.world.get(), path.c_str());
            ::_exit(0);
        }
        return pid;
    };
    const auto freshFiles = [&] {
        fs::remove(path);
        fs::remove(link);
        makeLinked(path, link);
    };

    // How long a whole save takes here (the fastest of three, since the
    // machine may be busy).
    int status = 0;
    double whole = 1e9;
    for (int i = 0; i < 3; ++i) {
        freshFiles();
        const auto t0 = std::chrono::steady_clock::now();
        ::waitpid(save(), &status, 0);
        whole = std::min(whole, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const std::string text = readFile(path);
    ASSERT_GT(text.size(), 1000000u);
    ASSERT_EQ(readFile(link), kOld);

    // Kills at random moments within that time, until 20 of them fell
    // before the save's end; a save that ended first says it is faster.
    std::mt19937 random(23);
    int killed = 0, finished = 0, leftNamed = 0;
    for (int round = 0; round < 200 && killed < 20; ++round) {
        SCOPED_TRACE(round);
        freshFiles();
        const pid_t pid = save();
        std::this_thread::sleep_for(std::chrono::duration<double>(whole * double(random() % 1000) / 1000.0));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(readFile(link), kOld);
        const std::string now = readFile(path);
        if (WIFSIGNALED(status)) {
            ++killed;
            EXPECT_TRUE(now == kOld || now == text) << now.size();
        } else {
            ++finished;
            whole *= 0.8;
            EXPECT_EQ(now, text);
        }
        for (const std::string& name : scratch.entries()) {
            if (name != "level.json" && name != "other.json") {
                ++leftNamed;
                EXPECT_EQ(name.rfind(".scene-", 0), 0u) << name;
                EXPECT_EQ(readFile(scratch.path(name)), text) << name;
            }
        }
    }
    EXPECT_EQ(killed, 20);
    freshFiles();
    ::waitpid(save(), &status, 0);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"level.json", "other.json"}));
    std::cout << killed << " saves killed, " << finished << " finished, " << leftNamed
              << " times a named temporary file was left until the next save\n";
}

// A save over a hard-linked file that goes well replaces that name only:
// the other name keeps the old text, and the writer says so.
TEST(SafeWrites, ASaveOverAHardLinkSaysThatTheOtherNameKeepsTheOldText) {
    World w(1);
    Scratch scratch;
    const std::string path = scratch.path("level.json");
    const std::string link = scratch.path("other.json");
    const std::string notice = path + " is a file of its own now: its other hard link keeps the old text";

    makeLinked(path, link);
    EXPECT_EQ(stdoutOf([&] { w.names.writeToFile(w.world.get(), path.c_str()); }), notice + "\n");
    EXPECT_EQ(readFile(link), kOld);
    EXPECT_EQ(fs::hard_link_count(path), 1u);

    fs::remove(link);
    makeLinked(link, scratch.path("third.json"));
    fs::create_hard_link(link, scratch.path("fourth.json"));
    // The window keeps the old text as other.json~ too.
    EXPECT_EQ(windowSave(path, link),
              "Saved " + link + ": 7 bodies, 12 joints; " + link +
                  " is a file of its own now: its 2 other hard links keep the old text");
    EXPECT_EQ(readFile(scratch.path("third.json")), kOld);
    EXPECT_EQ(readFile(scratch.path("fourth.json")), kOld);
    EXPECT_EQ(readFile(link + "~"), kOld);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"fourth.json", "level.json", "other.json",
                                                           "other.json~", "third.json"}));
}

// The window's writes go to regular files and new ones only: a FIFO, or a
// link to one, is refused at once, and the FIFO stays a FIFO. (A tool's -o
// may still name one: its user chose to.)
TEST(SafeWrites, TheWindowsWritesRefuseAFifoWithoutWaiting) {
    World w(1);
    Scratch scratch;
    const std::string source = scratch.path("source.json");
    w.names.writeToFile(w.world.get(), source.c_str());
    const std::string fifo = scratch.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe", scratch.path("link"));
    const std::string settingsFifo = scratch.path("config/physics-demos/settings.json");
    fs::create_directories(fs::path(settingsFifo).parent_path());
    ASSERT_EQ(::mkfifo(settingsFifo.c_str(), 0600), 0);

    const std::string found = inChild(
        [&]() {
            std::string found;
            for (const std::string& target : {fifo, scratch.path("link")}) {
                found += expectEqual("Save", windowSave(source, target),
                                     "Not saved: Could not open file " + target +
                                         " for writing (is a FIFO, not a regular file)");
            }
            LastingSettings settings;
            bool written = true;
            const std::string said = stdoutOf([&] { written = writeSettingsFile(settingsFifo, settings); });
            found += expectEqual(
                "the settings", said,
                "Could not open file " + settingsFifo + " for writing (is a FIFO, not a regular file)\n");
            found += written ? "the settings were said to be written\n" : "";
            return found;
        },
        20);
    EXPECT_EQ(found, "");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(settingsFifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // The library's writeToFile, as a tool uses it, still writes into a
    // FIFO that someone reads.
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    w.names.writeToFile(w.world.get(), fifo.c_str());
    reader.join();
    EXPECT_EQ(received, readFile(source));
}

// Every file that cannot be opened for writing says why, in the library,
// the window's Save and the settings file alike.
TEST(SafeWrites, EveryFileThatCannotBeOpenedSaysWhy) {
    World w(1);
    Scratch scratch;
    const std::string source = scratch.path("source.json");
    w.names.writeToFile(w.world.get(), source.c_str());
    fs::create_directory(scratch.path("folder"));
    fs::create_symlink("missing/level.json", scratch.path("dangling"));
    fs::create_symlink("b", scratch.path("a"));
    fs::create_symlink("a", scratch.path("b"));
    fs::create_directory(scratch.path("readonly"));

    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        bool readOnlyDisk;
        bool settings;  // the settings writer makes missing folders
    };
    const std::string readOnly = scratch.path("readonly");
    const Case cases[] = {
        {"a folder", scratch.path("folder"), "Is a directory", false, true},
        {"a link into a missing folder", scratch.path("dangling"), "No such file or directory", false, true},
        {"a missing folder", scratch.path("missing/level.json"), "No such file or directory", false, false},
        {"a loop of links", scratch.path("a"), "Too many levels of symbolic links", false, true},
        {"a read-only file system", readOnly + "/level.json", "Read-only file system", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnlyDisk && !mayMount()) {
            continue;
        }
        Disk disk;
        if (c.readOnlyDisk) {
            disk.mountAt = readOnly.c_str();
            disk.kib = 64;
            disk.readOnly = true;
        }
        const std::string found = inChild(
            [&]() {
                const std::string line = "Could not open file " + c.path + " for writing (" + c.reason + ")";
                std::string found;
                found += expectEqual("writeToFile",
                                     stdoutOf([&] { w.names.writeToFile(w.world.get(), c.path.c_str()); }),
                                     line + "\n");
                found += expectEqual("Save", windowSave(source, c.path), "Not saved: " + line);
                if (c.settings) {
                    LastingSettings settings;
                    found += expectEqual("the settings",
                                         stdoutOf([&] { writeSettingsFile(c.path, settings); }), line + "\n");
                }
                return found;
            },
            20, disk);
        EXPECT_EQ(found, "");
    }
}

// Where the system has no unnamed files to give (here: no /proc to name one
// by), the temporary file has a name from the start; it still goes on a
// failure and when an ending signal stops the write, and a save that goes
// well leaves only the file.
TEST(SafeWrites, ANamedTemporaryFileGoesOnFailureAndOnSignals) {
    if (!mayMount()) {
        GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
    }
    World w(20);
    Scratch scratch;
    const std::string path = scratch.path("level.json");
    Disk noProc;
    noProc.mountAt = "/proc";
    noProc.kib = 16;
    const std::string found = inChild(
        [&]() {
            std::string found;
            found += ::access("/proc/self/fd", X_OK) == 0 ? "/proc is still there\n" : "";
            writeFile(path, kOld);
            struct rlimit saved;
            ::getrlimit(RLIMIT_FSIZE, &saved);
            struct rlimit limit = {100 * 1024, saved.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            found += expectEqual(
                "a size limit", stdoutOf([&] { w.names.writeToFile(w.world.get(), path.c_str()); }),
                "Could not write file " + path + " (write: File too large); the old file is unchanged\n");
            ::setrlimit(RLIMIT_FSIZE, &saved);
            found += expectEqual("after the size limit", readFile(path), kOld);

            const pid_t writer = ::fork();
            if (writer == 0) {
                SafeFileWriter file;
                file.open(path.c_str());
                file.write("{ \"new\" : ", 10);
                std::raise(SIGTERM);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(writer, &status, 0);
            found +=
                WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? "" : "SIGTERM did not end the write\n";
            found += expectEqual("after SIGTERM", readFile(path), kOld);

            found += expectEqual("a save",
                                 stdoutOf([&] { w.names.writeToFile(w.world.get(), path.c_str()); }), "");
            std::string listed;
            for (const auto& e : fs::directory_iterator(scratch.dir())) {
                listed += e.path().filename().string() + " ";
            }
            found += expectEqual("the folder", listed, "level.json ");
            return found;
        },
        30, noProc);
    EXPECT_EQ(found, "");
}

// The threads that write the pieces of temporary files wait between saves
// for the next one. Saves from several threads at once each have one, or,
// beyond the few that are kept, write their pieces themselves: after each
// save, of a new file or over the old one, the file holds its whole text,
// and no temporary file stays.
TEST(SafeWrites, SavesFromSeveralThreadsAtOnceAreEachWhole) {
    const int kThreads = 6;  // more than the writer threads kept
    Scratch scratch;
    std::vector<std::unique_ptr<World>> worlds;
    std::vector<std::string> paths, wanted;
    for (int i = 0; i < kThreads; ++i) {
        worlds.emplace_back(new World(10 + 10 * i));  // 110 to 660 KB: one to three pieces
        paths.push_back(scratch.path("level" + std::to_string(i) + ".json"));
        ASSERT_TRUE(
            worlds[size_t(i)]->names.writeFile(worlds[size_t(i)]->world.get(), paths.back().c_str()).ok());
        wanted.push_back(readFile(paths.back()));
    }
    std::vector<std::string> found(kThreads);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < size_t(kThreads); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 6; ++round) {
                if (round % 2 == 1) {
                    fs::remove(paths[i]);
                }
                const std::string what = "save " + std::to_string(round) + " of " + paths[i];
                if (!worlds[i]->names.writeFile(worlds[i]->world.get(), paths[i].c_str()).ok()) {
                    found[i] += what + ": not written\n";
                } else {
                    found[i] += expectEqual(what, readFile(paths[i]), wanted[i]);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::string& f : found) {
        EXPECT_EQ(f, "");
    }
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"level0.json", "level1.json", "level2.json",
                                                           "level3.json", "level4.json", "level5.json"}));
}

namespace {

World* g_savedAtExit = nullptr;
std::string g_pathAtExit;

void saveAtExit() {
    g_savedAtExit->names.writeFile(g_savedAtExit->world.get(), g_pathAtExit.c_str());
}

}  // namespace

// A forked child has none of its parent's writer threads, which wait for
// their next save in the parent: its saves start threads of their own
// instead of handing their pieces to none. A save from an exit handler
// still finds its thread waiting.
TEST(SafeWrites, AForkedChildAndAnExitHandlerSaveWhole) {
    World w(60);  // 660 KB of text: three pieces
    Scratch scratch;
    const std::string path = scratch.path("level.json");
    ASSERT_TRUE(w.names.writeFile(w.world.get(), path.c_str()).ok());  // the parent's threads wait now
    const std::string text = readFile(path);

    struct Case {
        const char* name;
        bool atExit;
    };
    for (const Case& c : {Case{"a forked child", false}, Case{"an exit handler", true}}) {
        SCOPED_TRACE(c.name);
        const std::string saved = scratch.path(c.atExit ? "at-exit.json" : "child.json");
        const std::string found = inChild(
            [&]() -> std::string {
                if (!w.names.writeFile(w.world.get(), saved.c_str()).ok()) {
                    return "the child's save failed\n";
                }
                if (c.atExit) {
                    fs::remove(saved);
                    g_savedAtExit = &w;
                    g_pathAtExit = saved;
                    std::atexit(saveAtExit);
                    std::exit(0);
                }
                return expectEqual("the child's save", readFile(saved), text);
            },
            30);
        EXPECT_EQ(found, "");
        EXPECT_EQ(expectEqual("the file", readFile(saved), text), "");
    }
}
