#include "framework/GLDrawOutput.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

const int kCircleSegments = 16;

// The primitive of each mode of a key.
const GLenum kModes[] = {GL_LINES, GL_TRIANGLES, GL_POINTS};

// Depth steps of one frame: z runs from -1 (farthest) in steps that stay
// exact in a float and far apart in a 24-bit depth buffer. When a frame
// needs more, what it has is drawn and the depth buffer starts again.
const float kDepthStep = 1.0f / 32768.0f;
const int kMaxLevels = 65535;

// 8 x 13 font: 8 pixels a character, 11 rows above the base line and 2
// below; lines are 15 pixels apart, so their backings meet without
// overlapping.
const int kCharWidth = 8;
const int kBackingAbove = 12, kBackingBelow = 3, kBackingMargin = 3;
const float kBackingAlpha = 0.55f;

// The circle's corners on the unit circle, worked out once rather than with
// a cosine and a sine for every corner of every circle. The angles are
// summed as they always were, so the corners are the same to the last bit.
struct UnitCircle {
    b2Vec2 v[kCircleSegments];
    UnitCircle() {
        const float increment = 2.0f * b2_pi / kCircleSegments;
        float theta = 0.0f;
        for (int i = 0; i < kCircleSegments; ++i) {
            v[i] = b2Vec2(cosf(theta), sinf(theta));
            theta += increment;
        }
    }
};

void circleVertices(const b2Vec2& center, float radius, b2Vec2* out) {
    static const UnitCircle unit;
    for (int i = 0; i < kCircleSegments; ++i) {
        out[i] = center + radius * unit.v[i];
    }
}

// Room left around a fill's corners, in pixels, before it is taken to cover
// no pixel centre: OpenGL works out the window position in its own
// floating point and snaps it to a sub-pixel grid (a 256th of a pixel in
// Mesa), so the corners may move by far less than this.
const double kCentreSlack = 1.0 / 16.0;

// Whether some pixel centre k + 0.5 lies in [a, b].
bool centreBetween(double a, double b) {
    return std::floor(b - 0.5) >= std::ceil(a - 0.5);
}

// The least whole number not below x (std::ceil, without a call into the
// maths library where the machine has no rounding instruction).
int ceiling(double x) {
    const int i = static_cast<int>(x);
    return i < x ? i + 1 : i;
}

