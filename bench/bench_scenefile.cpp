// The scene file reader and writer on N copies of the world with every kind
// of object (7 bodies, 9 fixtures and 11 joints each, with names), each
// measured against a baseline in the same run:
//  - FileRead/B, for B = 1,000, 10,000 and 100,000 bodies (1.6, 16 and
//    160 MB): readFile against the floor of reading the file's bytes,
//    simdjson's parse of them (comments blanked beforehand, as simdjson
//    takes none) and building the same world with Box2D calls, names
//    included ("vs_floor"; "floor_ms" its time), and at 1,000 and 10,000
//    against jsoncpp's read of the same text, the reader before the fast
//    parser ("vs_jsoncpp"); the peak memory of readFile beyond what the
//    process holds before it, per MB of file ("peak_mb_per_mb", the file's
//    text included), and what the world it leaves takes
//    ("world_mb_per_mb");
//  - ReadScaling: readFile from 1,000 to 10,000 and from 10,000 to 100,000
//    bodies (the larger's time over the smaller's: 10 is linear);
//  - HostileRead: files that today's reader took whole into jsoncpp's tree:
//    a 20 MB file of ignored data ({"custom":[0,0,...]}, ten million zeros)
//    and the 100,000-body file with a syntax error at its last line, each
//    with its time and peak memory ("peak_mb", "peak_mb_per_mb");
//  - SceneWrite: writeToString against jsoncpp's styled write of the
//    document already built as a Json::Value ("ratio");
//  - FileWrite/B, for B = 1,000, 10,000 and 100,000 bodies (1.6, 16 and
//    160 MB): writeToFile against writeToString ("file_vs_string") and
//    against the floor of the same bytes written into a file the same way,
//    a temporary file in pieces, flushed and renamed ("io_floor_ms";
//    "file_vs_string_and_floor" is writeToFile over both together, below 1
//    where writing overlaps making the text), with the peak memory each
//    takes beyond the world per MB of text ("file_peak_mb_per_mb",
//    "string_peak_mb_per_mb"; the file writer keeps its few piece buffers,
//    1.3 MB, from one write to the next, which the peak of a write after
//    the first does not count);
//  - FileWriteScaling: writeToFile and writeToString from 1,000 to 10,000
//    and from 10,000 to 100,000 bodies (the larger's time over the
//    smaller's: 10 is linear).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <simdjson.h>

#include "scenefile/FileAccess.h"
#include "scenefile/SafeFile.h"
#include "scenefile/Sarnex.h"
#include "tests/EveryKindWorld.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The world and the registry that holds its names. Warm starting is off,
// so that reading the document has no notes to print.
struct NamedWorld {
    explicit NamedWorld(int copies) : names(false), world(buildEveryKindWorld(names, copies)) {
        world->SetWarmStarting(false);
    }
    Sarnex names;
    std::unique_ptr<b2World> world;
};

struct Document {
    std::string text;
    Json::Value value;
};

Document documentOf(int copies) {
    NamedWorld w(copies);
    Document d;
    d.value = w.names.b2j(w.world.get());
    d.text = w.names.writeToString(w.world.get());
    return d;
}

// The write and its baseline.
double timeWrite(NamedWorld& w) {
    const auto t0 = Clock::now();
    std::string text = w.names.writeToString(w.world.get());
    benchmark::DoNotOptimize(text.data());
    return seconds(t0, Clock::now());
}

double timeStyledWrite(const Json::Value& value) {
    const auto t0 = Clock::now();
    Json::StyledWriter writer;
    std::string text = writer.write(value);
    benchmark::DoNotOptimize(text.data());
    return seconds(t0, Clock::now());
}

// Each iteration times the baseline and the subject back to back; the
// ratio compares the fastest of each, which other load on the machine
// disturbs least.
void SceneWrite(benchmark::State& state) {
    const int n = int(state.range(0));
    NamedWorld world(n);
    const Document doc = documentOf(n);
    double subject = 1e30;
    double baseline = 1e30;
    for (auto _ : state) {
        baseline = std::min(baseline, timeStyledWrite(doc.value));
        const double t = timeWrite(world);
        subject = std::min(subject, t);
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = subject / baseline;
}

// ---- writing files -----------------------------------------------------------

// Copies of the every-kind world (7 bodies each) for a number of bodies.
int copiesFor(int bodies) {
    return (bodies + 6) / 7;
}

// A folder for the files written, on the disk that holds the system's
// temporary folder, removed at the end.
class FileFolder {
public:
    FileFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-scenefile-XXXXXX").string();
        m_path = ::mkdtemp(&pattern[0]) ? pattern : std::string(".");
    }
    ~FileFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

double timeFileWrite(NamedWorld& w, const std::string& path) {
    const auto t0 = Clock::now();
    w.names.writeToFile(w.world.get(), path.c_str());
    return seconds(t0, Clock::now());
}

// The floor: the finished bytes written as writeToFile writes them.
double timeBytesWrite(const std::string& text, const std::string& path) {
    const size_t piece = 256 * 1024;
    const auto t0 = Clock::now();
    SafeFileWriter file;
    if (file.open(path.c_str())) {
        for (size_t at = 0; at < text.size(); at += piece) {
            file.write(text.data() + at, std::min(piece, text.size() - at));
        }
        file.commit();
    }
    return seconds(t0, Clock::now());
}

// Kilobytes of the process's resident memory: now, or the peak since the
// last reset.
long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0) {
            return std::atol(line.c_str() + n);
        }
    }
    return 0;
}

