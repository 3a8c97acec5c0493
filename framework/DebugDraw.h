// The scene's drawing object: Box2D's drawing interface plus points, text
// and boxes. DebugDraw formats and forwards; a DrawOutput puts the result
// somewhere: on OpenGL in the window, into a DrawRecorder in tests and
// benchmarks, or nowhere.
#pragma once

#include <box2d/box2d.h>

#include <string>
#include <vector>

#if defined(__GNUC__)
#define DEMO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define DEMO_PRINTF(fmt, args)
#endif

// What every output adds to the colours it is given, so that the window
// and a picture drawn elsewhere look alike.
struct DrawStyle {
    // The inside of a solid polygon or circle: the outline's colour halved,
    // half transparent.
    static b2Color Fill(const b2Color& outline) {
        return b2Color(0.5f * outline.r, 0.5f * outline.g, 0.5f * outline.b, 0.5f);
    }
    static b2Color PixelText() { return b2Color(0.9f, 0.6f, 0.6f); }
    static b2Color WorldText() { return b2Color(0.5f, 0.9f, 0.5f); }
    // A transform: its local x axis in red, its y axis in green, this long.
    static b2Color XAxis() { return b2Color(1.0f, 0.0f, 0.0f); }
    static b2Color YAxis() { return b2Color(0.0f, 1.0f, 0.0f); }
    static constexpr float kAxisLength = 0.4f;
};

// Where drawing goes. Text arrives formatted (at most 127 characters).
class DrawOutput {
public:
    virtual ~DrawOutput() = default;
    virtual void Polygon(const b2Vec2* vertices, int count, const b2Color& color) = 0;
    virtual void SolidPolygon(const b2Vec2* vertices, int count, const b2Color& color) = 0;
    virtual void Circle(const b2Vec2& center, float radius, const b2Color& color) = 0;
    virtual void SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                             const b2Color& color) = 0;
    virtual void Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) = 0;
    virtual void Transform(const b2Transform& xf) = 0;
    virtual void Point(const b2Vec2& p, float size, const b2Color& color) = 0;
    virtual void Box(const b2AABB& aabb, const b2Color& color) = 0;
    // Text in window pixels, y downward.
    virtual void PixelText(int x, int y, const char* text) = 0;
    // Text at a world position.
    virtual void WorldText(const b2Vec2& p, const char* text) = 0;
    // Points drawn as discs rather than squares.
    virtual void PointSmoothing(bool on) = 0;
    // Width in pixels of the lines drawn from now on (1 by default).
    virtual void LineWidth(float width) { (void)width; }
    // How many characters of pixel text that starts at x fit in the view;
    // 0 when there is no limit.
    virtual int TextColumns(int x) const {
        (void)x;
        return 0;
    }
    // A segment whose colour (alpha included) runs from c1 at p1 to c2 at p2.
    virtual void GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) {
        (void)c2;
        Segment(p1, p2, c1);
    }
};

// Discards everything; the output of a DebugDraw until one is chosen.
class NullDrawOutput : public DrawOutput {
public:
    void Polygon(const b2Vec2*, int, const b2Color&) override {}
    void SolidPolygon(const b2Vec2*, int, const b2Color&) override {}
    void Circle(const b2Vec2&, float, const b2Color&) override {}
    void SolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void Segment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
    void Transform(const b2Transform&) override {}
    void Point(const b2Vec2&, float, const b2Color&) override {}
    void Box(const b2AABB&, const b2Color&) override {}
    void PixelText(int, int, const char*) override {}
    void WorldText(const b2Vec2&, const char*) override {}
    void PointSmoothing(bool) override {}
};

class DebugDraw : public b2Draw {
public:
    DebugDraw();
    ~DebugDraw() override = default;

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

    void DrawString(int x, int y, const char* format, ...) DEMO_PRINTF(4, 5);
    void DrawString(const b2Vec2& p, const char* format, ...) DEMO_PRINTF(3, 4);
    void DrawAABB(b2AABB* aabb, const b2Color& color);
    void SetPointSmoothing(bool on);
    // Colours with alpha below 1 are blended in segments and points.
    void DrawSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2);
    void SetLineWidth(float width);

    // How many characters of pixel text that starts at x fit in the view
    // (0: no limit).
    int TextColumns(int x) const { return m_output->TextColumns(x); }

    DrawOutput* Output() const { return m_output; }
    void SetOutput(DrawOutput* output);

    // The output that new drawing objects start with: the window sets its
    // OpenGL output here; tests set a recorder. Null means discard.
    static void SetDefaultOutput(DrawOutput* output);
    static DrawOutput* DefaultOutput();

    // Texts longer than this are cut, never written past the buffer.
    static constexpr int kTextBufferSize = 128;

private:
    DrawOutput* m_output;
};

// Keeps everything drawn since the last Clear, for tests to read back.
class DrawRecorder : public DrawOutput {
public:
    enum class Kind { Polygon, SolidPolygon, Circle, SolidCircle, Segment, Transform, Point, Box };
    struct Shape {
        Kind kind;
        b2Color color;
        int firstVertex;  // into vertices: polygon corners, segment ends, point, box corners
        int vertexCount;
        float radius;     // circles
        float size;       // points
        b2Vec2 axis;      // solid circles
        b2Color color2;   // gradient segments: the colour at the second end
        float lineWidth;  // the line width in force
    };
    struct Text {
        bool inWorld;
        int x, y;  // pixel text
        b2Vec2 p;  // world text
        std::string text;
    };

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
    void PointSmoothing(bool on) override { pointSmoothing = on; }
    void LineWidth(float width) override { lineWidth = width; }
    void GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) override;
    int TextColumns(int x) const override {
        (void)x;
        return textColumns;
    }

    void Clear();
    const b2Vec2& Vertex(const Shape& s, int i) const { return vertices[s.firstVertex + i]; }
    // Number of shapes of one kind.
    int Count(Kind kind) const;
    // The pixel text lines in the order drawn.
    std::vector<std::string> Lines() const;
    // Whether some pixel text line equals `line`.
    bool HasLine(const std::string& line) const;
    // The pixel text entry with exactly this text, or null.
    const Text* FindLine(const std::string& line) const;

    std::vector<Shape> shapes;
    std::vector<b2Vec2> vertices;
    std::vector<Text> texts;
    bool pointSmoothing = false;
    float lineWidth = 1.0f;
    // The view's width in characters, as a test sets it (0: no limit).
    int textColumns = 0;

private:
    void Add(Kind kind, const b2Vec2* v, int count, const b2Color& color, float radius = 0.0f,
             float size = 0.0f, b2Vec2 axis = b2Vec2(0.0f, 0.0f));
};
