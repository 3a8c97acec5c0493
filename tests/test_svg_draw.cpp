// The SVG drawing output: every drawing call becomes one element that holds
// what the call was given (kind, place, colour, line width, text), mapped
// through the picture's frame; checked against the recorder, which keeps the
// calls themselves, on what the ten scenes draw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/SvgDrawOutput.h"
#include "tests/SvgRead.h"
#include "scenes/TestEntries.h"
#include "tests/TestSupport.h"

namespace {

// Hands every drawing call to two outputs.
class TeeOutput : public DrawOutput {
public:
    // Both outputs are borrowed and are not deleted here, so they must outlive the tee and every
    // call made through it.
    TeeOutput(DrawOutput* a, DrawOutput* b) : m_a(a), m_b(b) {}
    void Polygon(const b2Vec2* v, int n, const b2Color& c) override {
        both([&](DrawOutput* o) { o->Polygon(v, n, c); });
    }
    void SolidPolygon(const b2Vec2* v, int n, const b2Color& c) override {
        both([&](DrawOutput* o) { o->SolidPolygon(v, n, c); });
    }
    void Circle(const b2Vec2& p, float r, const b2Color& c) override {
        both([&](DrawOutput* o) { o->Circle(p, r, c); });
    }
    void SolidCircle(const b2Vec2& p, float r, const b2Vec2& a, const b2Color& c) override {
        both([&](DrawOutput* o) { o->SolidCircle(p, r, a, c); });
    }
    void Segment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& c) override {
        both([&](DrawOutput* o) { o->Segment(p1, p2, c); });
    }
    void Transform(const b2Transform& xf) override {
        both([&](DrawOutput* o) { o->Transform(xf); });
    }
    void Point(const b2Vec2& p, float s, const b2Color& c) override {
        both([&](DrawOutput* o) { o->Point(p, s, c); });
    }
    void Box(const b2AABB& b, const b2Color& c) override {
        both([&](DrawOutput* o) { o->Box(b, c); });
    }
    void PixelText(int x, int y, const char* t) override {
        both([&](DrawOutput* o) { o->PixelText(x, y, t); });
    }
    void WorldText(const b2Vec2& p, const char* t) override {
        both([&](DrawOutput* o) { o->WorldText(p, t); });
    }
    void PointSmoothing(bool on) override {
        both([&](DrawOutput* o) { o->PointSmoothing(on); });
    }
    void LineWidth(float w) override {
        both([&](DrawOutput* o) { o->LineWidth(w); });
    }
    void GradientSegment(const b2Vec2& p1, const b2Color& c1, const b2Vec2& p2, const b2Color& c2) override {
        both([&](DrawOutput* o) { o->GradientSegment(p1, c1, p2, c2); });
    }

private:
    // Runs one callable on the first output and then on the second, so both get the same arguments
    // in the same order. expectSameDrawing depends on this, because it pairs elements with
    // recorded shapes by index.
    template <typename F>
    void both(F f) {
        f(m_a);
        f(m_b);
    }
    DrawOutput* m_a;
    DrawOutput* m_b;
};

// These names must equal the class attributes in the SVG and the list in isShapeClass. A new kind
// has to be added in both places, or its elements are left out of the shape count. The empty
// string is for a value outside the listed kinds.
const char* className(DrawRecorder::Kind kind) {
    switch (kind) {
        case DrawRecorder::Kind::Polygon:
            return "polygon";
        case DrawRecorder::Kind::SolidPolygon:
            return "solid-polygon";
        case DrawRecorder::Kind::Circle:
            return "circle";
        case DrawRecorder::Kind::SolidCircle:
            return "solid-circle";
        case DrawRecorder::Kind::Segment:
            return "segment";
        case DrawRecorder::Kind::Transform:
            return "transform";
        case DrawRecorder::Kind::Point:
            return "point";
        case DrawRecorder::Kind::Box:
            return "box";
    }
    return "";
}

