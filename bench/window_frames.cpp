// The frame in the real window (run under Xvfb by window_frames.sh): the
// shell's display callback with its parts timed apart - the world step (as
// the scene timed it: Box2D's, or the contact work of a step at rest), the
// debug drawing (the rest of the scene's frame: its own work, the guard,
// the world's drawing calls and sending them to OpenGL), the text, the
// panel and the buffer swap. Frame work is the callback without
// the swap.
//
// Every scene of the table, and worlds of 1, 100 and 1000 tiled copies of
// the settled explosions world (36 bodies each), opened from scene files as
// the program opens them, are measured with the window's drawing
// ("window"), with the drawing it replaced ("immediate", one primitive at a
// time) and, for the tiled worlds, with the window's drawing with every
// shape drawn whole ("whole", no level of detail), in the same run. Both
// halves of a ratio run the same frames of the same scene: each run builds
// the scene afresh, with the C library's random numbers started again, and
// runs the same number of frames. The tiled worlds are seen twice: from a
// scene's starting view (the first copy in view, the rest beside it), and
// fitted whole into the view as the program shows an opened file. The paced
// runs drive the window's own 60 Hz timer for a few seconds and count the
// frames shown; the biggest world seen whole once more with its points
// smoothed. The closing lines give the ratios and the rates.
//
// Flags beyond Google Benchmark's: --scratch=DIR (where the scene files go,
// default /tmp), --paced_seconds=S (default 3), --frames=N (the frames of a
// scene's run, default 300; fewer for the big worlds, at least 3).
#include <GL/freeglut.h>
#include <backends/imgui_impl_opengl2.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/ImmediateGLOutput.h"
#include "framework/FramePacer.h"
#include "framework/GLDrawOutput.h"
#include "framework/GlutAdapter.h"
#include "framework/Panel.h"
#include "framework/Shell.h"
#include "scenefile/Sarnex.h"
#include "scenes/TestEntries.h"
#include "scenes/kovrel_SceneFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string g_scratch = "/tmp";
double g_pacedSeconds = 3.0;
int g_frames = 300;
int g_window = 0;

GLDrawOutput g_batched;
ImmediateGLOutput g_immediate;
Shell* g_shell = nullptr;
Panel* g_panel = nullptr;

// The drawings compared: the window's; the window's with every shape drawn
// whole (as before its level of detail); the one it replaced.
enum class Drawing { Window, Whole, Immediate };
const char* const kDrawingNames[] = {"window", "whole", "immediate"};

std::string nameOf(Drawing d) {
    return kDrawingNames[static_cast<int>(d)];
}

DrawOutput* outputOf(Drawing d) {
    g_batched.SetLevelOfDetail(d == Drawing::Window);
    return d == Drawing::Immediate ? static_cast<DrawOutput*>(&g_immediate) : &g_batched;
}

// ---- the window host, with its parts timed ----------------------------------

// Does what the program's window host does, with either output, and times
// the end of the frame apart: gathered drawing and text, panel, swap.
class TimedHost : public ShellHost {
public:
    void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) override {
        *x = 0;
        *y = 0;
        *vw = w - kPanelWidth > 0 ? w - kPanelWidth : 0;
        *vh = h > 0 ? h : 0;
    }
    void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) override {
        if (batched()) {
            const ShellView& view = g_shell->view();
            g_batched.SetView(view.width, view.height, x, y, w, h, lower, upper);
        } else {
            ImmediateGLOutput::SetProjection(x, y, w, h, lower, upper);
        }
    }
    void BeginFrame() override {
        if (batched()) {
            g_batched.BeginFrame();
        } else {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
        }
    }
    void EndFrame() override {
        const ShellView& s = g_shell->view();
        if (batched()) {
            g_batched.EndFrame();
        }

        Clock::time_point t = Clock::now();
        const int now = glutGet(GLUT_ELAPSED_TIME);
        const float dt = (now - m_lastFrameMs) / 1000.0f;
        m_lastFrameMs = now;
        g_panel->MakeCurrent();
        ImGui_ImplOpenGL2_NewFrame();
        g_panel->Frame(dt);
        glViewport(0, 0, s.width, s.height);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        glViewport(s.tx, s.ty, s.tw, s.th);
        panelSeconds += since(t);

        t = Clock::now();
        glutSwapBuffers();
        swapSeconds += since(t);
    }
    void SyncLive() override {}
    void Exit(int) override {}

    bool batched() const { return drawing != Drawing::Immediate; }

    Drawing drawing = Drawing::Window;
    double panelSeconds = 0.0, swapSeconds = 0.0;