// The peak memory that `write` takes beyond what the process holds before
// it, in MB per MB of `bytes`; 0 where the system cannot reset its peak.
template <typename F>
double peakPerMB(F write, size_t bytes) {
    ::malloc_trim(0);  // what the allocator keeps would hide the peak
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = residentKiB("VmRSS:");
    write();
    const long peak = residentKiB("VmHWM:");
    return peak > 0 ? double(peak - before) * 1024.0 / double(bytes) : 0.0;
}

void FileWrite(benchmark::State& state) {
    const int bodies = int(state.range(0));
    NamedWorld world(copiesFor(bodies));
    FileFolder folder;
    const std::string path = folder.file("world.json");
    const std::string floorPath = folder.file("bytes.json");
    std::string text = world.names.writeToString(world.world.get());
    double file = 1e30, string = 1e30, bytes = 1e30;
    for (auto _ : state) {
        string = std::min(string, timeWrite(world));
        const double t = timeFileWrite(world, path);
        file = std::min(file, t);
        bytes = std::min(bytes, timeBytesWrite(text, floorPath));
        state.SetIterationTime(t);
    }
    state.counters["file_vs_string"] = file / string;
    state.counters["io_floor_ms"] = bytes * 1e3;
    state.counters["file_vs_string_and_floor"] = file / (string + bytes);
    state.counters["bytes"] = double(text.size());
    const size_t size = text.size();
    std::string().swap(text);
    state.counters["file_peak_mb_per_mb"] =
        peakPerMB([&] { world.names.writeToFile(world.world.get(), path.c_str()); }, size);
    state.counters["string_peak_mb_per_mb"] = peakPerMB(
        [&] {
            std::string t = world.names.writeToString(world.world.get());
            benchmark::DoNotOptimize(t.data());
        },
        size);
}

void FileWriteScaling(benchmark::State& state) {
    NamedWorld small(copiesFor(1000)), middle(copiesFor(10000)), large(copiesFor(100000));
    NamedWorld* worlds[3] = {&small, &middle, &large};
    FileFolder folder;
    const std::string path = folder.file("world.json");
    double file[3] = {1e30, 1e30, 1e30}, string[3] = {1e30, 1e30, 1e30};
    for (auto _ : state) {
        double total = 0.0;
        for (int i = 0; i < 3; ++i) {
            string[i] = std::min(string[i], timeWrite(*worlds[i]));
            const double t = timeFileWrite(*worlds[i], path);
            file[i] = std::min(file[i], t);
            total += t;
        }
        state.SetIterationTime(total);
    }
    state.counters["file_10x_from_1k"] = file[1] / file[0];
    state.counters["file_10x_from_10k"] = file[2] / file[1];
    state.counters["string_10x_from_1k"] = string[1] / string[0];
    state.counters["string_10x_from_10k"] = string[2] / string[1];
}

// ---- reading files -----------------------------------------------------------

