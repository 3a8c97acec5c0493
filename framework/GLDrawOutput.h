// Drawing on OpenGL 1.1 with freeglut's bitmap font.
//
// A frame's lines, triangles and points are gathered into vertex arrays and
// drawn with a few glDrawElements calls when the frame ends (or before world
// text, a change of view or of point smoothing, which must see what came
// before them on the screen). Primitives wholly outside the view are dropped
// before they are stored.
//
// The pixels are those of drawing every primitive on its own, in order:
// filled shapes are blended over what lies under them, and a shape's
// outline goes over its own fill and under the next shape's. Each run of
// primitives of one kind gets a depth one step nearer than the run before.
// Opaque primitives are drawn first and keep the nearest depth; blended
// ones are drawn after, in their order, only where they are nearer than the
// opaque pixel under them, i.e. where they came later. The window needs a
// depth buffer for this (GLUT_DEPTH); without one, blended fills cover the
// outlines drawn before them.
//
// Level of detail: a shape (polygon, circle, box) that spans less than
// kDetailPixels in x and in y is drawn as one dot of its outline colour at
// the centre of its bounds, instead of its outline, fill and axis: one
// pixel for a shape smaller than a pixel, a square of two for one that
// spans one (with wider lines, wider by as much); so is an opaque segment
// shorter than a pixel. Its outline would light no more than that, and in
// a big world seen whole most bodies and their joints are that small.
// Mesa's cost is per primitive, however small, so the dots are not
// primitives: they are set in a picture of the viewport, which is drawn
// over everything else of the flush as one textured quad, so that every
// small body shows. Larger shapes are drawn as before, pixel for pixel.
// Only this output does it: the recorder and the SVG picture keep every
// shape whole, since what is small depends on a window's pixels.
#pragma once

#include <string>
#include <vector>

#include "framework/DebugDraw.h"

class GLDrawOutput : public DrawOutput {
public:
    void Polygon(const b2Vec2* vertices, int count, const b2Color& color) override;
    void SolidPolygon(const b2Vec2* vertices, int count, const b2Color& color) override;
    void Circle(const b2Vec2& center, float radius, const b2Color& color) override;
    void SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void Transform(const b2Transform& xf) override;
    void Point(const b2Vec2& p, float size, const b2Color& color) override;
    void Box(const b2AABB& aabb, const b2Color& color) override;
    void PixelText(int x, int y, const char* text) override;
    void WorldText(const b2Vec2& p, const char* text) override;
    void PointSmoothing(bool on) override;
    void LineWidth(float width) override;
    void GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) override;
    int TextColumns(int x) const override;

    // The window of windowWidth x windowHeight pixels shows the world
    // rectangle lower..upper in the viewport (x, y, w, h). Sets the viewport
    // and projection; pixel text is laid out on the window's size.
    void SetView(int windowWidth, int windowHeight, int x, int y, int w, int h, const b2Vec2& lower,
                 const b2Vec2& upper);
    // Clears the window for a new frame.
    void BeginFrame();
    // Draws everything gathered so far.
    void Flush();
    // Draws the rest of the frame: what is gathered, then the text lines.
    void EndFrame();

    // The window's text lines (pixel text) are drawn last, over the world,
    // each on a dark translucent band, so that they read over any scene (on
    // by default). Off, each line is drawn where it comes in the frame, as
    // plain text that later shapes may cover.
    void SetTextOverlay(bool on) { m_textOverlay = on; }

    // Shapes smaller than this many pixels across, in x and in y, are dots.
    static constexpr float kDetailPixels = 2.0f;
    // On by default; off, every shape is drawn whole (the benchmark's
    // baseline, and the pixel test's exact comparison).
    void SetLevelOfDetail(bool on) { m_levelOfDetail = on; }
    // The size in pixels of the dot that stands for a shape within these
    // world bounds in the current view; 0 if the shape is drawn whole.
    float DotSize(const b2Vec2& lower, const b2Vec2& upper) const;
    // The same for a segment: one shorter than a pixel in x and in y is a
    // dot of a pixel (it lights one pixel at most, and a chain of them
    // stays unbroken); not a blended one, nor one of no length, which
    // lights none.
    float SegmentDotSize(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) const;

    // What the frames drawn so far cost, for the window benchmark.
    struct Stats {
        long long stored = 0;      // primitives gathered
        long long culled = 0;      // primitives dropped outside the view
        long long unlitFills = 0;  // fills dropped for covering no pixel centre
        long long dots = 0;        // shapes and segments drawn as one dot
        long long drawCalls = 0;
        long long textLines = 0;
        double textSeconds = 0.0;   // in pixel and world text
        double flushSeconds = 0.0;  // sending the gathered primitives to OpenGL
    };
    const Stats& GetStats() const { return m_stats; }
    void ResetStats() { m_stats = Stats(); }

