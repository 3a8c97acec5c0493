// The window's drawing against the drawing it replaced, pixel for pixel, in
// a real OpenGL window (run under Xvfb by gl_pixels.sh). Every scene runs
// through the shell; chosen frames are recorded and drawn three times: by
// the old one-primitive-at-a-time output, and by the window's batched
// output with every shape drawn whole and as the window draws it. The frames
// cover the start, settled worlds, the scene's own actions, every debug
// drawing switch, a bomb being aimed, and views zoomed in, panned and zoomed
// out, near and far (so that culling at the view's edges and small shapes
// are seen).
//
// With every shape whole and the text lines in place, the picture is the
// old one, every pixel. The window itself differs from it in two places
// only, and each frame checks both:
// - Its text lines come last, on dark bands, where the old output drew them
//   in place: inside the bands, pixels are text or as dark as the old
//   picture or darker.
// - Shapes smaller than GLDrawOutput::kDetailPixels across, and segments
//   shorter than a pixel, are dots: around each (its bounds and a dot's
//   width more) pixels may differ; and each such body or segment is still
//   seen, its colour at its centre, unless another dot or something drawn
//   in a later flush may lie there (the dots go over the rest of their
//   flush), or its centre lies outside the view, where the dot is cut off.
// Everywhere else the pixels are the old ones.
//
// Usage: gl_pixels SCRATCH_DIR. Pictures of any frame that differs are
// written there as PPM files.
#include <GL/freeglut.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/DrawLog.h"
#include "tests/ImmediateGLOutput.h"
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

// Whether a window pixel holds this colour, as the window stores it (to a
// byte either way).
bool pixelHolds(const unsigned char* pixel, const b2Color& c) {
    const float rgb[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
        if (std::abs(pixel[k] - static_cast<int>(std::lround(rgb[k] * 255.0f))) > 1) {
            return false;
        }
    }
    return true;
}

// Where the drawing of a frame may light pixels, and which shapes the
// window draws as dots, from the frame's log. The window's output says
// which shapes are dots, by its own rule in its own view; the places are
// the calls' geometry made wider by a margin (fills, outlines, points and
// world text), so that "nothing else lies here" is never said of a pixel
// that something else lit. The window draws a flush's dots over the rest of
// that flush, so a dot is hidden only by another dot or by what a later
// flush draws (after world text, a change of view or of point smoothing).
class FrameAreas : public DrawOutput {
public:
    struct Dot {
        double x, y;  // its centre in window pixels, rows from the bottom
        b2Color color;
        int x0, y0, x1, y1;  // the pixels where the shape or its dot may light
        int flush;           // the flush that draws it
        bool inView;         // its centre lies in the viewport
    };

    explicit FrameAreas(GLDrawOutput* rule)
        : m_rule(rule), m_lastFlush(static_cast<size_t>(kWidth) * kHeight), m_dots(m_lastFlush.size()) {}

    void SetView(const DrawView& v) {
        ++m_flush;
        m_view = v;
        m_rule->SetView(kWidth, kHeight, v.x, v.y, v.w, v.h, v.lower, v.upper);
    }
    // A new frame in this view; the log's replay sets the line width.
    void Start(const DrawView& v) {
        std::fill(m_lastFlush.begin(), m_lastFlush.end(), -1);
        std::fill(m_dots.begin(), m_dots.end(), 0);
        dots.clear();
        m_flush = 0;
        SetView(v);
    }
    // Whether something other than the dot may show where it lies.
    bool Covered(const Dot& d) const {
        for (int y = std::max(d.y0, 0); y <= std::min(d.y1, kHeight - 1); ++y) {
            for (int x = std::max(d.x0, 0); x <= std::min(d.x1, kWidth - 1); ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                if (m_lastFlush[i] > d.flush || m_dots[i] > 1) {
                    return true;
                }
            }
        }
        return false;
    }

