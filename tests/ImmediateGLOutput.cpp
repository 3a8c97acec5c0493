/*
 * Sends each drawing call straight to the current OpenGL context and keeps no data of its own.
 * Outlines and fills go through vertexList, with circles first turned into polygons by
 * circleVertices. Methods that switch blending on switch it off again, so the opaque drawing
 * elsewhere can count on it being off; line width and point smoothing, by contrast, stay set in
 * the context until changed. World coordinates depend on the projection in force, which
 * SetProjection sets and PixelText replaces only for the length of one text.
 */
#include "tests/ImmediateGLOutput.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

namespace {

const int kCircleSegments = 16;

// `out` needs room for kCircleSegments points. The step is 360 / 16 = 22.5 degrees, so the last
// point lies at 337.5 and the first is not repeated; the line loop or fan closes the shape.
void circleVertices(const b2Vec2& center, float radius, b2Vec2* out) {
    const float increment = 2.0f * b2_pi / kCircleSegments;
    float theta = 0.0f;
    for (int i = 0; i < kCircleSegments; ++i) {
        out[i] = center + radius * b2Vec2(cosf(theta), sinf(theta));
        theta += increment;
    }
}

void vertexList(GLenum mode, const b2Vec2* vertices, int count) {
    glBegin(mode);
    for (int i = 0; i < count; ++i) {
        glVertex2f(vertices[i].x, vertices[i].y);
    }
    glEnd();
}

// The fill uses half the colour at half alpha, so a red of 0.8 adds 0.4 * 0.5 = 0.2 to half of
// what lies beneath. The outline follows with blending off, at full strength on top of the fill.
// The colour's own alpha is not used.
void filledWithOutline(const b2Vec2* vertices, int count, const b2Color& color) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.5f * color.r, 0.5f * color.g, 0.5f * color.b, 0.5f);
    // A fan from the first vertex fills the shape correctly only if it is convex, as Box2D's
    // polygons are.
    vertexList(GL_TRIANGLE_FAN, vertices, count);
    glDisable(GL_BLEND);
    glColor4f(color.r, color.g, color.b, 1.0f);
    vertexList(GL_LINE_LOOP, vertices, count);
}

}  // namespace

void ImmediateGLOutput::Polygon(const b2Vec2* vertices, int count, const b2Color& color) {
    glColor3f(color.r, color.g, color.b);
    vertexList(GL_LINE_LOOP, vertices, count);
}

void ImmediateGLOutput::SolidPolygon(const b2Vec2* vertices, int count, const b2Color& color) {
    filledWithOutline(vertices, count, color);
}

void ImmediateGLOutput::Circle(const b2Vec2& center, float radius, const b2Color& color) {
    b2Vec2 v[kCircleSegments];
    circleVertices(center, radius, v);
    glColor3f(color.r, color.g, color.b);
    vertexList(GL_LINE_LOOP, v, kCircleSegments);
}

void ImmediateGLOutput::SolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                    const b2Color& color) {
    b2Vec2 v[kCircleSegments];
    circleVertices(center, radius, v);
    filledWithOutline(v, kCircleSegments, color);
    const b2Vec2 p = center + radius * axis;
    // No colour is set here: the line takes the outline's colour, which filledWithOutline left
    // current.
    glBegin(GL_LINES);
    glVertex2f(center.x, center.y);
    glVertex2f(p.x, p.y);
    glEnd();
}

void ImmediateGLOutput::Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    // Opaque segments skip blending; translucent ones reuse the gradient path with the same colour
    // at both ends.
    if (color.a < 1.0f) {
        GradientSegment(p1, color, p2, color);
        return;
    }
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_LINES);
    glVertex2f(p1.x, p1.y);
    glVertex2f(p2.x, p2.y);
    glEnd();
}

void ImmediateGLOutput::GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2,
                                        const b2Color& c2) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_LINES);
    // A colour applies to the vertices after it, so each end sets its own first and the line
    // shades from one to the other.
    glColor4f(c1.r, c1.g, c1.b, c1.a);
    glVertex2f(p1.x, p1.y);
    glColor4f(c2.r, c2.g, c2.b, c2.a);
    glVertex2f(p2.x, p2.y);
    glEnd();
    glDisable(GL_BLEND);
}