// Decides which elements expectSameDrawing counts as drawing calls. Anything else with a class,
// such as the two kinds of text, is kept out of the shape list.
bool isShapeClass(const std::string& cls) {
    for (const char* c :
         {"polygon", "solid-polygon", "circle", "solid-circle", "segment", "transform", "point", "box"}) {
        if (cls == c) {
            return true;
        }
    }
    return false;
}

// Colours are written to 1/255.
const float kColorStep = 0.5f / 255.0f + 1e-6f;
// Pixel coordinates are written to a hundredth of a pixel.
const double kPixelStep = 0.005 + 1e-6;

// Compares red, green and blue but not alpha, which is written as a separate attribute and checked
// by expectOpacity. Rounding to the nearest 1/255 can shift a channel by half a step, about 0.002.
void expectColor(const std::string& written, const b2Color& c) {
    const b2Color w = svgread::color(written);
    EXPECT_NEAR(w.r, c.r, kColorStep) << written;
    EXPECT_NEAR(w.g, c.g, kColorStep) << written;
    EXPECT_NEAR(w.b, c.b, kColorStep) << written;
}

// An opaque colour must leave the attribute out, since SVG takes a missing opacity as 1. Below 1
// the tolerance of 0.005 allows for a value rounded to two decimals.
void expectOpacity(const svgread::Element& e, const std::string& key, float alpha) {
    if (alpha < 1.0f) {
        EXPECT_NEAR(e.number(key), alpha, 0.005) << key;
    } else {
        EXPECT_FALSE(e.has(key)) << key;
    }
}

// The expected point must already be in pixels, so callers pass world points through ToPixels
// first.
void expectPixel(double x, double y, const b2Vec2& p) {
    EXPECT_NEAR(x, p.x, kPixelStep);
    EXPECT_NEAR(y, p.y, kPixelStep);
}

// Looks up the gradient a stroke refers to: an id of g1 matches the stroke url(#g1). The result
// points into doc.elements, so it lives as long as the document does, and the caller can step from
// it to the elements that follow. Null means no gradient has that id.
const svgread::Element* gradientOf(const svgread::Document& doc, const std::string& stroke) {
    for (const svgread::Element& e : doc.elements) {
        if (e.name == "linearGradient" && "url(#" + e.get("id") + ")" == stroke) {
            return &e;
        }
    }
    return nullptr;
}