    void Polygon(const b2Vec2* v, int count, const b2Color& color) override { Convex(v, count, color); }
    void SolidPolygon(const b2Vec2* v, int count, const b2Color& color) override { Convex(v, count, color); }
    void Circle(const b2Vec2& center, float radius, const b2Color& color) override {
        Round(center, radius, color);
    }
    void SolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color& color) override {
        Round(center, radius, color);
    }
    void Box(const b2AABB& aabb, const b2Color& color) override {
        const b2Vec2 v[4] = {aabb.lowerBound, b2Vec2(aabb.upperBound.x, aabb.lowerBound.y), aabb.upperBound,
                             b2Vec2(aabb.lowerBound.x, aabb.upperBound.y)};
        Convex(v, 4, color);
    }
    void Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override {
        if (const float size = m_rule->SegmentDotSize(p1, p2, color)) {
            AddDot(b2Min(p1, p2), b2Max(p1, p2), size, color);
        }
        MarkSegment(Pixel(p1), Pixel(p2), m_width);
    }
    void GradientSegment(const b2Vec2& p1, const b2Color&, const b2Vec2& p2, const b2Color&) override {
        MarkSegment(Pixel(p1), Pixel(p2), m_width);  // blended: always a line
    }
    // Its axes, each of which may be a dot.
    void Transform(const b2Transform& xf) override {
        const float length = DrawStyle::kAxisLength;
        Segment(xf.p, xf.p + length * xf.q.GetXAxis(), DrawStyle::XAxis());
        Segment(xf.p, xf.p + length * xf.q.GetYAxis(), DrawStyle::YAxis());
    }
    void Point(const b2Vec2& p, float size, const b2Color&) override {
        const b2Vec2 c = Pixel(p);
        const float reach = 0.5f * size + kMargin;
        Mark(c - b2Vec2(reach, reach), c + b2Vec2(reach, reach), [](double, double) { return true; });
    }
    // Drawn after what came before it: a flush of its own.
    void WorldText(const b2Vec2& p, const char* text) override {
        ++m_flush;
        // 8 x 13 characters from the raster position, 2 rows below it.
        const b2Vec2 c = Pixel(p);
        const float wide = 8.0f * static_cast<float>(std::string(text).size());
        Mark(c + b2Vec2(-kMargin, -2.0f - kMargin), c + b2Vec2(wide + kMargin, 11.0f + kMargin),
             [](double, double) { return true; });
    }
    void PixelText(int, int, const char*) override {}  // the bands: see bandMask
    void PointSmoothing(bool) override { ++m_flush; }
    void LineWidth(float width) override {
        m_width = width;
        m_rule->LineWidth(width);
    }

    std::vector<Dot> dots;