// The document of a world for a number of bodies in a file, and the same
// text with its comments blanked, padded for simdjson.
struct ReadCase {
    explicit ReadCase(int bodies, const FileFolder& folder)
        : copies(copiesFor(bodies)), path(folder.file(("read-" + std::to_string(bodies) + ".json").c_str())) {
        NamedWorld w(copies);
        const std::string text = w.names.writeToString(w.world.get());
        bytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
        std::string plain = text;
        blankComments(&plain);
        json = simdjson::padded_string(plain);
    }
    // The writer's comments stand after a body's type, outside strings.
    static void blankComments(std::string* text) {
        bool inString = false;
        for (size_t i = 0; i < text->size(); ++i) {
            char& c = (*text)[i];
            if (inString) {
                if (c == '\\') {
                    ++i;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '/' && i + 1 < text->size() && (*text)[i + 1] == '/') {
                for (; i < text->size() && (*text)[i] != '\n'; ++i) {
                    (*text)[i] = ' ';
                }
            }
        }
    }
    int copies;
    std::string path;
    size_t bytes = 0;
    simdjson::padded_string json;
};

// The reader's classic path, which takes the whole text into jsoncpp's
// tree.
class TreeReader : public Sarnex {
public:
    TreeReader() : Sarnex(false) {}
    sarnex::ReadResult read(const std::string& text) { return readDocumentWith(text, Parser::kJsonTree); }
};

double timeFileRead(const std::string& path) {
    const auto t0 = Clock::now();
    Sarnex s(false);
    sarnex::ReadResult r = s.readFile(path.c_str());
    const double t = seconds(t0, Clock::now());
    benchmark::DoNotOptimize(r.world.get());
    return t;
}

double timeTreeRead(const std::string& path) {
    std::string text;
    std::string why;
    readSceneText(path.c_str(), &text, &why);
    const auto t0 = Clock::now();
    TreeReader s;
    sarnex::ReadResult r = s.read(text);
    const double t = seconds(t0, Clock::now());
    benchmark::DoNotOptimize(r.world.get());
    return t;
}

// The floor: the file's bytes, simdjson's parse of them, and the same
// world built with Box2D calls; what is built goes after the clock stops,
// as the read's world does.
double timeFloor(const ReadCase& c, simdjson::dom::parser& parser) {
    const auto t0 = Clock::now();
    std::string text;
    std::string why;
    readSceneText(c.path.c_str(), &text, &why);
    simdjson::dom::element root;
    const simdjson::error_code error = parser.parse(c.json).get(root);
    benchmark::DoNotOptimize(error);
    std::unique_ptr<NamedWorld> world(new NamedWorld(c.copies));
    const double t = seconds(t0, Clock::now());
    benchmark::DoNotOptimize(world->world.get());
    return t;
}

// Kilobytes of resident memory now.
double residentMB() {
    return double(residentKiB("VmRSS:")) / 1024.0;
}

void FileRead(benchmark::State& state) {
    const int bodies = int(state.range(0));
    FileFolder folder;
    const ReadCase c(bodies, folder);
    simdjson::dom::parser parser;
    const bool withTree = bodies <= 10000;
    double read = 1e30, floor = 1e30, tree = 1e30;
    for (auto _ : state) {
        floor = std::min(floor, timeFloor(c, parser));
        const double t = timeFileRead(c.path);
        read = std::min(read, t);
        if (withTree) {
            tree = std::min(tree, timeTreeRead(c.path));
        }
        state.SetIterationTime(t);
    }
    state.counters["vs_floor"] = read / floor;
    state.counters["floor_ms"] = floor * 1e3;
    if (withTree) {
        state.counters["vs_jsoncpp"] = read / tree;
    }
    state.counters["bytes"] = double(c.bytes);
    // The peak of a read, and the world it leaves (kept to measure it).
    sarnex::ReadResult kept;
    const double before = [] {
        ::malloc_trim(0);
        return residentMB();
    }();
    state.counters["peak_mb_per_mb"] = peakPerMB(
        [&] {
            Sarnex s(false);
            kept = s.readFile(c.path.c_str());
        },
        c.bytes);
    ::malloc_trim(0);
    state.counters["world_mb_per_mb"] = (residentMB() - before) * 1048576.0 / double(c.bytes);
}

void ReadScaling(benchmark::State& state) {
    FileFolder folder;
    const ReadCase small(1000, folder), middle(10000, folder), large(100000, folder);
    const ReadCase* cases[3] = {&small, &middle, &large};
    double read[3] = {1e30, 1e30, 1e30};
    for (auto _ : state) {
        double total = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double t = timeFileRead(cases[i]->path);
            read[i] = std::min(read[i], t);
            total += t;
        }
        state.SetIterationTime(total);
    }
    state.counters["read_10x_from_1k"] = read[1] / read[0];
    state.counters["read_10x_from_10k"] = read[2] / read[1];
}

// 0: ten million zeros of ignored data; 1: the 100,000-body file with a
// syntax error on its last line.
void HostileRead(benchmark::State& state) {
    FileFolder folder;
    const std::string path = folder.file("hostile.json");
    size_t bytes = 0;
    if (state.range(0) == 0) {
        std::string text = "{\"custom\":[0";
        for (int i = 1; i < 10000000; ++i) {
            text += ",0";
        }
        text += "]}";
        bytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
    } else {
        NamedWorld w(copiesFor(100000));
        std::string text = w.names.writeToString(w.world.get());
        // "}" at the end of the root becomes "@".
        text[text.find_last_of('}')] = '@';
        bytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
    }
    size_t problems = 0;
    double peak = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        peak = peakPerMB(
            [&] {
                Sarnex s(false);
                problems = s.readFile(path.c_str()).problems.size();
            },
            bytes);
        state.SetIterationTime(seconds(t0, Clock::now()));
    }
    state.counters["peak_mb_per_mb"] = peak;
    state.counters["peak_mb"] = peak * double(bytes) / 1048576.0;
    state.counters["bytes"] = double(bytes);
    state.counters["problems"] = double(problems);
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

// Iterations and repetitions come from the command line
// (--benchmark_repetitions=5 reports each run, the median and the minimum).
BENCHMARK(FileRead)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadScaling)->UseManualTime()->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);
BENCHMARK(HostileRead)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SceneWrite)
    ->Arg(3000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FileWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FileWriteScaling)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