// A colour's RGBA bytes in memory order, opaque, as one word.
unsigned rgbaWord(const b2Color& c) {
    const auto byte = [](float v) {
        return static_cast<unsigned char>(static_cast<int>(b2Clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
    };
    const unsigned char rgba[4] = {byte(c.r), byte(c.g), byte(c.b), 255};
    unsigned word;
    std::memcpy(&word, rgba, sizeof word);
    return word;
}

bool haveContext() {
    return glXGetCurrentContext() != nullptr;
}

using Clock = std::chrono::steady_clock;

}  // namespace

// ---- view and culling -------------------------------------------------------

void GLDrawOutput::SetView(int windowWidth, int windowHeight, int x, int y, int w, int h, const b2Vec2& lower,
                           const b2Vec2& upper) {
    Flush();
    m_windowWidth = windowWidth;
    m_windowHeight = windowHeight;
    m_viewportWidth = w;
    m_lower = lower;
    m_upper = upper;
    m_haveView = w > 0 && h > 0 && upper.x > lower.x && upper.y > lower.y;
    if (m_haveView) {
        m_worldPerPixel = b2Max((upper.x - lower.x) / w, (upper.y - lower.y) / h);
        m_viewX = x;
        m_viewY = y;
        m_pixelsPerWorldX = w / (static_cast<double>(upper.x) - lower.x);
        m_pixelsPerWorldY = h / (static_cast<double>(upper.y) - lower.y);
    }
    if (m_dotWidth != w || m_dotHeight != h) {
        m_dotWidth = w > 0 ? w : 0;
        m_dotHeight = h > 0 ? h : 0;
        m_dotPixels.assign(static_cast<size_t>(m_dotWidth) * m_dotHeight, 0u);
    }
    glViewport(x, y, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(lower.x, upper.x, lower.y, upper.y);
}

bool GLDrawOutput::Visible(const b2Vec2& lower, const b2Vec2& upper, float pixels) const {
    if (!m_haveView) {
        return true;
    }
    // Wide lines and big points reach beyond their vertices; a pixel more
    // covers how they are rounded to the grid.
    const float margin = (pixels + 1.0f) * m_worldPerPixel;
    return !(upper.x < m_lower.x - margin || lower.x > m_upper.x + margin || upper.y < m_lower.y - margin ||
             lower.y > m_upper.y + margin);
}

bool GLDrawOutput::VisibleAll(const b2Vec2* v, int count, float pixels, b2Vec2* lower, b2Vec2* upper) const {
    if (count <= 0) {
        return false;
    }
    *lower = *upper = v[0];
    for (int i = 1; i < count; ++i) {
        *lower = b2Min(*lower, v[i]);
        *upper = b2Max(*upper, v[i]);
    }
    return Visible(*lower, *upper, pixels);
}

// A filled triangle lights exactly the pixels whose centres it covers, so a
// fill whose bounds hold no pixel centre in x or in y lights none and is
// not stored. Seen from far, most fills of a big world are such: storing
// and setting them up was most of OpenGL's work, for no pixel.
bool GLDrawOutput::FillMayLight(const b2Vec2& lower, const b2Vec2& upper) const {
    if (!m_haveView) {
        return true;
    }
    const double x0 = m_viewX + (lower.x - static_cast<double>(m_lower.x)) * m_pixelsPerWorldX;
    const double x1 = m_viewX + (upper.x - static_cast<double>(m_lower.x)) * m_pixelsPerWorldX;
    const double y0 = m_viewY + (lower.y - static_cast<double>(m_lower.y)) * m_pixelsPerWorldY;
    const double y1 = m_viewY + (upper.y - static_cast<double>(m_lower.y)) * m_pixelsPerWorldY;
    return centreBetween(x0 - kCentreSlack, x1 + kCentreSlack) &&
           centreBetween(y0 - kCentreSlack, y1 + kCentreSlack);
}

float GLDrawOutput::SegmentDotSize(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) const {
    if (!m_levelOfDetail || !m_haveView || color.a < 1.0f || p1 == p2) {
        return 0.0f;
    }
    const double wide = std::fabs(p2.x - p1.x) * m_pixelsPerWorldX,
                 high = std::fabs(p2.y - p1.y) * m_pixelsPerWorldY;
    return wide < 1.0 && high < 1.0 ? m_lineWidth : 0.0f;
}

float GLDrawOutput::DotSize(const b2Vec2& lower, const b2Vec2& upper) const {
    if (!m_levelOfDetail || !m_haveView) {
        return 0.0f;
    }
    const double wide = (upper.x - lower.x) * m_pixelsPerWorldX,
                 high = (upper.y - lower.y) * m_pixelsPerWorldY;
    if (!(wide < kDetailPixels && high < kDetailPixels)) {
        return 0.0f;
    }
    // As wide as the outline would be: a line's width, and a pixel more
    // for a shape that spans one.
    return wide < 1.0 && high < 1.0 ? m_lineWidth : m_lineWidth + 1.0f;
}

// ---- gathering ----------------------------------------------------------------

GLDrawOutput::Arrays& GLDrawOutput::Begin(const Key& key) {
    if (!m_pending || !(key == m_last)) {
        if (m_level >= kMaxLevels) {
            Flush();
            glClear(GL_DEPTH_BUFFER_BIT);
            m_level = 0;
        }
        ++m_level;
        m_z = -1.0f + static_cast<float>(m_level) * kDepthStep;
        m_last = key;
        m_pending = true;
    }
    ++m_stats.stored;
    if (key.blend) {
        if (m_runs.empty() || !(m_runs.back().key == key)) {
            m_runs.push_back(Run{key, m_blended.indices.size()});
        }
        return m_blended;
    }
    if (m_lastOpaque < m_opaque.size() && m_opaque[m_lastOpaque].key == key) {
        return m_opaque[m_lastOpaque].arrays;
    }
    for (m_lastOpaque = 0; m_lastOpaque < m_opaque.size(); ++m_lastOpaque) {
        if (m_opaque[m_lastOpaque].key == key) {
            return m_opaque[m_lastOpaque].arrays;
        }
    }
    m_opaque.push_back(OpaqueBatch{key, {}});
    m_opaque.back().arrays.plain = key.mode == kLines;
    return m_opaque.back().arrays;
}

GLDrawOutput::Key GLDrawOutput::OpaqueLines(const b2Color& color) const {
    return Key{kLines, false, m_lineWidth, b2Color(color.r, color.g, color.b, 1.0f)};
}

unsigned GLDrawOutput::Put(Arrays& out, const b2Vec2& p, const b2Color& c, float alpha) {
    if (out.plain) {
        out.positions.push_back(Position{p.x, p.y, m_z});
        return static_cast<unsigned>(out.positions.size() - 1);
    }
    out.vertices.push_back(Vertex{p.x, p.y, m_z, c.r, c.g, c.b, alpha});
    return static_cast<unsigned>(out.vertices.size() - 1);
}

void GLDrawOutput::Stroke(const Key& key, const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2,
                          const b2Color& c2, float alpha1, float alpha2) {
    Arrays& out = Begin(key);
    out.indices.push_back(Put(out, p1, c1, alpha1));
    out.indices.push_back(Put(out, p2, c2, alpha2));
}

// A closed outline as separate segments between its corners.
void GLDrawOutput::Loop(const Key& key, const b2Vec2* v, int count, const b2Color& c) {
    if (count < 2) {
        return;
    }
    Arrays& out = Begin(key);
    const unsigned first = out.size();
    for (int i = 0; i < count; ++i) {
        Put(out, v[i], c, 1.0f);
    }
    for (int i = 0; i < count; ++i) {
        out.indices.push_back(first + i);
        out.indices.push_back(first + (i + 1 < count ? i + 1 : 0));
    }
}

// A convex fill as the triangles of its fan, blended.
void GLDrawOutput::Fan(const b2Vec2* v, int count, const b2Color& fill) {
    if (count < 3) {
        return;
    }
    Arrays& out = Begin(Key{kTriangles, true, 0.0f});
    const unsigned first = out.size();
    for (int i = 0; i < count; ++i) {
        Put(out, v[i], fill, fill.a);
    }
    for (int i = 1; i + 1 < count; ++i) {
        out.indices.push_back(first);
        out.indices.push_back(first + i);
        out.indices.push_back(first + i + 1);
    }
}

// The pixels a point of this size at the centre of the bounds would light,
// set in the picture of dots in the outline's colour, opaque. A later dot
// over the same pixel wins, as a later point would.
void GLDrawOutput::Dot(const b2Vec2& lower, const b2Vec2& upper, float size, const b2Color& color) {
    ++m_stats.dots;
    const double cx = (0.5 * (static_cast<double>(lower.x) + upper.x) - m_lower.x) * m_pixelsPerWorldX;
    const double cy = (0.5 * (static_cast<double>(lower.y) + upper.y) - m_lower.y) * m_pixelsPerWorldY;
    // Pixel i lies in the square of n pixels when its centre i + 0.5 does.
    const int n = size > 1.5f ? static_cast<int>(size + 0.5f) : 1;
    const int x0 = b2Max(ceiling(cx - 0.5 * n - 0.5), 0), y0 = b2Max(ceiling(cy - 0.5 * n - 0.5), 0);
    const int x1 = b2Min(x0 + n - 1, m_dotWidth - 1), y1 = b2Min(y0 + n - 1, m_dotHeight - 1);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    // Most dots in a row have one colour, that of the bodies' state.
    if (!(color.r == m_dotColor.r && color.g == m_dotColor.g && color.b == m_dotColor.b)) {
        m_dotColor = color;
        m_dotWord = rgbaWord(color);
    }
    const unsigned word = m_dotWord;
    for (int y = y0; y <= y1; ++y) {
        unsigned* row = m_dotPixels.data() + static_cast<size_t>(y) * m_dotWidth;
        for (int x = x0; x <= x1; ++x) {
            row[x] = word;
        }
    }
    if (m_dotX1 < m_dotX0) {
        m_dotX0 = x0;
        m_dotY0 = y0;
        m_dotX1 = x1;
        m_dotY1 = y1;
    } else {
        m_dotX0 = b2Min(m_dotX0, x0);
        m_dotY0 = b2Min(m_dotY0, y0);
        m_dotX1 = b2Max(m_dotX1, x1);
        m_dotY1 = b2Max(m_dotY1, y1);
    }
}

void GLDrawOutput::Polygon(const b2Vec2* vertices, int count, const b2Color& color) {
    b2Vec2 lower, upper;
    if (!VisibleAll(vertices, count, m_lineWidth, &lower, &upper)) {
        ++m_stats.culled;
        return;
    }
    if (const float dot = DotSize(lower, upper)) {
        Dot(lower, upper, dot, color);
        return;
    }
    Loop(OpaqueLines(color), vertices, count, color);
}

void GLDrawOutput::SolidPolygon(const b2Vec2* vertices, int count, const b2Color& color) {
    b2Vec2 lower, upper;
    if (!VisibleAll(vertices, count, m_lineWidth, &lower, &upper)) {
        ++m_stats.culled;
        return;
    }
    if (const float dot = DotSize(lower, upper)) {
        Dot(lower, upper, dot, color);
        return;
    }
    if (FillMayLight(lower, upper)) {
        Fan(vertices, count, DrawStyle::Fill(color));
    } else {
        ++m_stats.unlitFills;
    }
    Loop(OpaqueLines(color), vertices, count, color);
}

void GLDrawOutput::Circle(const b2Vec2& center, float radius, const b2Color& color) {
    const b2Vec2 r(radius, radius);
    if (!Visible(center - r, center + r, m_lineWidth)) {
        ++m_stats.culled;
        return;
    }
    if (const float dot = DotSize(center - r, center + r)) {
        Dot(center - r, center + r, dot, color);
        return;
    }
    b2Vec2 v[kCircleSegments];
    circleVertices(center, radius, v);
    Loop(OpaqueLines(color), v, kCircleSegments, color);
}

void GLDrawOutput::SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
    const b2Vec2 r(radius, radius);
    if (!Visible(center - r, center + r, m_lineWidth)) {
        ++m_stats.culled;
        return;
    }
    if (const float dot = DotSize(center - r, center + r)) {
        Dot(center - r, center + r, dot, color);
        return;
    }
    b2Vec2 v[kCircleSegments];
    circleVertices(center, radius, v);
    if (FillMayLight(center - r, center + r)) {
        Fan(v, kCircleSegments, DrawStyle::Fill(color));
    } else {
        ++m_stats.unlitFills;
    }
    const Key lines = OpaqueLines(color);
    Loop(lines, v, kCircleSegments, color);
    Stroke(lines, center, color, center + radius * axis, color, 1.0f, 1.0f);
}

void GLDrawOutput::Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    if (color.a < 1.0f) {
        GradientSegment(p1, color, p2, color);
        return;
    }
    OpaqueSegment(p1, p2, color);
}

