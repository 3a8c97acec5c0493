/*
 * Builds the body of an SVG picture as a growing string and wraps it into a document on request.
 * The constructor fixes centre and scale from the frame; world positions then go through ToPixels,
 * and the helpers at the top turn numbers, colours and text into attributes. The drawing methods
 * append to m_elements, so the order of calls is the painting order, later shapes covering earlier
 * ones. Line width and point smoothing are state that affects just the calls made after they are
 * set. Document changes nothing, so it can be called repeatedly.
 */
#include "framework/SvgDrawOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pixel coordinates to a hundredth of a pixel, without trailing zeros.
std::string number(double v) {
    // The largest float needs 39 digits before the point, so 64 characters hold any coordinate
    // that comes from one.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    // Zeros go only after a decimal point: 12.50 becomes 12.5 and 100.00 becomes 100, since the
    // loop stops at the point. An infinity or NaN prints without a point and passes unchanged.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    // A tiny negative such as -0.001 prints as -0.00 and is stripped to -0.
    return s == "-0" ? "0" : s;
}

std::string hexColor(const b2Color& c) {
    // Clamping keeps each channel within 0 to 255 and so at two hex digits, which the eight
    // characters of the buffer rely on: #, six digits and the terminator. A channel of 0.5 gives
    // 127.5, rounded to 128, written 80.
    auto channel = [](float v) { return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return text;
}

// ` NAME="#rrggbb"`, and its opacity when the colour is see-through.
std::string paint(const char* name, const b2Color& c) {
    std::string s = std::string(" ") + name + "=\"" + hexColor(c) + "\"";
    if (c.a < 1.0f) {
        s += std::string(" ") + name + "-opacity=\"" + number(std::max(0.0f, c.a)) + "\"";
    }
    return s;
}

std::string attribute(const char* name, double v) {
    return std::string(" ") + name + "=\"" + number(v) + "\"";
}

// Text for the document: the characters XML gives a meaning escaped, and
// control characters, which XML does not allow, left out.
std::string escaped(const char* text) {
    std::string s;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '&':
                s += "&amp;";
                break;
            case '<':
                s += "&lt;";
                break;
            case '>':
                s += "&gt;";
                break;
            case '"':
                s += "&quot;";
                break;
            default:
                // Without the cast, bytes of UTF-8 sequences would be negative where char is
                // signed, and would be dropped as control characters. Line breaks are dropped too.
                if (static_cast<unsigned char>(*c) >= 0x20 || *c == '\t') {
                    s += *c;
                }
        }
    }
    return s;
}

float extent(float lower, float upper) {
    // A reversed side, or one whose length is not finite, counts as no length, so callers need to
    // test only for zero before they divide.
    return std::isfinite(upper - lower) && upper > lower ? upper - lower : 0.0f;
}

}  // namespace

SvgDrawOutput::SvgDrawOutput(const b2AABB& frame, int width, int height)
    : m_width(std::max(1, width)), m_height(std::max(1, height)) {
    m_center = 0.5f * (frame.lowerBound + frame.upperBound);
    const float w = extent(frame.lowerBound.x, frame.upperBound.x);
    const float h = extent(frame.lowerBound.y, frame.upperBound.y);
    // At least one pixel of room keeps the scale positive in a picture narrower than its margins.
    // For 800 x 600 pixels and a frame of 40 x 10 units, the room is 780 x 580, the ratios are
    // 19.5 and 58, and the smaller one lets both sides fit.
    const float room[2] = {float(std::max(1, m_width - 2 * kMargin)),
                           float(std::max(1, m_height - 2 * kMargin))};
    // A frame without width or height (one point, or one level edge) is
    // scaled by the side it has; a frame of one point at one pixel a unit.
    m_scale = w > 0.0f && h > 0.0f ? std::min(room[0] / w, room[1] / h)
              : w > 0.0f           ? room[0] / w
              : h > 0.0f           ? room[1] / h
                                   : 1.0f;
}

void SvgDrawOutput::FitSize(const b2AABB& frame, int longerSide, int* width, int* height) {
    const float w = extent(frame.lowerBound.x, frame.upperBound.x);
    const float h = extent(frame.lowerBound.y, frame.upperBound.y);
    // A frame of 40 x 10 with a longer side of 800 has 780 pixels of room, so the scale is 19.5
    // and the picture 800 x 215. Below 21 the room stays at one pixel, and the longer side comes
    // out as 21 instead.
    const int room = std::max(1, longerSide - 2 * kMargin);
    // This also keeps the division below from dividing by zero.
    if (w == 0.0f && h == 0.0f) {
        *width = *height = longerSide;
        return;
    }
    const float scale = float(room) / std::max(w, h);
    *width = int(std::lround(w * scale)) + 2 * kMargin;
    *height = int(std::lround(h * scale)) + 2 * kMargin;
}