private:
    // Fills, outlines and the rounding of lines to pixels stay within this
    // many pixels of a shape's geometry.
    static constexpr float kMargin = 2.0f;

    b2Vec2 Pixel(const b2Vec2& p) const {
        const DrawView& v = m_view;
        return b2Vec2(v.x + (p.x - v.lower.x) * v.w / (v.upper.x - v.lower.x),
                      v.y + (p.y - v.lower.y) * v.h / (v.upper.y - v.lower.y));
    }

    // Stamps the flush on every pixel in the box whose centre passes.
    template <class Inside>
    void Mark(const b2Vec2& lower, const b2Vec2& upper, Inside inside) {
        const int x0 = std::max(0, static_cast<int>(std::floor(lower.x)));
        const int y0 = std::max(0, static_cast<int>(std::floor(lower.y)));
        const int x1 = std::min(kWidth - 1, static_cast<int>(std::floor(upper.x)));
        const int y1 = std::min(kHeight - 1, static_cast<int>(std::floor(upper.y)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (inside(x + 0.5, y + 0.5)) {
                    int& last = m_lastFlush[static_cast<size_t>(y) * kWidth + x];
                    last = std::max(last, m_flush);
                }
            }
        }
    }

    void MarkSegment(const b2Vec2& a, const b2Vec2& b, float width) {
        const double reach = 0.5 * width + kMargin;
        const b2Vec2 r(static_cast<float>(reach), static_cast<float>(reach));
        Mark(b2Min(a, b) - r, b2Max(a, b) + r, [&](double x, double y) {
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            double t = len2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
            t = std::min(1.0, std::max(0.0, t));
            const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
            return ex * ex + ey * ey <= reach * reach;
        });
    }

    // A polygon: its fan of triangles (what a fill covers) and its edges,
    // widened by the margin.
    void Convex(const b2Vec2* v, int count, const b2Color& color) {
        if (count <= 0) {
            return;
        }
        b2Vec2 lower = v[0], upper = v[0];
        std::vector<b2Vec2> p(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            lower = b2Min(lower, v[i]);
            upper = b2Max(upper, v[i]);
            p[static_cast<size_t>(i)] = Pixel(v[i]);
        }
        Shape(lower, upper, color);
        for (int i = 0; i < count; ++i) {
            MarkSegment(p[static_cast<size_t>(i)], p[static_cast<size_t>((i + 1) % count)], m_width);
        }
        for (int i = 1; i + 1 < count; ++i) {
            const b2Vec2 t[3] = {p[0], p[static_cast<size_t>(i)], p[static_cast<size_t>(i + 1)]};
            const double area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
            if (area == 0.0) {
                continue;
            }
            const double sign = area > 0.0 ? 1.0 : -1.0;
            Mark(b2Min(t[0], b2Min(t[1], t[2])), b2Max(t[0], b2Max(t[1], t[2])), [&](double x, double y) {
                for (int k = 0; k < 3; ++k) {
                    const b2Vec2& a = t[k];
                    const b2Vec2& b = t[(k + 1) % 3];
                    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                    if (sign * cross < 0.0) {
                        return false;
                    }
                }
                return true;
            });
        }
    }

    void Round(const b2Vec2& center, float radius, const b2Color& color) {
        const b2Vec2 r(radius, radius);
        Shape(center - r, center + r, color);
        const b2Vec2 c = Pixel(center);
        const double reach = radius * m_view.h / (m_view.upper.y - m_view.lower.y) + 0.5 * m_width + kMargin;
        const b2Vec2 rr(static_cast<float>(reach), static_cast<float>(reach));
        Mark(c - rr, c + rr, [&](double x, double y) {
            return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= reach * reach;
        });
    }

    // A shape the window may draw as a dot.
    void Shape(const b2Vec2& lower, const b2Vec2& upper, const b2Color& color) {
        if (const float size = m_rule->DotSize(lower, upper)) {
            AddDot(lower, upper, size, color);
        }
    }

    void AddDot(const b2Vec2& lower, const b2Vec2& upper, float size, const b2Color& color) {
        const b2Vec2 a = Pixel(lower), b = Pixel(upper), c = 0.5f * (a + b);
        const float reach = size + 1.0f;
        Dot d;
        d.x = c.x;
        d.y = c.y;
        d.color = color;
        d.x0 = static_cast<int>(std::floor(a.x - reach));
        d.y0 = static_cast<int>(std::floor(a.y - reach));
        d.x1 = static_cast<int>(std::floor(b.x + reach));
        d.y1 = static_cast<int>(std::floor(b.y + reach));
        d.flush = m_flush;
        const DrawView& v = m_view;
        d.inView = c.x >= v.x && c.x < v.x + v.w && c.y >= v.y && c.y < v.y + v.h;
        for (int y = std::max(d.y0, 0); y <= std::min(d.y1, kHeight - 1); ++y) {
            for (int x = std::max(d.x0, 0); x <= std::min(d.x1, kWidth - 1); ++x) {
                ++m_dots[static_cast<size_t>(y) * kWidth + x];
            }
        }
        dots.push_back(d);
    }

    GLDrawOutput* m_rule;
    DrawView m_view{};
    float m_width = 1.0f;
    int m_flush = 0;
    std::vector<int> m_lastFlush;  // the last flush that may light each pixel, -1 for none
    std::vector<int> m_dots;       // the number of dots that may light each pixel
};

struct Comparer {
    DrawLog log;
    ImmediateGLOutput reference;
    GLDrawOutput batched;
    FrameAreas areas{&batched};
    std::string scratch;
    int frames = 0, failures = 0;
    long long litPixels = 0;
    long long dotsSeen = 0, dotsCovered = 0;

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

