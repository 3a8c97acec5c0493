/*
 * Records drawing calls as entries and turns them back into calls on another output. Recording
 * goes through Add, which copies the points to the end of one array shared by the whole frame and
 * leaves the caller to fill in colours, numbers or text. Replay walks the entries in order and
 * reads the points back by index, so how a method packs its points must match how Replay unpacks
 * them. Clear separates frames; without it new calls are appended to the old ones.
 */
#include "tests/DrawLog.h"

// The returned reference holds only until the next Add, which may move the entries, so callers
// fill it in at once.
DrawLog::Entry& DrawLog::Add(Op op, const b2Vec2* v, int count) {
    Entry e{};
    e.op = op;
    // An index stays right when the array grows, where a pointer would not. After a triangle in an
    // empty log, a segment gets first 3 and count 2, and the next entry starts at 5.
    e.first = static_cast<int>(m_vertices.size());
    // With a count of zero or less `v` is not read, so operations without points pass null.
    e.count = count > 0 ? count : 0;
    if (e.count > 0) {
        m_vertices.insert(m_vertices.end(), v, v + e.count);
    }
    m_ops.push_back(e);
    return m_ops.back();
}

void DrawLog::Polygon(const b2Vec2* v, int count, const b2Color& color) {
    Add(Op::Polygon, v, count).c1 = color;
}
void DrawLog::SolidPolygon(const b2Vec2* v, int count, const b2Color& color) {
    Add(Op::SolidPolygon, v, count).c1 = color;
}
void DrawLog::Circle(const b2Vec2& center, float radius, const b2Color& color) {
    Entry& e = Add(Op::Circle, &center, 1);
    e.c1 = color;
    e.f = radius;
}
void DrawLog::SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
    // The axis is kept as a direction in the second slot, not as a point on the circle.
    const b2Vec2 v[2] = {center, axis};
    Entry& e = Add(Op::SolidCircle, v, 2);
    e.c1 = color;
    e.f = radius;
}
void DrawLog::Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    const b2Vec2 v[2] = {p1, p2};
    Add(Op::Segment, v, 2).c1 = color;
}
void DrawLog::Transform(const b2Transform& xf) {
    // The rotation travels as a point with the sine in x and the cosine in y: a quarter turn is
    // stored as (1, 0). Replay reads them back in this order.
    const b2Vec2 v[2] = {xf.p, b2Vec2(xf.q.s, xf.q.c)};
    Add(Op::Transform, v, 2);
}
void DrawLog::Point(const b2Vec2& p, float size, const b2Color& color) {
    Entry& e = Add(Op::Point, &p, 1);
    e.c1 = color;
    e.f = size;
}
void DrawLog::Box(const b2AABB& aabb, const b2Color& color) {
    const b2Vec2 v[2] = {aabb.lowerBound, aabb.upperBound};
    Add(Op::Box, v, 2).c1 = color;
}
void DrawLog::PixelText(int x, int y, const char* text) {
    Entry& e = Add(Op::PixelText, nullptr, 0);
    e.x = x;
    e.y = y;
    // The entry keeps its own copy, so the caller's text buffer may change or go afterwards.
    e.text = text;
}
void DrawLog::WorldText(const b2Vec2& p, const char* text) {
    Add(Op::WorldText, &p, 1).text = text;
}
void DrawLog::PointSmoothing(bool on) {
    // The value is kept twice: the member outlives Clear, while the entry marks where in the frame
    // the switch happened.
    m_smoothing = on;
    Add(Op::Smoothing, nullptr, 0).f = on ? 1.0f : 0.0f;
}
void DrawLog::LineWidth(float width) {
    m_width = width;
    Add(Op::LineWidth, nullptr, 0).f = width;
}
void DrawLog::GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) {
    const b2Vec2 v[2] = {p1, p2};
    Entry& e = Add(Op::Gradient, v, 2);
    e.c1 = c1;
    e.c2 = c2;
}
void DrawLog::View(const DrawView& view) {
    Add(Op::View, nullptr, 0).view = view;
}

void DrawLog::Clear() {
    m_ops.clear();
    m_vertices.clear();
    // The latest state becomes the new frame's starting state. If the last width was 2, a replay
    // of the next frame starts at 2 even though that frame holds no width entry.
    m_frameSmoothing = m_smoothing;
    m_frameWidth = m_width;
}

void DrawLog::Replay(DrawOutput* out, const std::function<void(const DrawView&)>& setView) const {
    out->PointSmoothing(m_frameSmoothing);
    out->LineWidth(m_frameWidth);
    for (const Entry& e : m_ops) {
        // For entries without points this address is not read; those cases use only the entry's
        // own fields.
        const b2Vec2* v = m_vertices.data() + e.first;
        switch (e.op) {
            case Op::Polygon:
                out->Polygon(v, e.count, e.c1);
                break;
            case Op::SolidPolygon:
                out->SolidPolygon(v, e.count, e.c1);
                break;
            case Op::Circle:
                out->Circle(v[0], e.f, e.c1);
                break;
            case Op::SolidCircle:
                out->SolidCircle(v[0], e.f, v[1], e.c1);
                break;
            case Op::Segment:
                out->Segment(v[0], v[1], e.c1);
                break;
            case Op::Transform: {
                b2Transform xf;
                xf.p = v[0];
                xf.q.s = v[1].x;
                xf.q.c = v[1].y;
                out->Transform(xf);
                break;
            }
            case Op::Point:
                out->Point(v[0], e.f, e.c1);
                break;
            case Op::Box: {
                b2AABB box;
                box.lowerBound = v[0];
                box.upperBound = v[1];
                out->Box(box, e.c1);
                break;
            }
            case Op::PixelText:
                out->PixelText(e.x, e.y, e.text.c_str());
                break;
            case Op::WorldText:
                out->WorldText(v[0], e.text.c_str());
                break;
            case Op::Smoothing:
                // Smoothing was stored as exactly 1 or 0, so comparing with zero gives the switch
                // back.
                out->PointSmoothing(e.f != 0.0f);
                break;
            case Op::LineWidth:
                out->LineWidth(e.f);
                break;
            case Op::Gradient:
                out->GradientSegment(v[0], e.c1, v[1], e.c2);
                break;
            case Op::View:
                // The callback runs between the drawing calls around it, so later entries are
                // drawn under the new view. It must hold a callable if the log has a view entry,
                // since an empty std::function throws.
                setView(e.view);
                break;
        }
    }
}

std::vector<DrawLog::TextLine> DrawLog::PixelLines() const {
    std::vector<TextLine> lines;
    for (const Entry& e : m_ops) {
        // World text is left out: its place is a world point, not a pixel position.
        if (e.op == Op::PixelText) {
            lines.push_back(TextLine{e.x, e.y, e.text});
        }
    }
    return lines;
}