// An opaque segment: a dot when it is shorter than a pixel.
void GLDrawOutput::OpaqueSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    const b2Vec2 lower = b2Min(p1, p2), upper = b2Max(p1, p2);
    if (!Visible(lower, upper, m_lineWidth)) {
        ++m_stats.culled;
        return;
    }
    if (const float dot = SegmentDotSize(p1, p2, color)) {
        Dot(lower, upper, dot, color);
        return;
    }
    Stroke(OpaqueLines(color), p1, color, p2, color, 1.0f, 1.0f);
}

void GLDrawOutput::GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) {
    if (!Visible(b2Min(p1, p2), b2Max(p1, p2), m_lineWidth)) {
        ++m_stats.culled;
        return;
    }
    Stroke(Key{kLines, true, m_lineWidth}, p1, c1, p2, c2, c1.a, c2.a);
}

void GLDrawOutput::LineWidth(float width) {
    m_lineWidth = width;
}

void GLDrawOutput::Transform(const b2Transform& xf) {
    const float length = DrawStyle::kAxisLength;
    const b2Vec2 reach(length, length);
    if (!Visible(xf.p - reach, xf.p + reach, m_lineWidth)) {
        ++m_stats.culled;
        return;
    }
    OpaqueSegment(xf.p, xf.p + length * xf.q.GetXAxis(), DrawStyle::XAxis());
    OpaqueSegment(xf.p, xf.p + length * xf.q.GetYAxis(), DrawStyle::YAxis());
}