private:
    struct Vertex {
        float x, y, z;
        float r, g, b, a;
    };
    struct Position {
        float x, y, z;
    };
    enum Mode { kLines, kTriangles, kPoints };
    // Primitives of one kind, drawn with one call and one set of state.
    // Opaque lines are also of one colour, given once for the call rather
    // than with every vertex: Mesa sets such lines up a tenth faster.
    struct Key {
        Mode mode;
        bool blend;
        float size;                                       // line width or point size
        b2Color color = b2Color(0.0f, 0.0f, 0.0f, 0.0f);  // opaque lines only
        bool operator==(const Key& o) const {
            return mode == o.mode && blend == o.blend && size == o.size && color.r == o.color.r &&
                   color.g == o.color.g && color.b == o.color.b && color.a == o.color.a;
        }
    };
    // Vertices and the indices of the primitives made of them: a shape's
    // corners are stored once for all the triangles or segments that share
    // them. Primitives of one colour keep their positions alone.
    struct Arrays {
        bool plain = false;
        std::vector<Vertex> vertices;
        std::vector<Position> positions;
        std::vector<unsigned> indices;
        unsigned size() const { return static_cast<unsigned>(plain ? positions.size() : vertices.size()); }
        void clear() {
            vertices.clear();
            positions.clear();
            indices.clear();
        }
    };
    struct Run {
        Key key;
        size_t first;  // into m_blended.indices; it ends where the next run begins
    };
    struct OpaqueBatch {
        Key key;
        Arrays arrays;
    };

    // The key of opaque lines of this colour in the current width.
    Key OpaqueLines(const b2Color& color) const;
    bool Visible(const b2Vec2& lower, const b2Vec2& upper, float pixels) const;
    // Whether the points' bounds (returned) are in view.
    bool VisibleAll(const b2Vec2* v, int count, float pixels, b2Vec2* lower, b2Vec2* upper) const;
    // Whether a fill within these bounds may light a pixel.
    bool FillMayLight(const b2Vec2& lower, const b2Vec2& upper) const;
    // Starts a primitive of this kind: moves to the next depth when the
    // kind changes and returns the arrays it goes to.
    Arrays& Begin(const Key& key);
    // Stores a vertex at the current depth; returns its index.
    unsigned Put(Arrays& out, const b2Vec2& p, const b2Color& c, float alpha);
    // One segment, its colour and alpha running from p1 to p2.
    void Stroke(const Key& key, const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2,
                float alpha1, float alpha2);
    void OpaqueSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color);
    void Loop(const Key& key, const b2Vec2* v, int count, const b2Color& c);
    void Fan(const b2Vec2* v, int count, const b2Color& fill);
    void Dot(const b2Vec2& lower, const b2Vec2& upper, float size, const b2Color& color);
    void DrawDots();
    void ClearDots();
    void ApplyKey(const Key& key);
    void DrawElements(const Key& key, const Vertex* vertices, const unsigned* indices, size_t count);
    void DrawPlain(const Key& key, const Position* positions, const unsigned* indices, size_t count);
    void Characters(const char* text);

    std::vector<OpaqueBatch> m_opaque;
    size_t m_lastOpaque = 0;  // the batch the last opaque primitive went to
    Arrays m_blended;
    std::vector<Run> m_runs;
    bool m_pending = false;
    Key m_last = {kLines, false, 0.0f};
    int m_level = 0;
    float m_z = 0.0f;
    float m_lineWidth = 1.0f;

    bool m_haveView = false;
    b2Vec2 m_lower = b2Vec2(0.0f, 0.0f), m_upper = b2Vec2(0.0f, 0.0f);
    float m_worldPerPixel = 0.0f;
    int m_viewX = 0, m_viewY = 0;
    double m_pixelsPerWorldX = 0.0, m_pixelsPerWorldY = 0.0;
    int m_windowWidth = 0, m_windowHeight = 0, m_viewportWidth = 0;
    bool m_textOverlay = true;
    bool m_levelOfDetail = true;

    // The dots since the last flush: a picture of the viewport, one RGBA
    // word a pixel (0 where there is none), and the rectangle they lie in
    // (empty when x1 < x0). The texture it goes through is kept from flush
    // to flush, as large as the largest viewport, in powers of two.
    std::vector<unsigned> m_dotPixels;
    int m_dotWidth = 0, m_dotHeight = 0;
    int m_dotX0 = 0, m_dotY0 = 0, m_dotX1 = -1, m_dotY1 = -1;
    b2Color m_dotColor = b2Color(-1.0f, -1.0f, -1.0f);  // the last dot's colour (none yet), and its word
    unsigned m_dotWord = 0;
    unsigned m_dotTexture = 0;
    int m_textureWidth = 0, m_textureHeight = 0;
    struct Line {
        int x, y;
        std::string text;
    };
    std::vector<Line> m_lines;
    size_t m_lineCount = 0;  // lines of this frame; m_lines keeps its strings
    void DrawLines(const Line* lines, size_t count, bool bands);
    Stats m_stats;
};