// One recorded call against its element.
void expectElement(const svgread::Document& doc, const svgread::Element& e, const DrawRecorder& rec,
                   const DrawRecorder::Shape& s, const SvgDrawOutput& svg) {
    using Kind = DrawRecorder::Kind;
    SCOPED_TRACE(className(s.kind));
    const float scale = svg.Scale();
    // A path keeps its coordinates in d and a polygon in points. The list is used by the polygon
    // and solid circle cases; the other kinds read named attributes instead.
    const std::vector<double> n = svgread::numbers(e.get(e.name == "path" ? "d" : "points"));
    // Transforms and points are left out because a transform's colours sit on its two axis lines
    // and a point is filled, not stroked. Their own cases below check those colours.
    if (s.kind != Kind::Transform && s.kind != Kind::Point) {
        // A stroke that starts with url( names a gradient and holds no colour of its own. The
        // segment case follows the reference and checks the colours there.
        const bool gradient = e.get("stroke").compare(0, 4, "url(") == 0;
        if (!gradient) {
            expectColor(e.get("stroke"), s.color);
            // Alpha reaches the outline for segments alone. For the other kinds 1 is passed, which
            // demands that the attribute is absent even if the recorded colour is translucent.
            expectOpacity(e, "stroke-opacity", s.kind == Kind::Segment ? s.color.a : 1.0f);
        }
        // A width of 1 is SVG's default, so it must not be written out.
        if (s.lineWidth != 1.0f) {
            EXPECT_NEAR(e.number("stroke-width"), s.lineWidth, 0.005);
        } else {
            EXPECT_FALSE(e.has("stroke-width"));
        }
    }
    if (s.kind == Kind::SolidPolygon || s.kind == Kind::SolidCircle) {
        expectColor(e.get("fill"), DrawStyle::Fill(s.color));
        EXPECT_EQ(e.get("fill-opacity"), "0.5");
    }
    switch (s.kind) {
        case Kind::Polygon:
        case Kind::SolidPolygon:
            // This guards the indexing below. A polygon with no vertices must give an empty list,
            // and the loop then has nothing to compare.
            ASSERT_EQ(n.size(), size_t(2 * s.vertexCount));
            for (int i = 0; i < s.vertexCount; ++i) {
                expectPixel(n[2 * i], n[2 * i + 1], svg.ToPixels(rec.Vertex(s, i)));
            }
            break;
        case Kind::Circle:
            expectPixel(e.number("cx"), e.number("cy"), svg.ToPixels(rec.Vertex(s, 0)));
            EXPECT_NEAR(e.number("r"), s.radius * scale, kPixelStep);
            break;
        case Kind::SolidCircle: {
            // M right A r,r 0 1,0 left A r,r 0 1,0 right Z M centre L axis end
            ASSERT_EQ(n.size(), 20u);
            // The 20 numbers are 2 for the first move, 7 for each of the two arcs (two radii,
            // rotation, two flags, end point), 2 for the centre and 2 for the axis end. So the
            // first arc's radius is at 2, the centre at 16 and the axis end at 18.
            const b2Vec2 c = rec.Vertex(s, 0);
            expectPixel(n[16], n[17], svg.ToPixels(c));
            EXPECT_NEAR(n[2], s.radius * scale, kPixelStep);
            expectPixel(n[18], n[19], svg.ToPixels(c + s.radius * s.axis));
            expectPixel(n[0], n[1], svg.ToPixels(c + b2Vec2(s.radius, 0.0f)));
            break;
        }
        case Kind::Segment: {
            expectPixel(e.number("x1"), e.number("y1"), svg.ToPixels(rec.Vertex(s, 0)));
            expectPixel(e.number("x2"), e.number("y2"), svg.ToPixels(rec.Vertex(s, 1)));
            const std::string stroke = e.get("stroke");
            if (stroke.compare(0, 4, "url(") == 0) {
                const svgread::Element* g = gradientOf(doc, stroke);
                ASSERT_TRUE(g) << stroke;
                // SVG's default unit for gradients is a fraction of the shape's bounding box. That
                // box has no height or width for a level or upright line, so the end points must
                // be given in picture coordinates.
                EXPECT_EQ(g->get("gradientUnits"), "userSpaceOnUse");
                expectPixel(g->number("x1"), g->number("y1"), svg.ToPixels(rec.Vertex(s, 0)));
                // The two stops are expected right after their gradient in document order, first
                // colour first. This holds as long as the reader lists children directly behind
                // their parent.
                const svgread::Element* stops = g + 1;
                expectColor(stops[0].get("stop-color"), s.color);
                expectOpacity(stops[0], "stop-color-opacity", s.color.a);
                expectColor(stops[1].get("stop-color"), s.color2);
                expectOpacity(stops[1], "stop-color-opacity", s.color2.a);
            }
            break;
        }
        case Kind::Point: {
            // A point's size is its full width in pixels and is not multiplied by the scale. A
            // size of 6 gives a circle of radius 3, or a square whose corner lies 3 left of and 3
            // above the point.
            const double half = 0.5 * s.size;
            const b2Vec2 p = svg.ToPixels(rec.Vertex(s, 0));
            if (e.name == "circle") {
                expectPixel(e.number("cx"), e.number("cy"), p);
                EXPECT_NEAR(e.number("r"), half, kPixelStep);
            } else {
                ASSERT_EQ(e.name, "rect");
                expectPixel(e.number("x") + half, e.number("y") + half, p);
                EXPECT_NEAR(e.number("width"), s.size, kPixelStep);
            }
            expectColor(e.get("fill"), s.color);
            expectOpacity(e, "fill-opacity", s.color.a);
            break;
        }
        case Kind::Box: {
            // Pixel y grows downwards while world y grows upwards, so the box's upper edge has the
            // smaller pixel y and gives the rectangle's corner.
            const b2Vec2 low = svg.ToPixels(rec.Vertex(s, 3));   // (lower x, upper y): top left
            const b2Vec2 high = svg.ToPixels(rec.Vertex(s, 1));  // (upper x, lower y): bottom right
            expectPixel(e.number("x"), e.number("y"), low);
            expectPixel(e.number("x") + e.number("width"), e.number("y") + e.number("height"), high);
            break;
        }
        case Kind::Transform: {
            // Two axis lines from the origin, in red and green.
            const svgread::Element* x = &e + 1;
            // The axis lines are found by stepping on from e, so e must refer to an element inside
            // doc.elements. A copy of it would have no neighbours to step to.
            expectPixel(x[0].number("x1"), x[0].number("y1"), svg.ToPixels(rec.Vertex(s, 0)));
            expectColor(x[0].get("stroke"), DrawStyle::XAxis());
            expectColor(x[1].get("stroke"), DrawStyle::YAxis());
            // The line may be turned, so its length is measured from both differences. End points
            // rounded to 0.005 can change each difference by 0.01 and the length by about 0.014,
            // which the tolerance of 0.02 covers.
            const double length =
                std::hypot(x[0].number("x2") - x[0].number("x1"), x[0].number("y2") - x[0].number("y1"));
            EXPECT_NEAR(length, DrawStyle::kAxisLength * scale, 0.02);
            break;
        }
    }
}