void GLDrawOutput::Point(const b2Vec2& p, float size, const b2Color& color) {
    if (!Visible(p, p, size)) {
        ++m_stats.culled;
        return;
    }
    const bool blend = color.a < 1.0f;
    Arrays& out = Begin(Key{kPoints, blend, size});
    out.indices.push_back(Put(out, p, color, blend ? color.a : 1.0f));
}

void GLDrawOutput::Box(const b2AABB& aabb, const b2Color& color) {
    const b2Vec2 v[4] = {aabb.lowerBound, b2Vec2(aabb.upperBound.x, aabb.lowerBound.y), aabb.upperBound,
                         b2Vec2(aabb.lowerBound.x, aabb.upperBound.y)};
    Polygon(v, 4, color);
}

// ---- drawing ------------------------------------------------------------------

void GLDrawOutput::ApplyKey(const Key& key) {
    if (key.mode == kPoints) {
        glPointSize(key.size);
    } else if (key.mode == kLines) {
        glLineWidth(key.size);
    }
}

void GLDrawOutput::DrawElements(const Key& key, const Vertex* vertices, const unsigned* indices,
                                size_t count) {
    if (count == 0) {
        return;
    }
    ApplyKey(key);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices->x);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices->r);
    glDrawElements(kModes[key.mode], static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices);
    ++m_stats.drawCalls;
}

