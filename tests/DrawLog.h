// Everything one frame sent to its drawing output, in order, to be sent
// again to any other output: the same frame drawn by two outputs, or drawn
// many times by one. A change of the view during the frame (a scene that
// follows a body) is kept in its place too and handed to the replayer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/DebugDraw.h"

struct DrawView {
    int x, y, w, h;  // viewport in window pixels
    b2Vec2 lower, upper;
};

class DrawLog : public DrawOutput {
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
    void View(const DrawView& view);

    // Starts a new frame. Point smoothing and line width are state that
    // lasts across frames: a replay starts by setting them as they were.
    void Clear();
    void Replay(DrawOutput* out, const std::function<void(const DrawView&)>& setView) const;
    size_t Size() const { return m_ops.size(); }
    struct TextLine {
        int x, y;
        std::string text;
    };
    // The frame's pixel text, in order.
    std::vector<TextLine> PixelLines() const;

private:
    enum class Op {
        Polygon,
        SolidPolygon,
        Circle,
        SolidCircle,
        Segment,
        Transform,
        Point,
        Box,
        PixelText,
        WorldText,
        Smoothing,
        LineWidth,
        Gradient,
        View
    };
    struct Entry {
        Op op;
        int first, count;  // into m_vertices
        b2Color c1, c2;
        float f;  // radius, size, width, smoothing, angle
        int x, y;
        std::string text;
        DrawView view;
    };
    Entry& Add(Op op, const b2Vec2* v, int count);

    std::vector<Entry> m_ops;
    std::vector<b2Vec2> m_vertices;
    bool m_smoothing = false, m_frameSmoothing = false;
    float m_width = 1.0f, m_frameWidth = 1.0f;
};
