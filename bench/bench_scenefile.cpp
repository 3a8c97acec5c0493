// The scene file reader and writer on N copies of the world with every kind
// of object (7 bodies, 9 fixtures and 11 joints each, with names), each
// measured against a baseline in the same run:
//  - SceneRead: readFromString against jsoncpp's bare parse of the same text
//    plus building the same Box2D objects and names directly ("ratio"
//    counter);
//  - SceneWrite: writeToString against jsoncpp's styled write of the
//    document already built as a Json::Value ("ratio");
//  - SceneScaling: reading at N = 300 and N = 3,000 ("read_scaling": the
//    larger's time over the smaller's);
//  - FileWrite/B, for B = 1,000, 10,000 and 100,000 bodies (1.6, 16 and
//    160 MB): writeToFile against writeToString ("file_vs_string") and
//    against the floor of the same bytes written into a file the same way,
//    a temporary file in pieces, flushed and renamed ("io_floor_ms";
//    "file_vs_string_and_floor" is writeToFile over both together, below 1
//    where writing overlaps making the text), with the peak memory each
//    takes beyond the world per MB of text ("file_peak_mb_per_mb",
//    "string_peak_mb_per_mb");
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

// The two timed steps of each comparison.
double timeRead(const std::string& text) {
    const auto t0 = Clock::now();
    {
        Sarnex s(false);
        std::unique_ptr<b2World> world(s.readFromString(text));
        benchmark::DoNotOptimize(world.get());
    }
    return seconds(t0, Clock::now());
}

// The same steps in the same order as the reader: parse, build the world
// and its names while the tree is there, free the tree, then (as the
// caller does) the world and the names.
double timeParseAndBuild(const std::string& text, int copies) {
    const auto t0 = Clock::now();
    {
        std::unique_ptr<NamedWorld> world;
        {
            Json::Value root;
            Json::Reader reader;
            reader.parse(text, root, true);
            benchmark::DoNotOptimize(root);
            world.reset(new NamedWorld(copies));
            benchmark::DoNotOptimize(world.get());
        }
    }
    return seconds(t0, Clock::now());
}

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
void SceneRead(benchmark::State& state) {
    const int n = int(state.range(0));
    const Document doc = documentOf(n);
    double subject = 1e30;
    double baseline = 1e30;
    for (auto _ : state) {
        baseline = std::min(baseline, timeParseAndBuild(doc.text, n));
        const double t = timeRead(doc.text);
        subject = std::min(subject, t);
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = subject / baseline;
    state.counters["bytes"] = double(doc.text.size());
}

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

// Each iteration times every case once; the scaling compares the fastest
// of each over the iterations, like the two ratios above.
void SceneScaling(benchmark::State& state) {
    const Document small = documentOf(300);
    const Document large = documentOf(3000);
    double readSmall = 1e30, readLarge = 1e30;
    for (auto _ : state) {
        readSmall = std::min(readSmall, timeRead(small.text));
        const double rl = timeRead(large.text);
        readLarge = std::min(readLarge, rl);
        state.SetIterationTime(rl);
    }
    state.counters["read_scaling"] = readLarge / readSmall;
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

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace

// Iterations and repetitions come from the command line
// (--benchmark_repetitions=5 reports each run, the median and the minimum).
BENCHMARK(SceneRead)
    ->Arg(3000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SceneWrite)
    ->Arg(3000)
    ->UseManualTime()
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SceneScaling)->UseManualTime()->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);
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