// Primitives of the key's colour: the colour is given once, not as an array.
void GLDrawOutput::DrawPlain(const Key& key, const Position* positions, const unsigned* indices,
                             size_t count) {
    if (count == 0) {
        return;
    }
    ApplyKey(key);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(key.color.r, key.color.g, key.color.b, key.color.a);
    glVertexPointer(3, GL_FLOAT, sizeof(Position), &positions->x);
    glDrawElements(kModes[key.mode], static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices);
    glEnableClientState(GL_COLOR_ARRAY);
    ++m_stats.drawCalls;
}

// The picture of dots over the viewport, drawn as a quad in window pixels
// without the depth test: texels map one to one onto pixels, and those
// without a dot are left out by the alpha test. Only the rectangle the dots
// lie in is sent, and cleared again for the next dots.
void GLDrawOutput::DrawDots() {
    if (m_dotX1 < m_dotX0) {
        return;
    }
    const int w = m_dotX1 - m_dotX0 + 1, h = m_dotY1 - m_dotY0 + 1;
    if (m_dotTexture == 0 || m_textureWidth < m_dotWidth || m_textureHeight < m_dotHeight) {
        if (m_dotTexture == 0) {
            glGenTextures(1, &m_dotTexture);
        }
        m_textureWidth = m_textureHeight = 64;
        while (m_textureWidth < m_dotWidth) {
            m_textureWidth *= 2;
        }
        while (m_textureHeight < m_dotHeight) {
            m_textureHeight *= 2;
        }
        glBindTexture(GL_TEXTURE_2D, m_dotTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_textureWidth, m_textureHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, m_dotTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, m_dotWidth);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, m_dotX0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, m_dotY0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, m_dotX0, m_dotY0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m_dotPixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, m_dotWidth, 0, m_dotHeight);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    const float s0 = static_cast<float>(m_dotX0) / m_textureWidth,
                s1 = static_cast<float>(m_dotX1 + 1) / m_textureWidth;
    const float t0 = static_cast<float>(m_dotY0) / m_textureHeight,
                t1 = static_cast<float>(m_dotY1 + 1) / m_textureHeight;
    const float x0 = static_cast<float>(m_dotX0), x1 = static_cast<float>(m_dotX1 + 1);
    const float y0 = static_cast<float>(m_dotY0), y1 = static_cast<float>(m_dotY1 + 1);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
    glDisable(GL_ALPHA_TEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);  // OpenGL's default
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    ++m_stats.drawCalls;

    ClearDots();
}

