// The window's drawing against the drawing it replaced, pixel for pixel, in
// a real OpenGL window (run under Xvfb by gl_pixels.sh). Every scene runs
// through the shell; chosen frames are recorded and drawn twice, once by the
// old one-primitive-at-a-time output and once by the window's batched
// output, and the two pictures must be identical. The frames cover the
// start, settled worlds, the scene's own actions, every debug drawing
// switch, a bomb being aimed, and views zoomed in, panned and zoomed out (so
// that culling at the view's edges is seen). The window draws its text lines
// last, on dark bands, where the old output drew them in place: each frame
// is compared with the lines in place (every pixel the same), and as the
// window draws it (every pixel outside the bands the same, and the bands
// darker than or as dark as the old picture, with the text lit).
//
// Usage: gl_pixels SCRATCH_DIR. Pictures of any frame that differs are
// written there as PPM files.
#include <GL/freeglut.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/DrawLog.h"
#include "bench/ImmediateGLOutput.h"
#include "framework/GLDrawOutput.h"
#include "framework/Panel.h"
#include "framework/Shell.h"
#include "scenes/TestEntries.h"

namespace {

const int kWidth = 1152, kHeight = 720;

class LogHost : public ShellHost {
public:
    explicit LogHost(DrawLog* log) : m_log(log) {}
    void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) override {
        *x = 0;
        *y = 0;
        *vw = w - kPanelWidth > 0 ? w - kPanelWidth : 0;
        *vh = h > 0 ? h : 0;
    }
    void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) override {
        view = DrawView{x, y, w, h, lower, upper};
        m_log->View(view);
    }
    void BeginFrame() override {}
    void EndFrame() override {}
    void SyncLive() override {}
    void Exit(int) override {}

    DrawView view{};

private:
    DrawLog* m_log;
};

using Picture = std::vector<unsigned char>;