private:
    int m_lastFrameMs = 0;
};

TimedHost g_host;

// ---- scenes from scene files --------------------------------------------------

const int kSettleFrames = 900;

// The explosions world once it has come to rest, as a scene document.
Json::Value settledExplosions() {
    DebugDraw::SetDefaultOutput(nullptr);
    Settings settings;
    int row = 0;
    while (g_testEntries[row].factory != nullptr && std::strcmp(g_testEntries[row].name, "Explosions") != 0) {
        ++row;
    }
    if (g_testEntries[row].factory == nullptr) {
        return Json::Value();
    }
    std::unique_ptr<Test> scene(g_testEntries[row].factory());
    for (int i = 0; i < kSettleFrames; ++i) {
        scene->Step(&settings);
    }
    Sarnex writer(false);
    return writer.b2j(scene->m_world);
}

b2AABB worldBounds(const Json::Value& doc) {
    Sarnex codec(false);
    std::unique_ptr<b2World> world(codec.j2b2World(doc));
    b2AABB box;
    box.lowerBound.Set(0.0f, 0.0f);
    box.upperBound.Set(0.0f, 0.0f);
    bool first = true;
    for (b2Body* b = world ? world->GetBodyList() : nullptr; b; b = b->GetNext()) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            for (int c = 0; c < f->GetShape()->GetChildCount(); ++c) {
                b2AABB a;  // from the shape: a disabled body has no broad-phase box
                f->GetShape()->ComputeAABB(&a, b->GetTransform(), c);
                box = first ? a : (box.Combine(a), box);
                first = false;
            }
        }
    }
    return box;
}

// n copies of the world side by side in a square grid, the first where the
// world was.
Json::Value tiled(const Json::Value& doc, int n) {
    const b2AABB box = worldBounds(doc);
    const b2Vec2 pitch = (box.upperBound - box.lowerBound) + b2Vec2(5.0f, 5.0f);
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const Json::Value& bodies = doc["body"];
    const Json::Value& joints = doc["joint"];
    Sarnex codec(false);
    Json::Value out = doc;
    out["body"] = Json::Value(Json::arrayValue);
    out["joint"] = Json::Value(Json::arrayValue);
    for (int k = 0; k < n; ++k) {
        const b2Vec2 offset((k % columns) * pitch.x, (k / columns) * pitch.y);
        const int bodyBase = static_cast<int>(bodies.size()) * k;
        const int jointBase = static_cast<int>(joints.size()) * k;
        for (Json::Value body : bodies) {
            const b2Vec2 p = Sarnex::jsonToVec("position", body);
            body.removeMember("position");  // (0, 0) is written as a bare 0
            codec.vecToJson("position", p + offset, body);
            out["body"].append(body);
        }
        for (Json::Value joint : joints) {
            for (const char* key : {"bodyA", "bodyB"}) {
                if (joint.isMember(key) && joint[key].isInt()) {
                    joint[key] = joint[key].asInt() + bodyBase;
                }
            }
            for (const char* key : {"joint1", "joint2"}) {
                if (joint.isMember(key) && joint[key].isInt()) {
                    joint[key] = joint[key].asInt() + jointBase;
                }
            }
            out["joint"].append(joint);
        }
    }
    return out;
}