void GLDrawOutput::ClearDots() {
    for (int y = m_dotY0; y <= m_dotY1; ++y) {
        std::fill_n(m_dotPixels.data() + static_cast<size_t>(y) * m_dotWidth + m_dotX0, m_dotX1 - m_dotX0 + 1,
                    0u);
    }
    m_dotX1 = m_dotX0 - 1;
}

void GLDrawOutput::Flush() {
    if (!m_pending && m_dotX1 < m_dotX0) {
        return;
    }
    const Clock::time_point t0 = Clock::now();
    glEnable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    // Opaque: the latest primitive over a pixel wins, whatever the order.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    // Kinds not used since the last flush are forgotten, so that a scene
    // that keeps changing its point size does not pile up empty batches.
    m_opaque.erase(std::remove_if(m_opaque.begin(), m_opaque.end(),
                                  [](const OpaqueBatch& b) { return b.arrays.indices.empty(); }),
                   m_opaque.end());
    for (OpaqueBatch& b : m_opaque) {
        // An opaque line has one colour at both ends, so flat shading gives
        // the same pixels, and Mesa sets lines up a quarter faster. Not
        // points, nor fills: smoothed points come out otherwise, and a
        // fill's interpolated alpha falls either side of a half.
        glShadeModel(b.key.mode == kLines ? GL_FLAT : GL_SMOOTH);
        if (b.arrays.plain) {
            DrawPlain(b.key, b.arrays.positions.data(), b.arrays.indices.data(), b.arrays.indices.size());
        } else {
            DrawElements(b.key, b.arrays.vertices.data(), b.arrays.indices.data(), b.arrays.indices.size());
        }
        b.arrays.clear();
    }
    glShadeModel(GL_SMOOTH);

    // Blended, in order, over the opaque pixels that came before them.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const size_t end = i + 1 < m_runs.size() ? m_runs[i + 1].first : m_blended.indices.size();
        DrawElements(m_runs[i].key, m_blended.vertices.data(), m_blended.indices.data() + m_runs[i].first,
                     end - m_runs[i].first);
    }
    m_blended.clear();
    m_runs.clear();

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPointSize(1.0f);
    glLineWidth(m_lineWidth);
    // The dots last, over the rest: no small body is hidden by a larger
    // shape or a joint drawn with it.
    DrawDots();
    m_pending = false;
    m_stats.flushSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
}

void GLDrawOutput::BeginFrame() {
    for (OpaqueBatch& b : m_opaque) {
        b.arrays.clear();
    }
    ClearDots();
    m_blended.clear();
    m_runs.clear();
    m_pending = false;
    m_level = 0;
    m_lineCount = 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// ---- text and state -------------------------------------------------------------

// A whole line in one call sets up the pixel store once rather than for
// every character. freeglut starts a new line at a line break where a
// character at a time draws the font's glyph for it, so text with one (no
// text of ours has any) goes a character at a time.
void GLDrawOutput::Characters(const char* text) {
    if (std::strchr(text, '\n') == nullptr) {
        glutBitmapString(GLUT_BITMAP_8_BY_13, reinterpret_cast<const unsigned char*>(text));
        return;
    }
    for (const char* c = text; *c; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, *c);
    }
}