Picture readWindow() {
    glFinish();
    Picture p(static_cast<size_t>(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
}

void writePpm(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int row = kHeight - 1; row >= 0; --row) {
        std::fwrite(p.data() + static_cast<size_t>(row) * kWidth * 3, 1, kWidth * 3, f);
    }
    std::fclose(f);
}

struct Comparer {
    DrawLog log;
    ImmediateGLOutput reference;
    GLDrawOutput batched;
    std::string scratch;
    int frames = 0, failures = 0;
    long long litPixels = 0;

    Picture drawReference(const DrawView& start) {
        const auto setView = [](const DrawView& v) {
            ImmediateGLOutput::SetProjection(v.x, v.y, v.w, v.h, v.lower, v.upper);
        };
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        setView(start);
        log.Replay(&reference, setView);
        return readWindow();
    }

    Picture drawBatched(const DrawView& start, bool overlay) {
        batched.SetTextOverlay(overlay);
        const auto setView = [this](const DrawView& v) {
            batched.SetView(kWidth, kHeight, v.x, v.y, v.w, v.h, v.lower, v.upper);
        };
        setView(start);
        batched.BeginFrame();
        log.Replay(&batched, setView);
        batched.EndFrame();
        return readWindow();
    }

    // Window pixels (rows from the bottom) covered by the bands of the
    // frame's text lines, with a pixel to spare around each.
    std::vector<bool> bandMask(const DrawView& view) const {
        std::vector<bool> mask(static_cast<size_t>(kWidth) * kHeight, false);
        for (const DrawLog::TextLine& l : log.PixelLines()) {
            const int x = l.x * view.w / kWidth;
            const int n = static_cast<int>(l.text.size());
            for (int y = l.y - 13; y <= l.y + 4; ++y) {
                for (int px = x - 4; px <= x + 8 * n + 4; ++px) {
                    if (y >= 0 && y < kHeight && px >= 0 && px < kWidth) {
                        mask[static_cast<size_t>(kHeight - 1 - y) * kWidth + px] = true;
                    }
                }
            }
        }
        return mask;
    }

    void Report(const std::string& name, const char* how, long long differ, long long lit, const Picture& a,
                const Picture& b) {
        if (differ == 0) {
            std::printf("same      %-50s %-12s (%lld lit pixels)\n", name.c_str(), how, lit);
            return;
        }
        ++failures;
        std::printf("DIFFERENT %-50s %-12s %lld of %lld lit pixels differ\n", name.c_str(), how, differ, lit);
        std::string file;
        for (char c : name + " " + how) {
            file += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        }
        writePpm(scratch + "/" + file + "_reference.ppm", a);
        writePpm(scratch + "/" + file + "_batched.ppm", b);
    }

    // Runs one frame of the shell and, if asked, compares its pictures.
    void Frame(Shell& shell, LogHost& host, const std::string& name, bool check) {
        const DrawView start = host.view;
        log.Clear();
        shell.SimulationLoop();
        if (check) {
            Compare(name, start, host.view);
        }
    }

    // Draws the logged frame both ways and compares the pictures.
    void Compare(const std::string& name, const DrawView& start, const DrawView& end) {
        const Picture a = drawReference(start);
        const Picture inPlace = drawBatched(start, false);
        const Picture overlay = drawBatched(start, true);
        const std::vector<bool> bands = bandMask(end);
        frames += 2;
        long long differ = 0, lit = 0, outside = 0, lighter = 0, text = 0;
        for (size_t i = 0; i < a.size(); i += 3) {
            const bool same = a[i] == inPlace[i] && a[i + 1] == inPlace[i + 1] && a[i + 2] == inPlace[i + 2];
            differ += !same;
            lit += a[i] > 8 || a[i + 1] > 8 || a[i + 2] > 8;
            const bool sameOverlay =
                a[i] == overlay[i] && a[i + 1] == overlay[i + 1] && a[i + 2] == overlay[i + 2];
            if (!bands[i / 3]) {
                outside += !sameOverlay;
            } else {
                // Text is drawn in (0.9, 0.6, 0.6); anything else in a band
                // is the old picture darkened.
                const bool isText = overlay[i] == 230 && overlay[i + 1] == 153 && overlay[i + 2] == 153;
                text += isText;
                lighter +=
                    !isText && (overlay[i] > a[i] || overlay[i + 1] > a[i + 1] || overlay[i + 2] > a[i + 2]);
            }
        }
        litPixels += lit;
        Report(name, "in place", differ, lit, a, inPlace);
        Report(name, "overlay", outside + lighter, lit, a, overlay);
        const size_t lines = log.PixelLines().size();
        if (lines > 0 && text < static_cast<long long>(10 * lines)) {
            ++failures;
            std::printf("NO TEXT   %-50s %zu lines but %lld text pixels\n", name.c_str(), lines, text);
        }
    }
};

// The keys that make each scene show what it draws beyond its bodies.
const char* sceneKeys(const std::string& name) {
    if (name == "Explosions")
        return "bab";  // raycast blast, then particles
    if (name == "Sticky projectiles")
        return "q";
    if (name == "Trajectories")
        return "qd";
    if (name == "Buoyancy - boat")
        return "a";
    if (name == "Top-down car race")
        return "w";
    if (name == "Hovercar suspension")
        return "d";
    if (name == "One-way walls example")
        return "d";
    if (name == "Conveyor belts")
        return "e";
    return "";
}

void runScene(Comparer& c, int row) {
    LogHost host(&c.log);
    Shell s(host, g_testEntries);
    s.Resize(kWidth, kHeight);
    for (int i = 0; i < row; ++i) {
        s.Keyboard(']');
    }
    c.Frame(s, host, "", false);  // the switch happens at the end of a frame
    const std::string name = s.entry()->name;

    for (int frame = 1; frame <= 260; ++frame) {
        std::string what;
        if (frame == 100) {
            for (const char* k = sceneKeys(name); *k; ++k) {
                s.Keyboard(*k);
            }
        }
        if (frame == 150) {  // aiming a bomb: its spawn point and line
            s.Mouse(MouseButton::Left, true, 300, 200, kShiftKey);
            s.MouseMotion(360, 260);
        }
        if (frame == 152) {
            s.Mouse(MouseButton::Left, false, 360, 260);
        }
        if (frame == 240) {
            Settings& t = s.settings();
            t.drawAABBs = t.drawContactPoints = t.drawContactNormals = t.drawContactImpulses = 1;
            t.drawFrictionImpulses = t.drawCentersOfMass = t.drawStatistics = t.drawProfile = 1;
        }
        if (frame == 250) {  // zoomed in and panned: shapes cut by the view's edges
            s.view().zoom = 0.35f;
            s.settings().viewCenter += b2Vec2(7.0f, -3.0f);
            s.Resize(kWidth, kHeight);
        }
        if (frame == 255) {
            s.view().zoom = 4.0f;
            s.Resize(kWidth, kHeight);
        }
        const bool check = frame == 1 || frame == 60 || frame == 102 || frame == 120 || frame == 151 ||
                           frame == 200 || frame == 245 || frame == 250 || frame == 255;
        c.Frame(s, host, name + " frame " + std::to_string(frame), check);
    }
}

// More overlapping shapes than one frame has depth steps for: the window's
// output must draw what it has and start its depth steps again, and the
// picture must still be that of drawing one shape after another.
void manyShapes(Comparer& c) {
    const DrawView view{0, 0, kWidth - kPanelWidth, kHeight, b2Vec2(-32.0f, -25.0f), b2Vec2(32.0f, 25.0f)};
    c.log.Clear();
    const int side = 200;  // 40,000 solid boxes, two depth steps each
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const b2Vec2 at(-30.0f + 60.0f * i / side, -24.0f + 48.0f * j / side);
            const b2Vec2 box[4] = {at, at + b2Vec2(0.5f, 0.1f), at + b2Vec2(0.4f, 0.6f),
                                   at + b2Vec2(-0.1f, 0.5f)};
            c.log.SolidPolygon(box, 4, b2Color((i % 7) / 7.0f, (j % 5) / 5.0f, 0.9f));
        }
    }
    c.log.PixelText(5, 15, "40000 shapes");
    c.Compare("40000 overlapping shapes", view, view);
}