    // As the window draws it (text lines last, on bands; small shapes as
    // dots), or with the text in place and every shape whole.
    Picture drawBatched(const DrawView& start, bool asWindow) {
        batched.SetTextOverlay(asWindow);
        batched.SetLevelOfDetail(asWindow);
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

    // Draws the logged frame three ways and compares the pictures.
    void Compare(const std::string& name, const DrawView& start, const DrawView& end) {
        const Picture a = drawReference(start);
        const Picture whole = drawBatched(start, false);
        const Picture window = drawBatched(start, true);
        const std::vector<bool> bands = bandMask(end);
        const std::vector<bool> near = dotMask(start);
        frames += 2;
        long long differ = 0, lit = 0, outside = 0, lighter = 0, text = 0;
        for (size_t i = 0; i < a.size(); i += 3) {
            differ += !samePixel(a, whole, i);
            lit += a[i] > 8 || a[i + 1] > 8 || a[i + 2] > 8;
            if (near[i / 3]) {
                continue;
            }
            if (!bands[i / 3]) {
                outside += !samePixel(a, window, i);
            } else {
                // Text is drawn in (0.9, 0.6, 0.6); anything else in a band
                // is the old picture darkened.
                const bool isText = window[i] == 230 && window[i + 1] == 153 && window[i + 2] == 153;
                text += isText;
                lighter +=
                    !isText && (window[i] > a[i] || window[i + 1] > a[i + 1] || window[i + 2] > a[i + 2]);
            }
        }
        litPixels += lit;
        Report(name, "whole", differ, lit, a, whole);
        Report(name, "as window", outside + lighter, lit, a, window);
        const size_t lines = log.PixelLines().size();
        if (lines > 0 && text < static_cast<long long>(10 * lines)) {
            ++failures;
            std::printf("NO TEXT   %-50s %zu lines but %lld text pixels\n", name.c_str(), lines, text);
        }
        CheckDots(name, window, bands);
    }

    static bool samePixel(const Picture& a, const Picture& b, size_t i) {
        return a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2];
    }

    // The frame's small shapes, and the pixels around them where the window
    // may differ.
    std::vector<bool> dotMask(const DrawView& start) {
        areas.Start(start);
        log.Replay(&areas, [this](const DrawView& v) { areas.SetView(v); });
        std::vector<bool> mask(static_cast<size_t>(kWidth) * kHeight, false);
        for (const FrameAreas::Dot& d : areas.dots) {
            for (int y = std::max(d.y0, 0); y <= std::min(d.y1, kHeight - 1); ++y) {
                for (int x = std::max(d.x0, 0); x <= std::min(d.x1, kWidth - 1); ++x) {
                    mask[static_cast<size_t>(y) * kWidth + x] = true;
                }
            }
        }
        return mask;
    }

    // Every small shape shows its colour at its centre, unless something
    // may lie over it.
    void CheckDots(const std::string& name, const Picture& window, const std::vector<bool>& bands) {
        int missing = 0;
        for (const FrameAreas::Dot& d : areas.dots) {
            bool banded = false;
            for (int y = std::max(d.y0, 0); y <= std::min(d.y1, kHeight - 1) && !banded; ++y) {
                for (int x = std::max(d.x0, 0); x <= std::min(d.x1, kWidth - 1) && !banded; ++x) {
                    banded = bands[static_cast<size_t>(y) * kWidth + x];
                }
            }
            if (!d.inView || banded || areas.Covered(d)) {
                ++dotsCovered;
                continue;
            }
            ++dotsSeen;
            const int cx = static_cast<int>(std::floor(d.x)), cy = static_cast<int>(std::floor(d.y));
            bool shown = false;
            for (int y = cy - 1; y <= cy + 1 && !shown; ++y) {
                for (int x = cx - 1; x <= cx + 1 && !shown; ++x) {
                    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
                        shown = pixelHolds(&window[(static_cast<size_t>(y) * kWidth + x) * 3], d.color);
                    }
                }
            }
            missing += !shown;
        }
        if (missing > 0) {
            ++failures;
            std::printf("NOT SEEN  %-50s %d of %zu small shapes do not show\n", name.c_str(), missing,
                        areas.dots.size());
        }
    }
};