void GLDrawOutput::PixelText(int x, int y, const char* text) {
    if (m_textOverlay) {
        if (m_lineCount == m_lines.size()) {
            m_lines.push_back(Line{x, y, text});
        } else {
            Line& line = m_lines[m_lineCount];
            line.x = x;
            line.y = y;
            line.text = text;
        }
        ++m_lineCount;
        return;
    }
    Flush();
    const Line line{x, y, text};
    DrawLines(&line, 1, false);
}

// Pixel text is laid out on the window's width spread over the viewport,
// but each character is 8 whole pixels wide; one column is kept for the
// band's margin.
int GLDrawOutput::TextColumns(int x) const {
    if (m_viewportWidth <= 0 || m_windowWidth <= 0) {
        return 0;
    }
    const float charWidth = kCharWidth * static_cast<float>(m_windowWidth) / m_viewportWidth;
    return b2Max(1, static_cast<int>((m_windowWidth - x) / charWidth) - 1);
}

void GLDrawOutput::EndFrame() {
    Flush();
    DrawLines(m_lines.data(), m_lineCount, true);
    m_lineCount = 0;
}

void GLDrawOutput::DrawLines(const Line* lines, size_t count, bool bands) {
    // Text needs the window: freeglut ends the process if asked before it
    // exists.
    if (count == 0 || !haveContext()) {
        return;
    }
    const Clock::time_point t0 = Clock::now();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, m_windowWidth, m_windowHeight, 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    if (bands) {
        // The window's width is spread over the viewport, but characters
        // are whole pixels wide: the band is as wide as they are.
        const float scale = m_viewportWidth > 0 ? static_cast<float>(m_windowWidth) / m_viewportWidth : 1.0f;
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.0f, 0.0f, 0.0f, kBackingAlpha);
        glBegin(GL_QUADS);
        for (size_t i = 0; i < count; ++i) {
            const Line& l = lines[i];
            if (l.text.empty()) {
                continue;
            }
            const float x0 = l.x - kBackingMargin * scale;
            const float x1 = l.x + (kCharWidth * static_cast<float>(l.text.size()) + kBackingMargin) * scale;
            const float y0 = static_cast<float>(l.y - kBackingAbove),
                        y1 = static_cast<float>(l.y + kBackingBelow);
            glVertex2f(x0, y0);
            glVertex2f(x1, y0);
            glVertex2f(x1, y1);
            glVertex2f(x0, y1);
        }
        glEnd();
        glDisable(GL_BLEND);
    }
    const b2Color color = DrawStyle::PixelText();
    glColor3f(color.r, color.g, color.b);
    for (size_t i = 0; i < count; ++i) {
        glRasterPos2i(lines[i].x, lines[i].y);
        Characters(lines[i].text.c_str());
    }

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    m_stats.textLines += static_cast<long long>(count);
    m_stats.textSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
}

void GLDrawOutput::WorldText(const b2Vec2& p, const char* text) {
    if (!haveContext()) {
        return;
    }
    Flush();
    const Clock::time_point t0 = Clock::now();
    const b2Color color = DrawStyle::WorldText();
    glColor3f(color.r, color.g, color.b);
    glRasterPos2f(p.x, p.y);
    Characters(text);
    ++m_stats.textLines;
    m_stats.textSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
}

void GLDrawOutput::PointSmoothing(bool on) {
    // Before the window exists there is no context to change: the switch is
    // simply lost, as it would be on a context-less call.
    if (!haveContext()) {
        return;
    }
    Flush();
    if (on) {
        glEnable(GL_POINT_SMOOTH);
    } else {
        glDisable(GL_POINT_SMOOTH);
    }
}