// The scene file of the tiled world, written once a run; every run over it
// opens it afresh.
std::string tiledFile(int copies) {
    static Json::Value settled;
    static std::map<int, std::string> written;
    if (written.count(copies) > 0) {
        return written[copies];
    }
    if (settled.isNull()) {
        settled = settledExplosions();
    }
    const std::string path = g_scratch + "/explosions_x" + std::to_string(copies) + ".json";
    written[copies] = path;
    Json::StreamWriterBuilder builder;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f) {
        const std::string text = Json::writeString(builder, tiled(settled, copies));
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// The frame count of a run over a world of this many copies: the big
// worlds draw slowly the old way.
int framesFor(int copies) {
    const int n = copies >= 1000 ? g_frames / 10 : copies >= 100 ? g_frames / 3 : g_frames;
    return n > 3 ? n : 3;
}

// Builds every scene of a run from the same start: the scenes' one random
// source is the C library's, never seeded by them; points are squares, as
// in a window that has shown no scene that smooths them (the explosions
// and trajectories scenes switch the window's point smoothing on, for
// every scene after them: smoothed points cost Mesa four times as much).
void sameStart() {
    std::srand(1);
    g_batched.PointSmoothing(false);
}

// ---- running frames -------------------------------------------------------------

// Lends a scene to the shell with the starting view, drawing into the
// chosen output; what the shell held before was lent too.
void show(Test* scene, const char* name, Drawing drawing) {
    g_host.drawing = drawing;
    scene->m_draw.SetOutput(outputOf(drawing));
    Shell& s = *g_shell;
    s.ExchangeScene(scene, name);
    s.view().zoom = 1.0f;
    s.settings().viewCenter.Set(0.0f, 20.0f);
    s.settings().pause = 0;
    s.Resize(s.view().width, s.view().height);
}

struct Figures {
    double frameWork = 0, step = 0, drawing = 0, text = 0, panel = 0, swap = 0;
    double total() const { return frameWork + swap; }
};

// Where the world's bodies are, in one number: the two halves of a ratio,
// run over the same frames, end with the same.
double fingerprint(b2World* world) {
    double sum = 0.0;
    int i = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext(), ++i) {
        const b2Vec2& p = b->GetPosition();
        sum += (i % 7 + 1) * (static_cast<double>(p.x) + 3.0 * p.y + 5.0 * b->GetAngle());
    }
    return sum;
}

// Frames run before measuring: the first frames compile OpenGL's new state
// combinations and fill a freshly read world's contacts.
const int kWarmUpFrames = 5;

void runFrames(benchmark::State& state) {
    Shell& s = *g_shell;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        s.SimulationLoop();
    }
    g_host.panelSeconds = g_host.swapSeconds = 0.0;
    g_batched.ResetStats();
    double callback = 0.0, step = 0.0;
    for (auto _ : state) {
        const Clock::time_point t = Clock::now();
        s.SimulationLoop();
        callback += since(t);
        step += 1e-3 * s.scene()->StepProfile().step;
    }
    const double n = static_cast<double>(state.iterations());
    Figures f;
    f.swap = g_host.swapSeconds / n;
    f.frameWork = callback / n - f.swap;
    f.step = step / n;
    f.panel = g_host.panelSeconds / n;
    // The old drawing's text is drawn in the middle of everything else and
    // counts as drawing.
    f.text = g_host.batched() ? g_batched.GetStats().textSeconds / n : 0.0;
    f.drawing = f.frameWork - f.step - f.text - f.panel;

    state.counters["work_us"] = 1e6 * f.frameWork;
    state.counters["step_us"] = 1e6 * f.step;
    state.counters["draw_us"] = 1e6 * f.drawing;
    state.counters["panel_us"] = 1e6 * f.panel;
    state.counters["swap_us"] = 1e6 * f.swap;
    if (g_host.batched()) {
        const GLDrawOutput::Stats& st = g_batched.GetStats();
        state.counters["text_us"] = 1e6 * f.text;
        // Part of the drawing: the gathered shapes sent to OpenGL, at the
        // end of the frame and wherever the frame needed it before.
        state.counters["flush_us"] = 1e6 * st.flushSeconds / n;
        state.counters["calls"] = static_cast<double>(st.drawCalls) / n;
        state.counters["culled"] = static_cast<double>(st.culled) / n;
        state.counters["unlit"] = static_cast<double>(st.unlitFills) / n;
        state.counters["stored"] = static_cast<double>(st.stored) / n;
        state.counters["dots"] = static_cast<double>(st.dots) / n;
    }
    state.counters["max_hz"] = f.total() > 0.0 ? 1.0 / f.total() : 0.0;
    int awake = 0;
    b2World* world = s.scene()->m_world;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        awake += b->IsAwake() && b->GetType() != b2_staticBody ? 1 : 0;
    }
    state.counters["awake"] = awake;
    state.counters["bodies"] = world->GetBodyCount();
    state.counters["state"] = fingerprint(world);
}