// Everything the recorder saw, in the same order, one element each.
void expectSameDrawing(const std::string& text, const DrawRecorder& rec, const SvgDrawOutput& svg) {
    // The lists below hold pointers into this document, so it has to stay alive and unchanged
    // until the last comparison.
    const svgread::Document doc = svgread::parse(text);
    ASSERT_TRUE(doc.ok) << doc.error;
    std::vector<const svgread::Element*> shapes;
    std::vector<const svgread::Element*> texts;
    for (const svgread::Element& e : doc.elements) {
        const std::string cls = e.get("class");
        // Shapes count at depth 1 alone, so the parts inside a shape do not add to the total.
        // Texts are accepted at any depth.
        if (e.depth == 1 && isShapeClass(cls)) {
            shapes.push_back(&e);
        } else if (cls == "pixel-text" || cls == "world-text") {
            texts.push_back(&e);
        }
    }
    // Sizes are compared first because the loop indexes both lists together. An ASSERT here leaves
    // this helper but not the test that called it.
    ASSERT_EQ(shapes.size(), rec.shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(shapes[i]->get("class"), className(rec.shapes[i].kind)) << "element " << i;
        expectElement(doc, *shapes[i], rec, rec.shapes[i], svg);
    }
    ASSERT_EQ(texts.size(), rec.texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const DrawRecorder::Text& t = rec.texts[i];
        EXPECT_EQ(texts[i]->text, t.text);
        if (t.inWorld) {
            EXPECT_EQ(texts[i]->get("class"), "world-text");
            expectPixel(texts[i]->number("x"), texts[i]->number("y"), svg.ToPixels(t.p));
            expectColor(texts[i]->get("fill"), DrawStyle::WorldText());
        } else {
            EXPECT_EQ(texts[i]->get("class"), "pixel-text");
            // Pixel text is placed in whole pixels and skips the frame mapping, so its position
            // must match exactly. World text goes through ToPixels and gets the rounding
            // tolerance.
            EXPECT_EQ(texts[i]->number("x"), t.x);
            EXPECT_EQ(texts[i]->number("y"), t.y);
            expectColor(texts[i]->get("fill"), DrawStyle::PixelText());
        }
    }
}

// Takes the lower corner and then the upper one and stores them as given, without sorting them.
b2AABB box(float x0, float y0, float x1, float y1) {
    b2AABB b;
    b.lowerBound.Set(x0, y0);
    b.upperBound.Set(x1, y1);
    return b;
}