b2Vec2 SvgDrawOutput::ToPixels(const b2Vec2& p) const {
    // The frame's centre lands in the middle of the picture, and the minus sign turns y downward.
    // With 800 x 600 pixels, centre (0, 0) and scale 20, the point (5, 2) lands at (500, 260).
    return b2Vec2(0.5f * float(m_width) + (p.x - m_center.x) * m_scale,
                  0.5f * float(m_height) - (p.y - m_center.y) * m_scale);
}

std::string SvgDrawOutput::Points(const b2Vec2* vertices, int count) const {
    std::string s = " points=\"";
    for (int i = 0; i < count; ++i) {
        const b2Vec2 p = ToPixels(vertices[i]);
        s += (i ? " " : "") + number(p.x) + "," + number(p.y);
    }
    return s + "\"";
}

std::string SvgDrawOutput::Stroke(const b2Color& color) const {
    std::string s = paint("stroke", color);
    // One is SVG's default stroke width, so it is left out.
    if (m_lineWidth != 1.0f) {
        s += attribute("stroke-width", m_lineWidth);
    }
    return s;
}

void SvgDrawOutput::Polygon(const b2Vec2* vertices, int count, const b2Color& color) {
    // The colour is rebuilt from its three channels to drop its alpha, so outlines are opaque.
    // Without fill="none" SVG would fill the shape black.
    m_elements += "<polygon class=\"polygon\"" + Points(vertices, count) + " fill=\"none\"" +
                  Stroke(b2Color(color.r, color.g, color.b)) + "/>\n";
}

void SvgDrawOutput::SolidPolygon(const b2Vec2* vertices, int count, const b2Color& color) {
    m_elements += "<polygon class=\"solid-polygon\"" + Points(vertices, count) +
                  paint("fill", DrawStyle::Fill(color)) + Stroke(b2Color(color.r, color.g, color.b)) + "/>\n";
}

// A true circle rather than the window's sixteen segments: a picture is
// looked at closer than a frame.
void SvgDrawOutput::Circle(const b2Vec2& center, float radius, const b2Color& color) {
    const b2Vec2 c = ToPixels(center);
    m_elements += "<circle class=\"circle\"" + attribute("cx", c.x) + attribute("cy", c.y) +
                  attribute("r", radius * m_scale) + " fill=\"none\"" +
                  Stroke(b2Color(color.r, color.g, color.b)) + "/>\n";
}

// The disc and the line from its centre that shows the body's rotation, as
// one path: the line has no inside, so only the disc is filled.
void SvgDrawOutput::SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                const b2Color& color) {
    const b2Vec2 c = ToPixels(center);
    const b2Vec2 a = ToPixels(center + radius * axis);
    const std::string r = number(radius * m_scale);
    // Two half circles, because SVG draws nothing for an arc that ends where it starts. With
    // centre (400, 300) and radius 20, the path runs from 420,300 to 380,300 and back, in the same
    // turning direction.
    const std::string arc = " A" + r + "," + r + " 0 1,0 ";
    const std::string d = "M" + number(c.x + radius * m_scale) + "," + number(c.y) + arc +
                          number(c.x - radius * m_scale) + "," + number(c.y) + arc +
                          number(c.x + radius * m_scale) + "," + number(c.y) + " Z M" + number(c.x) + "," +
                          number(c.y) + " L" + number(a.x) + "," + number(a.y);
    m_elements += "<path class=\"solid-circle\" d=\"" + d + "\"" + paint("fill", DrawStyle::Fill(color)) +
                  Stroke(b2Color(color.r, color.g, color.b)) + "/>\n";
}

void SvgDrawOutput::Line(const char* kind, const b2Vec2& p1, const b2Vec2& p2, const std::string& stroke) {
    const b2Vec2 a = ToPixels(p1);
    const b2Vec2 b = ToPixels(p2);
    m_elements += std::string("<line class=\"") + kind + "\"" + attribute("x1", a.x) + attribute("y1", a.y) +
                  attribute("x2", b.x) + attribute("y2", b.y) + stroke + "/>\n";
}

void SvgDrawOutput::Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    // Unlike the outlines of shapes, a segment keeps its colour's alpha.
    Line("segment", p1, p2, Stroke(color));
}

