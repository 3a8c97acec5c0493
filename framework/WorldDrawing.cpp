#include "framework/WorldDrawing.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// ---- the walk, as b2World::DebugDraw makes it ----------------------------------

// The colour of a body's shapes, by its state, in Box2D's order of tests.
b2Color shapeColor(const b2Body* body) {
    if (body->GetType() == b2_dynamicBody && body->GetMass() == 0.0f) {
        return b2Color(1.0f, 0.0f, 0.0f);
    }
    if (!body->IsEnabled()) {
        return b2Color(0.5f, 0.5f, 0.3f);
    }
    if (body->GetType() == b2_staticBody) {
        return b2Color(0.5f, 0.9f, 0.5f);
    }
    if (body->GetType() == b2_kinematicBody) {
        return b2Color(0.5f, 0.5f, 0.9f);
    }
    if (!body->IsAwake()) {
        return b2Color(0.6f, 0.6f, 0.6f);
    }
    return b2Color(0.9f, 0.7f, 0.7f);
}

void drawShape(b2Draw* draw, const b2Fixture* fixture, const b2Transform& xf, const b2Color& color) {
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            draw->DrawSolidCircle(b2Mul(xf, circle->m_p), circle->m_radius, b2Mul(xf.q, b2Vec2(1.0f, 0.0f)),
                                  color);
            break;
        }
        case b2Shape::e_edge: {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            const b2Vec2 v1 = b2Mul(xf, edge->m_vertex1), v2 = b2Mul(xf, edge->m_vertex2);
            draw->DrawSegment(v1, v2, color);
            if (!edge->m_oneSided) {
                draw->DrawPoint(v1, 4.0f, color);
                draw->DrawPoint(v2, 4.0f, color);
            }
            break;
        }
        case b2Shape::e_chain: {
            const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
            b2Vec2 v1 = b2Mul(xf, chain->m_vertices[0]);
            for (int32 i = 1; i < chain->m_count; ++i) {
                const b2Vec2 v2 = b2Mul(xf, chain->m_vertices[i]);
                draw->DrawSegment(v1, v2, color);
                v1 = v2;
            }
            break;
        }
        case b2Shape::e_polygon: {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            b2Vec2 vertices[b2_maxPolygonVertices];
            for (int32 i = 0; i < polygon->m_count; ++i) {
                vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
            }
            draw->DrawSolidPolygon(vertices, polygon->m_count, color);
            break;
        }
        default:
            break;
    }
}

void drawShapes(b2Draw* draw, const b2Body* body) {
    const b2Transform& xf = body->GetTransform();
    const b2Color color = shapeColor(body);
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        drawShape(draw, f, xf, color);
    }
}

// ---- recorded calls -------------------------------------------------------------

// The calls a chunk of the walk makes, kept to be made again on the drawing
// object in the same order. Its vectors keep their room from frame to frame.
class Recording : public b2Draw {
public:
    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& color) override {
        Add(kPolygon, v, count, color, 0.0f);
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& color) override {
        Add(kSolidPolygon, v, count, color, 0.0f);
    }
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override {
        Add(kCircle, &center, 1, color, radius);
    }
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override {
        const b2Vec2 v[2] = {center, axis};
        Add(kSolidCircle, v, 2, color, radius);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override {
        const b2Vec2 v[2] = {p1, p2};
        Add(kSegment, v, 2, color, 0.0f);
    }
    void DrawTransform(const b2Transform& xf) override {
        const b2Vec2 v[2] = {xf.p, b2Vec2(xf.q.s, xf.q.c)};
        Add(kTransform, v, 2, b2Color(0.0f, 0.0f, 0.0f), 0.0f);  // not used
    }
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override {
        Add(kPoint, &p, 1, color, size);
    }

    void Clear() {
        m_calls.clear();
        m_vertices.clear();
    }

    void Replay(b2Draw* draw) const {
        const b2Vec2* v = m_vertices.data();
        for (const Call& c : m_calls) {
            switch (c.kind) {
                case kPolygon:
                    draw->DrawPolygon(v, c.count, c.color);
                    break;
                case kSolidPolygon:
                    draw->DrawSolidPolygon(v, c.count, c.color);
                    break;
                case kCircle:
                    draw->DrawCircle(v[0], c.value, c.color);
                    break;
                case kSolidCircle:
                    draw->DrawSolidCircle(v[0], c.value, v[1], c.color);
                    break;
                case kSegment:
                    draw->DrawSegment(v[0], v[1], c.color);
                    break;
                case kTransform: {
                    b2Transform xf;
                    xf.p = v[0];
                    xf.q.s = v[1].x;
                    xf.q.c = v[1].y;
                    draw->DrawTransform(xf);
                    break;
                }
                case kPoint:
                    draw->DrawPoint(v[0], c.value, c.color);
                    break;
            }
            v += c.count;
        }
    }

private:
    enum Kind : unsigned char { kPolygon, kSolidPolygon, kCircle, kSolidCircle, kSegment, kTransform, kPoint };
    struct Call {
        Kind kind;
        int32 count;  // its vertices
        float value;  // a circle's radius, a point's size
        b2Color color;
    };

    void Add(Kind kind, const b2Vec2* v, int32 count, const b2Color& color, float value) {
        if (count < 0) {
            count = 0;
        }
        m_calls.push_back(Call{kind, count, value, color});
        m_vertices.insert(m_vertices.end(), v, v + count);
    }

    std::vector<Call> m_calls;
    std::vector<b2Vec2> m_vertices;
};

