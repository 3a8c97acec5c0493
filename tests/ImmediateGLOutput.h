// The window's drawing as it was before it gathered a frame into arrays:
// every primitive its own glBegin/glEnd, with the state changes around it,
// and the window size asked of freeglut for every line of text. Kept here as
// the reference that the pixel comparison (gl_pixels.cpp) holds the window's
// output to; the window benchmark measures against it too.
#pragma once

#include "framework/DebugDraw.h"

class ImmediateGLOutput : public DrawOutput {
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

    // The projection the shell's window host set before (viewport and
    // world rectangle).
    static void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper);
};