void SvgDrawOutput::GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2,
                                    const b2Color& c2) {
    // The counter is not reset, so each gradient has its own id in the document and a line's
    // reference finds the right one.
    const std::string id = "gradient" + std::to_string(++m_gradients);
    const b2Vec2 a = ToPixels(p1);
    const b2Vec2 b = ToPixels(p2);
    auto stop = [](const char* offset, const b2Color& c) {
        return std::string("<stop offset=\"") + offset + "\"" + paint("stop-color", c) + "/>";
    };
    // The gradient's ends are given in picture pixels. SVG's default, relative to the shape's
    // bounding box, fails for a level or upright line, whose box has no height or no width.
    m_elements += "<defs><linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\"" +
                  attribute("x1", a.x) + attribute("y1", a.y) + attribute("x2", b.x) + attribute("y2", b.y) +
                  ">" + stop("0", c1) + stop("1", c2) + "</linearGradient></defs>\n";
    std::string stroke = " stroke=\"url(#" + id + ")\"";
    if (m_lineWidth != 1.0f) {
        stroke += attribute("stroke-width", m_lineWidth);
    }
    Line("segment", p1, p2, stroke);
}

void SvgDrawOutput::Transform(const b2Transform& xf) {
    const b2Vec2 o = ToPixels(xf.p);
    // The axis length is in world units, so the axes grow with the scale, unlike points.
    const b2Vec2 x = ToPixels(xf.p + DrawStyle::kAxisLength * xf.q.GetXAxis());
    const b2Vec2 y = ToPixels(xf.p + DrawStyle::kAxisLength * xf.q.GetYAxis());
    auto axis = [&](const b2Vec2& end, const b2Color& color) {
        return "<line" + attribute("x1", o.x) + attribute("y1", o.y) + attribute("x2", end.x) +
               attribute("y2", end.y) + Stroke(color) + "/>";
    };
    m_elements +=
        "<g class=\"transform\">" + axis(x, DrawStyle::XAxis()) + axis(y, DrawStyle::YAxis()) + "</g>\n";
}

// A point is `size` pixels across at any scale, as in the window: a square,
// or a disc with point smoothing on.
void SvgDrawOutput::Point(const b2Vec2& p, float size, const b2Color& color) {
    const b2Vec2 c = ToPixels(p);
    // SVG does not allow a negative radius or width, so a negative size counts as zero.
    const float half = 0.5f * std::max(0.0f, size);
    if (m_smoothPoints) {
        m_elements += "<circle class=\"point\"" + attribute("cx", c.x) + attribute("cy", c.y) +
                      attribute("r", half) + paint("fill", color) + "/>\n";
    } else {
        // A rectangle is placed by its top left corner: size 5 at (100, 100) starts at (97.5,
        // 97.5).
        m_elements += "<rect class=\"point\"" + attribute("x", c.x - half) + attribute("y", c.y - half) +
                      attribute("width", 2.0f * half) + attribute("height", 2.0f * half) +
                      paint("fill", color) + "/>\n";
    }
}

void SvgDrawOutput::Box(const b2AABB& aabb, const b2Color& color) {
    // The upper y bound goes with the left corner because y is flipped; taking both lower bounds
    // would give a negative height.
    const b2Vec2 low = ToPixels(b2Vec2(aabb.lowerBound.x, aabb.upperBound.y));
    const b2Vec2 high = ToPixels(b2Vec2(aabb.upperBound.x, aabb.lowerBound.y));
    m_elements += "<rect class=\"box\"" + attribute("x", low.x) + attribute("y", low.y) +
                  attribute("width", high.x - low.x) + attribute("height", high.y - low.y) +
                  " fill=\"none\"" + Stroke(b2Color(color.r, color.g, color.b)) + "/>\n";
}

// The window's 8 x 13 bitmap font is a monospaced one, 13 pixels high, with
// the position at the left end of the base line, as in SVG.
void SvgDrawOutput::Text(const char* kind, const b2Vec2& pixel, const b2Color& color, const char* text) {
    // Runs of spaces would otherwise collapse and columns of text lose their alignment. The kind
    // goes in unescaped, so it must be a plain name.
    m_elements += std::string("<text class=\"") + kind + "\"" + attribute("x", pixel.x) +
                  attribute("y", pixel.y) + paint("fill", color) +
                  " font-family=\"monospace\" font-size=\"13\" xml:space=\"preserve\">" + escaped(text) +
                  "</text>\n";
}

void SvgDrawOutput::PixelText(int x, int y, const char* text) {
    // The position is already in pixels and must not go through ToPixels, as world text does.
    Text("pixel-text", b2Vec2(float(x), float(y)), DrawStyle::PixelText(), text);
}

void SvgDrawOutput::WorldText(const b2Vec2& p, const char* text) {
    Text("world-text", ToPixels(p), DrawStyle::WorldText(), text);
}

std::string SvgDrawOutput::Document(const std::string& title) const {
    // The view box equals the picture's size, so one SVG unit is one pixel. The ground comes
    // before the elements, or it would cover them.
    const std::string w = std::to_string(m_width);
    const std::string h = std::to_string(m_height);
    // Black, as the window clears to.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n<title>" +
           escaped(title.c_str()) + "</title>\n<rect class=\"ground\" width=\"" + w + "\" height=\"" + h +
           "\" fill=\"#000000\"/>\n" + m_elements + "</svg>\n";
}