// ---- the shared walk ------------------------------------------------------------

struct Chunk {
    bool joints = false;  // joints, or the shapes of bodies
    int begin = 0, end = 0;
    Recording recording;
    std::atomic<bool> done{false};
};

// One drawing's walk, split into chunks that any thread may claim. Claims
// are taken from `m_next`, which stays at kClosed but while a drawing is
// under way: a thread that comes late, or early for the next drawing,
// claims nothing until the chunks are set up.
class Walk {
public:
    static constexpr int kClosed = 1 << 30;

    // Sets up the chunks of a drawing; no claim is open.
    void Prepare(b2World* world, uint32 flags, int chunk) {
        m_bodies.clear();
        m_joints.clear();
        if (flags & b2Draw::e_shapeBit) {
            for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
                m_bodies.push_back(b);
            }
        }
        if (flags & b2Draw::e_jointBit) {
            for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
                m_joints.push_back(j);
            }
        }
        int count = 0;
        for (bool joints : {false, true}) {
            const int n = static_cast<int>(joints ? m_joints.size() : m_bodies.size());
            for (int begin = 0; begin < n; begin += chunk, ++count) {
                if (count == static_cast<int>(m_chunks.size())) {
                    m_chunks.push_back(std::make_unique<Chunk>());
                }
                Chunk& c = *m_chunks[static_cast<size_t>(count)];
                c.joints = joints;
                c.begin = begin;
                c.end = begin + chunk < n ? begin + chunk : n;
                c.done.store(false, std::memory_order_relaxed);
            }
        }
        m_count.store(count, std::memory_order_relaxed);
    }

    // Opens the chunks to claims: what Prepare set up is seen by whoever
    // claims one.
    void Open() { m_next.store(0, std::memory_order_release); }
    void Close() { m_next.store(kClosed, std::memory_order_relaxed); }

    // Claims a chunk and records it; false when none is left.
    bool RecordOne() {
        const int i = m_next.fetch_add(1, std::memory_order_acq_rel);
        if (i >= m_count.load(std::memory_order_relaxed)) {
            return false;
        }
        Chunk& c = *m_chunks[static_cast<size_t>(i)];
        c.recording.Clear();
        for (int k = c.begin; k < c.end; ++k) {
            if (c.joints) {
                m_joints[static_cast<size_t>(k)]->Draw(&c.recording);
            } else {
                drawShapes(&c.recording, m_bodies[static_cast<size_t>(k)]);
            }
        }
        c.done.store(true, std::memory_order_release);
        return true;
    }

    // Hands the recordings to `draw` in order, recording chunks itself
    // while the next one in order is not ready.
    void Replay(b2Draw* draw) {
        const int count = m_count.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            const Chunk& c = *m_chunks[static_cast<size_t>(i)];
            while (!c.done.load(std::memory_order_acquire)) {
                if (!RecordOne()) {
                    std::this_thread::yield();
                }
            }
            c.recording.Replay(draw);
        }
    }

private:
    std::vector<b2Body*> m_bodies;
    std::vector<b2Joint*> m_joints;
    std::vector<std::unique_ptr<Chunk>> m_chunks;  // never fewer: a late claimer may still hold one
    std::atomic<int> m_count{0};
    std::atomic<int> m_next{kClosed};
};

// The worker threads, started with the first shared walk and ended with
// the program. Each waits for a walk to be opened and records chunks until
// none is left.
class Workers {
public:
    static constexpr unsigned kMost = 3;

    explicit Workers(Walk* walk) : m_walk(walk) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned n = cores > 1 ? (cores - 1 < kMost ? cores - 1 : kMost) : 0;
        for (unsigned i = 0; i < n; ++i) {
            // Without a thread, the calling thread records the chunks itself.
            try {
                m_threads.emplace_back([this] { Loop(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) {
            t.join();
        }
    }

    // The walk has chunks to claim.
    void Wake() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_generation;
        }
        m_wake.notify_all();
    }

private:
    void Loop() {
        pthread_setname_np(pthread_self(), "world drawing");
        unsigned long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
                if (m_stop) {
                    return;
                }
                seen = m_generation;
            }
            while (m_walk->RecordOne()) {
            }
        }
    }

    Walk* m_walk;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    unsigned long long m_generation = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

// One walk at a time: the walk and its workers are shared by every caller.
std::mutex g_walking;

}  // namespace

void drawWorld(b2World* world, b2Draw* draw) {
    drawWorld(world, draw, kThreadedFrom, 256);
}

void drawWorld(b2World* world, b2Draw* draw, int threadedFrom, int chunk) {
    world->SetDebugDraw(draw);
    const uint32 flags = draw->GetFlags();
    const uint32 walked = flags & (b2Draw::e_shapeBit | b2Draw::e_jointBit);
    const int objects = ((flags & b2Draw::e_shapeBit) ? world->GetBodyCount() : 0) +
                        ((flags & b2Draw::e_jointBit) ? world->GetJointCount() : 0);
    if (walked == 0 || objects < threadedFrom) {
        world->DebugDraw();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_walking);
        static Walk walk;
        static Workers workers(&walk);
        walk.Prepare(world, flags, chunk > 0 ? chunk : 1);
        walk.Open();
        workers.Wake();
        walk.Replay(draw);
        walk.Close();
    }
    // The rest (pairs, boxes, centres of mass) comes after, as it does
    // in Box2D's own drawing.
    draw->SetFlags(flags & ~walked);
    world->DebugDraw();
    draw->SetFlags(flags);
}