// The keys that make each scene show what it draws beyond its bodies.
const char* sceneKeys(const std::string& name) {
    if (name == "Explosions")
        return "babab";  // a blast of each kind: proximity, rays, particles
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
        if (frame == 258) {  // so far that every body is a few pixels or less
            s.view().zoom = 16.0f;
            s.Resize(kWidth, kHeight);
        }
        const bool check = frame == 1 || frame == 60 || frame == 102 || frame == 120 || frame == 151 ||
                           frame == 200 || frame == 245 || frame == 250 || frame == 255 || frame == 258;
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

// A draw of numbers 0..1, the same on every run.
struct Numbers {
    unsigned seed = 12345u;
    float operator()() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
};

// Shapes of two pixels or less, overlapping, at every fraction of a pixel:
// drawn whole, the window's output leaves out the fills that cover no pixel
// centre, and the picture must be that of drawing them all.
void tinyShapes(Comparer& c) {
    const DrawView view{0, 0, kWidth - kPanelWidth, kHeight, b2Vec2(-32.0f, -25.0f), b2Vec2(32.0f, 25.0f)};
    c.log.Clear();
    Numbers next;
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
    c.Compare("20000 shapes of two pixels or less", view, view);
}

// Shapes from nothing to four pixels across, and short segments, each in a
// square of its own, at every fraction of a pixel, some with wide lines, with
// points smoothed (as the explosions scene leaves them). Those above the
// level of detail are drawn as before; each of those below must show as its
// dot.
void smallShapes(Comparer& c) {
    const DrawView view{0, 0, kWidth - kPanelWidth, kHeight, b2Vec2(-32.0f, -25.0f), b2Vec2(32.0f, 25.0f)};
    c.log.Clear();
    c.log.PointSmoothing(true);
    Numbers next;
    const float pixel = 64.0f / view.w;
    const int cell = 14;  // pixels: a shape, its dot and the margins around them
    int i = 0;
    for (int y = 0; y + cell <= view.h; y += cell) {
        for (int x = 0; x + cell <= view.w; x += cell, ++i) {
            const b2Vec2 at = view.lower + pixel * b2Vec2(x + 4.0f + 2.0f * next(), y + 4.0f + 2.0f * next());
            const float size = pixel * 4.0f * next();
            const b2Color color(next(), next(), 0.9f);
            c.log.LineWidth(i % 16 == 0 ? 2.0f : 1.0f);
            const float skew = size * next();
            const b2Vec2 box[4] = {at, at + b2Vec2(size, 0.2f * skew), at + b2Vec2(size - skew, size),
                                   at + b2Vec2(-0.3f * skew, size - 0.1f * skew)};
            const b2Vec2 centre = at + 0.5f * b2Vec2(size, size);
            switch (i % 8) {
                case 0:
                    c.log.SolidCircle(centre, 0.5f * size, b2Vec2(1.0f, 0.0f), color);
                    break;
                case 1:
                    c.log.Circle(centre, 0.5f * size, color);
                    break;
                case 2:
                    c.log.Polygon(box, 4, color);
                    break;
                case 3: {
                    b2AABB aabb;
                    aabb.lowerBound = at;
                    aabb.upperBound = at + b2Vec2(size, 0.6f * size);
                    c.log.Box(aabb, color);
                    break;
                }
                case 4:  // up to a pixel and a half long
                    c.log.Segment(at, at + b2Vec2(0.3f * size, -0.2f * skew), color);
                    break;
                default:
                    c.log.SolidPolygon(box, 4, color);
                    break;
            }
        }
    }
    c.log.LineWidth(1.0f);
    c.Compare("shapes of four pixels or less, apart", view, view);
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
    smallShapes(c);
    DebugDraw::SetDefaultOutput(nullptr);
    const GLDrawOutput::Stats& st = c.batched.GetStats();
    std::printf(
        "%d frames compared, %d differ, %lld lit pixels in all; %lld primitives drawn, %lld left out "
        "outside the view and %lld fills that light no pixel, in %lld draw calls; %lld shapes drawn as dots, "
        "%lld of them seen at their place and %lld where something may lie over them\n",
        c.frames, c.failures, c.litPixels, st.stored, st.culled, st.unlitFills, st.drawCalls, st.dots,
        c.dotsSeen, c.dotsCovered);
    // Nothing lit would make every comparison pass, and nothing left out or
    // drawn as a dot would mean the views at the edges and the small shapes
    // tested nothing.
    const bool tested =
        c.frames > 0 && c.litPixels > 100000 && st.culled > 0 && st.unlitFills > 0 && c.dotsSeen > 1000;
    return c.failures == 0 && tested ? 0 : 1;
}