void sceneFrames(benchmark::State& state, int row, Drawing drawing) {
    DebugDraw::SetDefaultOutput(outputOf(drawing));
    sameStart();
    std::unique_ptr<Test> scene(g_testEntries[row].factory());
    show(scene.get(), g_testEntries[row].name, drawing);
    runFrames(state);
    g_shell->ExchangeScene(nullptr, "");
}

// The tiled world from the scene's starting view: the first copy in view.
void tiledFrames(benchmark::State& state, int copies, Drawing drawing) {
    const std::string path = tiledFile(copies);
    const std::string name = "Explosions x " + std::to_string(copies);
    DebugDraw::SetDefaultOutput(outputOf(drawing));
    sameStart();
    std::unique_ptr<Test> scene(kovrel_SceneFile::Open(path.c_str()));
    show(scene.get(), name.c_str(), drawing);
    runFrames(state);
    g_shell->ExchangeScene(nullptr, "");
}

// The world opened the way the program opens a file: the shell builds the
// scene and fits the whole world into the view, so every copy is drawn.
void openFitted(int copies, Drawing drawing) {
    const std::string path = tiledFile(copies);
    DebugDraw::SetDefaultOutput(outputOf(drawing));
    g_host.drawing = drawing;
    sameStart();
    g_shell->OpenFile(path.c_str());
}

// The opened scene is the shell's own.
void closeFitted() {
    delete g_shell->ExchangeScene(nullptr, "");
}

void fittedFrames(benchmark::State& state, int copies, Drawing drawing) {
    openFitted(copies, drawing);
    runFrames(state);
    closeFitted();
}

// The window's own loop: the display callback on the 60 Hz timer, for a few
// seconds; the rate is the frames shown per second.
int g_shown = 0;
FramePacer g_pacer;
bool g_pacing = false;
// The timer the window had before: 16 ms from each tick to the next.
bool g_onGrid = true;
const int kOldTimerMs = 16;

double steadySeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

Clock::time_point g_firstShown, g_lastShown;

// Set by the timer: the display callback that follows shows its frame.
// Others (the window being exposed) draw too, but are not the timer's.
bool g_requested = false;
const int kFirstCounted = 6;

void pacedDisplay() {
    if (!g_pacing) {
        return;
    }
    const Clock::time_point t = Clock::now();
    const bool counted = g_requested;
    g_requested = false;
    g_shell->SimulationLoop();
    // Rates are taken from the start of each frame, from the sixth frame
    // on: the first ones may wait for OpenGL to compile its state.
    if (counted && ++g_shown >= kFirstCounted) {
        g_lastShown = t;
        if (g_shown == kFirstCounted) {
            g_firstShown = t;
        }
    }
}

// Each paced run has its own timer chain; a tick of an earlier run's chain
// ends that chain.
int g_run = 0;

