/*
 * Forwards drawing calls to a replaceable output and implements the output that records them.
 * DebugDraw turns each call from Box2D or the scene into one call on its current output,
 * formatting text on the way. Outputs are held as plain pointers and not owned, so one must
 * outlive its use here. DrawRecorder appends shapes and texts to flat lists, with the corners of
 * all shapes sharing one vertex array that each shape indexes.
 */
#include "framework/DebugDraw.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Takes the place of a null output, so the forwarding methods can use m_output without a check.
NullDrawOutput g_nullOutput;
DrawOutput* g_defaultOutput = &g_nullOutput;
}  // namespace

// The default is copied at construction: a later SetDefaultOutput leaves existing objects on their
// old output.
DebugDraw::DebugDraw() : m_output(g_defaultOutput) {}

void DebugDraw::SetDefaultOutput(DrawOutput* output) {
    g_defaultOutput = output ? output : &g_nullOutput;
}
DrawOutput* DebugDraw::DefaultOutput() {
    return g_defaultOutput;
}
void DebugDraw::SetOutput(DrawOutput* output) {
    m_output = output ? output : &g_nullOutput;
}

void DebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
    m_output->Polygon(vertices, vertexCount, color);
}

void DebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
    m_output->SolidPolygon(vertices, vertexCount, color);
}

void DebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    m_output->Circle(center, radius, color);
}

void DebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                const b2Color& color) {
    m_output->SolidCircle(center, radius, axis, color);
}

void DebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    m_output->Segment(p1, p2, color);
}

void DebugDraw::DrawTransform(const b2Transform& xf) {
    m_output->Transform(xf);
}

void DebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color) {
    m_output->Point(p, size, color);
}

void DebugDraw::DrawString(int x, int y, const char* format, ...) {
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, format);
    // Cuts long text to fit and still terminates it. The buffer lives on this stack frame, so an
    // output that keeps the text has to copy it.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_output->PixelText(x, y, buffer);
}

void DebugDraw::DrawString(const b2Vec2& p, const char* format, ...) {
    char buffer[kTextBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_output->WorldText(p, buffer);
}

void DebugDraw::DrawAABB(b2AABB* aabb, const b2Color& color) {
    m_output->Box(*aabb, color);
}

void DebugDraw::SetPointSmoothing(bool on) {
    m_output->PointSmoothing(on);
}

void DebugDraw::DrawSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) {
    m_output->GradientSegment(p1, c1, p2, c2);
}

void DebugDraw::SetLineWidth(float width) {
    m_output->LineWidth(width);
}

// ---- DrawRecorder ---------------------------------------------------------

void DrawRecorder::Add(Kind kind, const b2Vec2* v, int count, const b2Color& color, float radius, float size,
                       b2Vec2 axis) {
    Shape s;
    s.kind = kind;
    s.color = color;
    // Taken before the insert below, so it is the index of this shape's first vertex. After a box
    // alone, a segment gets firstVertex 4 and vertexCount 2.
    s.firstVertex = static_cast<int>(vertices.size());
    // A negative count becomes 0, which keeps the range inserted below empty rather than reversed.
    s.vertexCount = count > 0 ? count : 0;
    s.radius = radius;
    s.size = size;
    s.axis = axis;
    // Both ends start with the same colour; GradientSegment overwrites the second one.
    s.color2 = color;
    s.lineWidth = lineWidth;
    vertices.insert(vertices.end(), v, v + s.vertexCount);
    shapes.push_back(s);
}

void DrawRecorder::Polygon(const b2Vec2* v, int count, const b2Color& color) {
    Add(Kind::Polygon, v, count, color);
}

void DrawRecorder::SolidPolygon(const b2Vec2* v, int count, const b2Color& color) {
    Add(Kind::SolidPolygon, v, count, color);
}

void DrawRecorder::Circle(const b2Vec2& center, float radius, const b2Color& color) {
    Add(Kind::Circle, &center, 1, color, radius);
}

void DrawRecorder::SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
    Add(Kind::SolidCircle, &center, 1, color, radius, 0.0f, axis);
}

void DrawRecorder::Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    const b2Vec2 v[2] = {p1, p2};
    Add(Kind::Segment, v, 2, color);
}

void DrawRecorder::GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) {
    const b2Vec2 v[2] = {p1, p2};
    Add(Kind::Segment, v, 2, c1);
    // Relies on Add having just pushed this segment to the back.
    shapes.back().color2 = c2;
}

void DrawRecorder::Transform(const b2Transform& xf) {
    // Keeps the origin only; the rotation cannot be read back.
    Add(Kind::Transform, &xf.p, 1, DrawStyle::XAxis());
}

void DrawRecorder::Point(const b2Vec2& p, float size, const b2Color& color) {
    Add(Kind::Point, &p, 1, color, 0.0f, size);
}

void DrawRecorder::Box(const b2AABB& aabb, const b2Color& color) {
    // Corners run from the lower bound along x first: bounds (0, 0) and (2, 1) give (0, 0), (2,
    // 0), (2, 1), (0, 1).
    const b2Vec2 v[4] = {aabb.lowerBound, b2Vec2(aabb.upperBound.x, aabb.lowerBound.y), aabb.upperBound,
                         b2Vec2(aabb.lowerBound.x, aabb.upperBound.y)};
    Add(Kind::Box, v, 4, color);
}

void DrawRecorder::PixelText(int x, int y, const char* text) {
    texts.push_back(Text{false, x, y, b2Vec2(0.0f, 0.0f), text});
}

void DrawRecorder::WorldText(const b2Vec2& p, const char* text) {
    texts.push_back(Text{true, 0, 0, p, text});
}

// Shapes and vertices must go together, since shapes hold indices into vertices. Line width, point
// smoothing and text columns keep their values.
void DrawRecorder::Clear() {
    shapes.clear();
    vertices.clear();
    texts.clear();
}

// Gradient segments count as Kind::Segment.
int DrawRecorder::Count(Kind kind) const {
    int n = 0;
    for (const Shape& s : shapes) {
        n += s.kind == kind ? 1 : 0;
    }
    return n;
}

std::vector<std::string> DrawRecorder::Lines() const {
    std::vector<std::string> lines;
    for (const Text& t : texts) {
        if (!t.inWorld) {
            lines.push_back(t.text);
        }
    }
    return lines;
}

// With duplicates the earliest wins. The pointer aims into texts, so drawing more text or calling
// Clear can invalidate it.
const DrawRecorder::Text* DrawRecorder::FindLine(const std::string& line) const {
    for (const Text& t : texts) {
        if (!t.inWorld && t.text == line) {
            return &t;
        }
    }
    return nullptr;
}

bool DrawRecorder::HasLine(const std::string& line) const {
    return FindLine(line) != nullptr;
}