// Shapes of a pixel or less, seen from far, at every fraction of a pixel:
// the window's output leaves out the fills that cover no pixel centre, and
// the picture must be that of drawing them all.
void tinyShapes(Comparer& c) {
    const DrawView view{0, 0, kWidth - kPanelWidth, kHeight, b2Vec2(-32.0f, -25.0f), b2Vec2(32.0f, 25.0f)};
    c.log.Clear();
    unsigned seed = 12345u;
    const auto next = [&seed]() {  // 0..1, the same on every run
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    const float pixel = 64.0f / view.w;
    for (int i = 0; i < 20000; ++i) {
        const b2Vec2 at(-31.0f + 62.0f * next(), -24.0f + 48.0f * next());
        const float size = pixel * 2.0f * next();
        const b2Color color(next(), next(), 0.9f);
        if (i % 4 == 0) {
            c.log.SolidCircle(at, 0.5f * size, b2Vec2(1.0f, 0.0f), color);
        } else {
            const float skew = size * next();
            const b2Vec2 box[4] = {at, at + b2Vec2(size, 0.2f * skew), at + b2Vec2(size - skew, size),
                                   at + b2Vec2(-0.3f * skew, size - 0.1f * skew)};
            c.log.SolidPolygon(box, 4, color);
        }
    }
    c.Compare("20000 shapes of a pixel or less", view, view);
}

void display() {}

}  // namespace

int main(int argc, char** argv) {
    Comparer c;
    c.scratch = argc > 1 ? argv[1] : ".";
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("pixels");
    glutDisplayFunc(display);
    for (int i = 0; i < 10; ++i) {
        glutMainLoopEvent();
    }
    if (glutGet(GLUT_WINDOW_WIDTH) != kWidth || glutGet(GLUT_WINDOW_HEIGHT) != kHeight) {
        std::printf("window is %d x %d, not %d x %d\n", glutGet(GLUT_WINDOW_WIDTH),
                    glutGet(GLUT_WINDOW_HEIGHT), kWidth, kHeight);
        return 1;
    }
    DebugDraw::SetDefaultOutput(&c.log);

    int rows = 0;
    while (g_testEntries[rows].factory != nullptr) {
        ++rows;
    }
    for (int row = 0; row < rows; ++row) {
        runScene(c, row);
    }
    manyShapes(c);
    tinyShapes(c);
    DebugDraw::SetDefaultOutput(nullptr);
    const GLDrawOutput::Stats& st = c.batched.GetStats();
    std::printf(
        "%d frames compared, %d differ, %lld lit pixels in all; %lld primitives drawn, %lld left out "
        "outside the view and %lld fills that light no pixel, in %lld draw calls\n",
        c.frames, c.failures, c.litPixels, st.stored, st.culled, st.unlitFills, st.drawCalls);
    // Nothing lit would make every comparison pass, and nothing left out
    // would mean the views at the edges and the tiny shapes tested nothing.
    return c.failures == 0 && c.frames > 0 && c.litPixels > 100000 && st.culled > 0 && st.unlitFills > 0 ? 0
                                                                                                         : 1;
}