TEST(SvgDrawOutput, EveryScenesFrameIsOneElementPerDrawingCall) {
    // The table ends at the entry whose factory is null.
    for (int i = 0; g_testEntries[i].factory; ++i) {
        SCOPED_TRACE(g_testEntries[i].name);
        SceneRunner runner;
        runner.settings.drawAABBs = 1;
        runner.settings.drawContactPoints = 1;
        runner.settings.drawContactNormals = 1;
        runner.settings.drawContactImpulses = 1;
        runner.settings.drawFrictionImpulses = 1;
        runner.settings.drawCentersOfMass = 1;
        runner.settings.drawStatistics = 1;
        runner.settings.drawProfile = 1;
        runner.Set(g_testEntries[i].factory());
        // Bodies get time to fall and touch, so that contact points, normals and impulses have
        // something to draw.
        runner.Frames(40);
        // Something of every scene's own: a blast, a launch, a jump.
        for (unsigned char key : {'b', 'q', 'd', 'w'}) {
            runner.Scene()->Keyboard(key);
        }
        runner.Frames(2);

        SvgDrawOutput svg(box(-60.0f, -20.0f, 60.0f, 60.0f), 900, 600);
        TeeOutput tee(&runner.recorder, &svg);
        runner.Scene()->m_draw.SetOutput(&tee);
        // The name holds characters with a meaning in XML. A bare less-than sign or ampersand
        // would make the document fail to parse. The SVG output sees this frame alone, so the
        // counts agree only if the recorder has dropped the earlier frames.
        runner.Frame("A <scene> & \"its\" name");
        // The tee and the SVG output are destroyed before the runner at the end of each pass, so
        // the scene must not keep pointing at them.
        runner.Scene()->m_draw.SetOutput(&runner.recorder);
        // An empty frame would match an empty picture and prove nothing.
        ASSERT_GT(runner.recorder.shapes.size(), 0u);
        expectSameDrawing(svg.Document("frame"), runner.recorder, svg);
    }
}

TEST(SvgDrawOutput, CallsTheScenesMakeRarelyKeepTheirWidthColourAndShape) {
    DrawRecorder rec;
    SvgDrawOutput svg(box(0.0f, 0.0f, 10.0f, 10.0f), 220, 220);
    TeeOutput tee(&rec, &svg);
    DebugDraw draw;
    draw.SetOutput(&tee);
    const b2Vec2 tri[3] = {b2Vec2(1, 1), b2Vec2(4, 1), b2Vec2(2, 3)};
    // The width stays set until it is changed, so it covers both the polygon and the two-coloured
    // segment that follow.
    draw.SetLineWidth(2.5f);
    draw.DrawPolygon(tri, 3, b2Color(0.2f, 0.4f, 0.6f));
    draw.DrawSegment(b2Vec2(0, 0), b2Color(1, 0, 0, 0.25f), b2Vec2(10, 10), b2Color(0, 0, 1, 0.75f));
    draw.SetLineWidth(1.0f);
    draw.DrawSegment(b2Vec2(0, 10), b2Vec2(10, 0), b2Color(0.9f, 0.9f, 0.9f, 0.5f));
    b2Transform xf(b2Vec2(5, 5), b2Rot(0.7f));
    draw.DrawTransform(xf);
    draw.DrawCircle(b2Vec2(5, 5), 0.0f, b2Color(1, 1, 1));
    // The axis has length 1 (0.36 + 0.64), so its end lies on the rim: (3 + 1.5 * 0.6, 7 + 1.5 *
    // 0.8) = (3.9, 8.2).
    draw.DrawSolidCircle(b2Vec2(3, 7), 1.5f, b2Vec2(0.6f, 0.8f), b2Color(0.9f, 0.7f, 0.7f));
    draw.DrawPoint(b2Vec2(8, 8), 6.0f, b2Color(0.3f, 0.95f, 0.3f, 0.5f));
    draw.SetPointSmoothing(true);
    draw.DrawPoint(b2Vec2(8, 2), 5.0f, b2Color(0.3f, 0.3f, 0.95f));
    b2AABB aabb = box(6.0f, 1.0f, 9.0f, 3.0f);
    draw.DrawAABB(&aabb, b2Color(0.9f, 0.3f, 0.9f));
    draw.DrawSolidPolygon(tri, 0, b2Color(1, 1, 1));
    draw.DrawString(5, 15, "a&b <c> \"d\"");
    draw.DrawString(b2Vec2(2, 9), "%s", "");
    expectSameDrawing(svg.Document("calls"), rec, svg);

    // Control characters are left out: XML does not allow them.
    svg.PixelText(5, 30, "tab\there\x01\x1f.");
    const svgread::Document doc = svgread::parse(svg.Document("a \x02title"));
    ASSERT_TRUE(doc.ok) << doc.error;
    // Index 1 is the direct call above; index 0 is the string drawn through the tee. The tab stays
    // because XML allows it, while the characters 1 and 31 are gone.
    EXPECT_EQ(doc.ofClass("pixel-text")[1]->text, "tab\there.");
}