void pacedTimer(int run) {
    if (!g_pacing || run != g_run) {
        return;
    }
    glutSetWindow(g_window);
    glutPostRedisplay();
    g_requested = true;
    glutTimerFunc(g_onGrid ? g_pacer.Tick(steadySeconds()) : kOldTimerMs, pacedTimer, run);
}

// Runs the window's loop for the paced seconds on the scene the shell
// shows; the rate is that of the frames the timer asked for.
double pacedRate(bool onGrid) {
    g_onGrid = onGrid;
    g_pacer = FramePacer();
    g_shown = 0;
    g_pacing = true;
    const Clock::time_point start = Clock::now();
    glutTimerFunc(onGrid ? g_pacer.Tick(steadySeconds()) : kOldTimerMs, pacedTimer, ++g_run);
    while (since(start) < g_pacedSeconds) {
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g_pacing = false;
    const double span = std::chrono::duration<double>(g_lastShown - g_firstShown).count();
    return g_shown > kFirstCounted && span > 0.0 ? (g_shown - kFirstCounted) / span : 0.0;
}

// From the starting view (the first copy in view).
void pacedFrames(benchmark::State& state, int copies, bool onGrid) {
    const std::string path = tiledFile(copies);
    const std::string name = "Explosions x " + std::to_string(copies);
    DebugDraw::SetDefaultOutput(outputOf(Drawing::Window));
    sameStart();
    std::unique_ptr<Test> scene(kovrel_SceneFile::Open(path.c_str()));
    show(scene.get(), name.c_str(), Drawing::Window);
    double hz = 0.0;
    for (auto _ : state) {
        hz = pacedRate(onGrid);
    }
    state.counters["hz"] = hz;
    g_shell->ExchangeScene(nullptr, "");
}

// Seen whole, as the file opens; with its points smoothed, as after a
// scene that smooths them.
void pacedFitted(benchmark::State& state, int copies, Drawing drawing, bool smoothed = false) {
    openFitted(copies, drawing);
    g_batched.PointSmoothing(smoothed);
    double hz = 0.0;
    for (auto _ : state) {
        hz = pacedRate(true);
    }
    state.counters["hz"] = hz;
    state.counters["bodies"] = g_shell->scene()->m_world->GetBodyCount();
    closeFitted();
}

double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

const int kCopies[] = {1, 100, 1000};

void registerAll() {
    const auto add = [](const std::string& name, int frames, auto&& fn) {
        return benchmark::RegisterBenchmark(name.c_str(), fn)
            ->ComputeStatistics("min", minimum)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(frames);
    };
    for (int row = 0; g_testEntries[row].factory != nullptr; ++row) {
        for (Drawing d : {Drawing::Window, Drawing::Immediate}) {
            add(std::string("Scene/") + g_testEntries[row].name + "/" + nameOf(d), g_frames,
                [row, d](benchmark::State& st) { sceneFrames(st, row, d); });
        }
    }
    for (int copies : kCopies) {
        for (Drawing d : {Drawing::Window, Drawing::Whole, Drawing::Immediate}) {
            add("Tiled/" + std::to_string(copies) + "/" + nameOf(d), framesFor(copies),
                [copies, d](benchmark::State& st) { tiledFrames(st, copies, d); });
        }
    }
    for (int copies : kCopies) {
        for (Drawing d : {Drawing::Window, Drawing::Whole, Drawing::Immediate}) {
            add("Fitted/" + std::to_string(copies) + "/" + nameOf(d), framesFor(copies),
                [copies, d](benchmark::State& st) { fittedFrames(st, copies, d); });
        }
    }
    for (int copies : kCopies) {
        add("Paced/" + std::to_string(copies), 1,
            [copies](benchmark::State& st) { pacedFrames(st, copies, true); });
    }
    add("Paced16ms/1", 1, [](benchmark::State& st) { pacedFrames(st, 1, false); });
    for (int copies : {100, 1000}) {
        for (Drawing d : {Drawing::Window, Drawing::Whole}) {
            add("PacedFitted/" + std::to_string(copies) + "/" + nameOf(d), 1,
                [copies, d](benchmark::State& st) { pacedFitted(st, copies, d); });
        }
    }
    add("PacedFitted/1000/window/smoothed", 1,
        [](benchmark::State& st) { pacedFitted(st, 1000, Drawing::Window, true); });
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the counters of every reported run (one per repetition) while the
// console shows them as usual.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration) {
                std::map<std::string, double> c;
                for (const auto& kv : r.counters) {
                    c[kv.first] = kv.second.value;
                }
                kept[r.run_name.function_name].push_back(c);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median over repetitions of one counter of one benchmark.
    double Figure(const std::string& name, const char* counter) {
        std::vector<double> v;
        for (const auto& c : kept[name]) {
            const auto it = c.find(counter);
            if (it != c.end()) {
                v.push_back(it->second);
            }
        }
        return median(v);
    }

    std::map<std::string, std::vector<std::map<std::string, double>>> kept;
};

double ratio(double a, double b) {
    return b > 0.0 ? a / b : 0.0;
}

// One row: the window's frame work, the same with every shape whole (where
// measured), the old drawing's, their ratios, and the window's frame in
// parts.
void printRow(KeepingReporter& r, const std::string& label, const std::string& name, bool whole) {
    const double now = r.Figure(name + "/window", "work_us");
    const double old = r.Figure(name + "/immediate", "work_us");
    const double all = whole ? r.Figure(name + "/whole", "work_us") : 0.0;
    char wholeText[32] = "        -", wholeRatio[32] = "      -";
    if (whole) {
        std::snprintf(wholeText, sizeof wholeText, "%9.3f", 1e-3 * all);
        std::snprintf(wholeRatio, sizeof wholeRatio, "%7.2f", ratio(now, all));
    }
    const std::string w = name + "/window";
    // Halves that end in different states did not run the same frames.
    const double state = r.Figure(w, "state");
    const bool same = state == r.Figure(name + "/immediate", "state") &&
                      (!whole || state == r.Figure(name + "/whole", "state"));
    std::printf("%-26s %9.3f %s %9.3f %7.2f %s   %.3f/%.3f/%.3f/%.3f/%.3f%s\n", label.c_str(), 1e-3 * now,
                wholeText, 1e-3 * old, ratio(now, old), wholeRatio, 1e-3 * r.Figure(w, "step_us"),
                1e-3 * r.Figure(w, "draw_us"), 1e-3 * r.Figure(w, "text_us"), 1e-3 * r.Figure(w, "panel_us"),
                1e-3 * r.Figure(w, "swap_us"), same ? "" : "  NOT THE SAME FRAMES");
}

// The rate the frame work and swap allow, whatever the timer.
double maxHz(KeepingReporter& r, const std::string& name) {
    return r.Figure(name, "max_hz");
}

void printSeenWhole(KeepingReporter& r, int copies, const char* holds) {
    const std::string n = std::to_string(copies);
    const double bodies = r.Figure("PacedFitted/" + n + "/window", "bodies");
    const double now = r.Figure("PacedFitted/" + n + "/window", "hz");
    const double whole = r.Figure("PacedFitted/" + n + "/whole", "hz");
    const double freeNow = maxHz(r, "Fitted/" + n + "/window");
    const double freeWhole = maxHz(r, "Fitted/" + n + "/whole");
    std::printf(
        "%5.0f bodies seen whole:    %5.1f Hz, %.2fx the %.1f Hz of every shape drawn whole (%s); "
        "frame work and swap allow %.1f Hz, %.2fx the %.1f Hz of every shape whole\n",
        bodies, now, ratio(now, whole), whole, holds, freeNow, ratio(freeNow, freeWhole), freeWhole);
}

void printRatios(KeepingReporter& r) {
    std::printf(
        "\nFrame work in ms (medians over repetitions): the window's drawing, the same with every shape "
        "drawn whole, the old drawing; each pair over the same frames of the same scene:\n");
    std::printf("%-26s %9s %9s %9s %7s %7s   %s\n", "scene", "window", "whole", "old", "/old", "/whole",
                "step/draw/text/panel/swap");
    for (int row = 0; g_testEntries[row].factory != nullptr; ++row) {
        printRow(r, g_testEntries[row].name, std::string("Scene/") + g_testEntries[row].name, false);
    }
    for (int copies : kCopies) {
        printRow(r, "explosions x " + std::to_string(copies), "Tiled/" + std::to_string(copies), true);
    }
    for (int copies : kCopies) {
        printRow(r, "x " + std::to_string(copies) + ", all in view", "Fitted/" + std::to_string(copies),
                 true);
    }
    const double one = r.Figure("Tiled/1/window", "work_us");
    const double hundred = r.Figure("Tiled/100/window", "work_us");
    const double thousand = r.Figure("Tiled/1000/window", "work_us");
    std::printf("frame work, 100 copies / 1 copy:  %.2f (at most 2.5)\n", ratio(hundred, one));
    std::printf("frame work, 1000 copies / 1 copy: %.2f\n", ratio(thousand, one));
    std::printf("\nFrames shown a second by the window's 60 Hz loop:\n");
    std::printf("1 copy, starting view:       %5.1f Hz (the old 16 ms timer: %.1f Hz)\n",
                r.Figure("Paced/1", "hz"), r.Figure("Paced16ms/1", "hz"));
    std::printf("100 copies, starting view:   %5.1f Hz (holds 60)\n", r.Figure("Paced/100", "hz"));
    std::printf("1000 copies, starting view:  %5.1f Hz (at least 30)\n", r.Figure("Paced/1000", "hz"));
    printSeenWhole(r, 100, "holds 60");
    printSeenWhole(r, 1000, "at least 30");
    std::printf("%5.0f bodies seen whole, points smoothed: %5.1f Hz (at least 30)\n",
                r.Figure("PacedFitted/1000/window/smoothed", "bodies"),
                r.Figure("PacedFitted/1000/window/smoothed", "hz"));
}

void display() {
    pacedDisplay();
}

bool takeFlag(const char* arg, const char* name, std::string* value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string v;
        if (takeFlag(argv[i], "--scratch", &v)) {
            g_scratch = v;
        } else if (takeFlag(argv[i], "--paced_seconds", &v)) {
            g_pacedSeconds = std::atof(v.c_str());
        } else if (takeFlag(argv[i], "--frames", &v)) {
            g_frames = std::max(1, std::atoi(v.c_str()));
        }
    }

    DebugDraw::SetDefaultOutput(&g_batched);
    Shell shell(g_host, g_testEntries, &g_sceneFiles);
    g_shell = &shell;
    // The shell's own first scene is kept aside while the measured ones are
    // lent to it, and handed back at the end for it to delete.
    Test* const first = shell.ExchangeScene(nullptr, "");
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(shell.view().width, shell.view().height);
    g_window = glutCreateWindow("Box2D frames");
    IMGUI_CHECKVERSION();
    Panel panel(shell);
    g_panel = &panel;
    ImGui_ImplOpenGL2_Init();
    glutDisplayFunc(display);
    glutSendInputTo(&panel);
    for (int i = 0; i < 10; ++i) {
        glutMainLoopEvent();
    }
    shell.Resize(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));

    registerAll();
    KeepingReporter reporter;  // plain text, as the other benchmarks print
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);

    shell.ExchangeScene(first, g_testEntries[0].name);
    glutSendInputTo(nullptr);
    ImGui_ImplOpenGL2_Shutdown();
    DebugDraw::SetDefaultOutput(nullptr);
    return 0;
}