void ImmediateGLOutput::LineWidth(float width) {
    glLineWidth(width);
}

void ImmediateGLOutput::Transform(const b2Transform& xf) {
    const float kAxisScale = 0.4f;
    const b2Vec2 p1 = xf.p;
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2f(p1.x, p1.y);
    // The x axis is red and the y axis green, both 0.4 world units long. After a quarter turn the
    // red line points to (0, 0.4) from the origin of the transform.
    b2Vec2 p2 = p1 + kAxisScale * xf.q.GetXAxis();
    glVertex2f(p2.x, p2.y);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2f(p1.x, p1.y);
    p2 = p1 + kAxisScale * xf.q.GetYAxis();
    glVertex2f(p2.x, p2.y);
    glEnd();
}

void ImmediateGLOutput::Point(const b2Vec2& p, float size, const b2Color& color) {
    const bool blend = color.a < 1.0f;
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Point size cannot be changed between glBegin and glEnd, so it is set before and put back to
    // OpenGL's default of 1 after.
    glPointSize(size);
    glBegin(GL_POINTS);
    glColor4f(color.r, color.g, color.b, blend ? color.a : 1.0f);
    glVertex2f(p.x, p.y);
    glEnd();
    glPointSize(1.0f);
    if (blend) {
        glDisable(GL_BLEND);
    }
}

void ImmediateGLOutput::Box(const b2AABB& aabb, const b2Color& color) {
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_LINE_LOOP);
    glVertex2f(aabb.lowerBound.x, aabb.lowerBound.y);
    glVertex2f(aabb.upperBound.x, aabb.lowerBound.y);
    glVertex2f(aabb.upperBound.x, aabb.upperBound.y);
    glVertex2f(aabb.lowerBound.x, aabb.upperBound.y);
    glEnd();
}

void ImmediateGLOutput::PixelText(int x, int y, const char* text) {
    // Text needs the window: freeglut ends the process if asked before it
    // exists.
    if (glXGetCurrentContext() == nullptr) {
        return;
    }
    const int w = glutGet(GLUT_WINDOW_WIDTH);
    const int h = glutGet(GLUT_WINDOW_HEIGHT);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Top and bottom are swapped so that y grows downwards from the top edge: y = 20 lies 20
    // pixels below it. The units are window pixels as long as the viewport covers the whole
    // window.
    gluOrtho2D(0, w, h, 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // The colour must come before glRasterPos, which captures the current colour for the bitmaps
    // that follow.
    glColor3f(0.9f, 0.6f, 0.6f);
    glRasterPos2i(x, y);
    for (const char* c = text; *c; ++c) {
        // Each character moves the raster position on by its width of 8 pixels, so the string
        // needs no positions of its own.
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, *c);
    }

    // The modelview matrix is still the selected one, so it is popped first. The last call leaves
    // modelview selected again.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void ImmediateGLOutput::WorldText(const b2Vec2& p, const char* text) {
    if (glXGetCurrentContext() == nullptr) {
        return;
    }
    glColor3f(0.5f, 0.9f, 0.5f);
    // The point passes through the world projection, but the letters keep their pixel size at any
    // zoom. If the point falls outside the view, the raster position is invalid and none of the
    // string is drawn.
    glRasterPos2f(p.x, p.y);
    for (const char* c = text; *c; ++c) {
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, *c);
    }
}

void ImmediateGLOutput::PointSmoothing(bool on) {
    // Before the window exists there is no context to change: the switch is
    // simply lost, as it would be on a context-less call.
    if (glXGetCurrentContext() == nullptr) {
        return;
    }
    if (on) {
        glEnable(GL_POINT_SMOOTH);
    } else {
        glDisable(GL_POINT_SMOOTH);
    }
}

void ImmediateGLOutput::SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) {
    glViewport(x, y, w, h);
    glMatrixMode(GL_PROJECTION);
    // gluOrtho2D multiplies the current matrix, so without the reset successive views would pile
    // up. The two corners must differ in both x and y, or OpenGL rejects the projection. The
    // projection matrix stays selected on return.
    glLoadIdentity();
    gluOrtho2D(lower.x, upper.x, lower.y, upper.y);
}
