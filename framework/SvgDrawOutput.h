// Drawing into an SVG picture: each drawing call becomes one element of
// the document (class attribute: the call's name), in the window's colours
// on the window's black ground, so that a world drawn here looks as it does
// in the window, and a picture can be read back element by element.
#pragma once

#include "framework/DebugDraw.h"

#include <string>

class SvgDrawOutput : public DrawOutput {
public:
    // Pixels left free on each side of the frame, so that outlines on its
    // edge are drawn whole.
    static constexpr int kMargin = 10;

    // `frame` (world units) is shown whole and centred in a picture of
    // width x height pixels, at one scale for both axes, y upward.
    SvgDrawOutput(const b2AABB& frame, int width, int height);

    // The picture size that fits `frame` with no empty bands: the longer
    // side is `longerSide` pixels.
    static void FitSize(const b2AABB& frame, int longerSide, int* width, int* height);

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
    void PointSmoothing(bool on) override { m_smoothPoints = on; }
    void LineWidth(float width) override { m_lineWidth = width; }
    void GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) override;

    // The whole document, with `title` as its title.
    std::string Document(const std::string& title) const;

    // Where a world point lands in the picture, in pixels, y downward.
    b2Vec2 ToPixels(const b2Vec2& p) const;
    // Pixels per world unit.
    float Scale() const { return m_scale; }

private:
    std::string Points(const b2Vec2* vertices, int count) const;
    std::string Stroke(const b2Color& color) const;
    void Line(const char* kind, const b2Vec2& p1, const b2Vec2& p2, const std::string& stroke);
    void Text(const char* kind, const b2Vec2& pixel, const b2Color& color, const char* text);

    int m_width;
    int m_height;
    b2Vec2 m_center;  // of the frame, in world units
    float m_scale;
    float m_lineWidth = 1.0f;
    bool m_smoothPoints = false;
    int m_gradients = 0;
    std::string m_elements;
};