TEST(SvgDrawOutput, FrameIsShownWholeAndCentredAtOneScale) {
    // The table's plain numbers assume a margin of 10. In the second case (420 - 20) / 40 gives 10
    // pixels per unit, so a height of 10 reaches 50 either side of the middle at 210. A new margin
    // means new numbers there.
    const int m = SvgDrawOutput::kMargin;
    struct Case {
        b2AABB frame;
        int width, height;
        b2Vec2 lower, upper;  // where the frame's corners land, in pixels
    };
    const Case cases[] = {
        // Same proportions as the picture: corner to corner.
        {box(-2, 0, 18, 10), 420, 220, b2Vec2(m, 220 - m), b2Vec2(420 - m, m)},
        // Wider than the picture: full width, centred up and down.
        {box(0, 0, 40, 10), 420, 420, b2Vec2(m, 210 + 50), b2Vec2(420 - m, 210 - 50)},
        // Taller: full height, centred left and right.
        {box(100, -50, 110, -10), 420, 420, b2Vec2(210 - 50, 420 - m), b2Vec2(210 + 50, m)},
        // One level edge: its length fills the width, on the middle line.
        {box(-5, 3, 5, 3), 220, 100, b2Vec2(m, 50), b2Vec2(220 - m, 50)},
        // One point: the middle of the picture.
        {box(7, 7, 7, 7), 100, 100, b2Vec2(50, 50), b2Vec2(50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const SvgDrawOutput svg(c.frame, c.width, c.height);
        const b2Vec2 lower = svg.ToPixels(c.frame.lowerBound);
        const b2Vec2 upper = svg.ToPixels(c.frame.upperBound);
        EXPECT_NEAR(lower.x, c.lower.x, 1e-3);
        EXPECT_NEAR(lower.y, c.lower.y, 1e-3);
        EXPECT_NEAR(upper.x, c.upper.x, 1e-3);
        EXPECT_NEAR(upper.y, c.upper.y, 1e-3);
        // A frame with no width or no height would give a division by zero if its size were used
        // directly, so the last two cases need a usable scale all the same.
        EXPECT_TRUE(std::isfinite(svg.Scale()) && svg.Scale() > 0.0f);
        const std::string doc = svg.Document("");
        EXPECT_NE(
            doc.find("width=\"" + std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) + "\""),
            std::string::npos);
    }
}

// The longer side gets the 800 pixels and the other follows at the same scale. A 20 by 10 frame
// gets (800 - 20) / 20 = 39 pixels per unit, so the height is 390 plus two margins. A level edge
// keeps just the margins as its height, and a single point gets the full square.
TEST(SvgDrawOutput, FittedSizeLeavesNoEmptyBands) {
    const int m = SvgDrawOutput::kMargin;
    struct Case {
        b2AABB frame;
        int width, height;
    };
    const Case cases[] = {
        {box(0, 0, 20, 10), 800, 390 + 2 * m},
        {box(-162, -92, 12, 132), 606 + 2 * m, 800},
        {box(-5, 3, 5, 3), 800, 2 * m},
        {box(1, 1, 1, 1), 800, 800},
    };
    for (const Case& c : cases) {
        int width = 0;
        int height = 0;
        SvgDrawOutput::FitSize(c.frame, 800, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

}  // namespace
