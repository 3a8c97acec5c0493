#include "framework/WorldDrawing.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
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
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override {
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
    enum Kind : unsigned char {
        kPolygon,
        kSolidPolygon,
        kCircle,
        kSolidCircle,
        kSegment,
        kTransform,
        kPoint
    };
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
    std::atomic<bool> claimed{false}, done{false};
};

// One drawing's walk, split into chunks of the world's bodies and joints.
// The first worker that wakes lists the bodies and joints (the calling
// thread, if none comes soon), and the chunks are recorded as soon as their
// part of the list is there: by the workers from the first chunk on, by
// the calling thread, while it waits for the next chunk in order, from the
// last one back. The walk is open to the workers from Open to Close only,
// and Close waits until none is inside it: the next drawing is set up with
// no one else looking.
class Walk {
public:
    // Sets up the chunks of a drawing, while the walk is closed.
    void Prepare(b2World* world, uint32 flags, int chunk) {
        m_bodies.resize((flags & b2Draw::e_shapeBit) ? static_cast<size_t>(world->GetBodyCount()) : 0);
        m_joints.resize((flags & b2Draw::e_jointBit) ? static_cast<size_t>(world->GetJointCount()) : 0);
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
                c.claimed.store(false, std::memory_order_relaxed);
                c.done.store(false, std::memory_order_relaxed);
            }
        }
        m_count = count;
        m_listed.store(0, std::memory_order_relaxed);
        m_listing.store(false, std::memory_order_relaxed);
        m_back = count;
        m_world = world;
    }

    // What Prepare set up is seen by every worker that enters.
    void Open() {
        m_next.store(0, std::memory_order_relaxed);
        m_open.store(true, std::memory_order_seq_cst);
    }
    // Once every chunk is done: waits for the workers still inside to leave.
    void Close() {
        m_open.store(false, std::memory_order_seq_cst);
        while (m_inside.load(std::memory_order_seq_cst) != 0) {
            std::this_thread::yield();
        }
    }

    // A worker's part: records chunks while the walk is open and has any.
    // Entering before looking whether it is open, and Close closing before
    // looking whether anyone is inside, no worker is inside once Close
    // returns.
    void Help() {
        m_inside.fetch_add(1, std::memory_order_seq_cst);
        if (m_open.load(std::memory_order_seq_cst)) {
            ListOnce();
            while (RecordNext()) {
            }
        }
        m_inside.fetch_sub(1, std::memory_order_seq_cst);
    }

    // The calling thread's part: the recordings handed to `draw` in order.
    // The first worker that wakes lists the bodies and joints; if none has
    // come in a while, the calling thread does.
    void Draw(b2Draw* draw, bool workers) {
        const auto start = std::chrono::steady_clock::now();
        while (workers && !m_listing.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() - start < kWaitForWorkers) {
            std::this_thread::yield();
        }
        ListOnce();
        Replay(draw);
    }

private:
    // How long the calling thread leaves the list to a worker that is yet
    // to wake: about what it takes a waiting thread to run again.
    static constexpr std::chrono::microseconds kWaitForWorkers{200};

    void ListOnce() {
        if (!m_listing.exchange(true, std::memory_order_acq_rel)) {
            List();
        }
    }

    // Lists the bodies and joints, each chunk open to recording once its
    // part is listed. (Box2D's counts are those of its lists; were one
    // shorter, the places left over stay empty.)
    void List() {
        const int count = m_count;
        int listed = 0;
        const auto list = [&](auto* first, auto& out, bool joints) {
            size_t k = 0;
            for (auto* x = first; x && k < out.size(); x = x->GetNext()) {
                out[k++] = x;
                while (listed < count && m_chunks[static_cast<size_t>(listed)]->joints == joints &&
                       static_cast<size_t>(m_chunks[static_cast<size_t>(listed)]->end) == k) {
                    m_listed.store(++listed, std::memory_order_release);
                }
            }
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(k), out.end(), nullptr);
        };
        list(m_world->GetBodyList(), m_bodies, false);
        list(m_world->GetJointList(), m_joints, true);
        m_listed.store(count, std::memory_order_release);
    }

    // Hands the recordings to `draw` in order; while the next one is not
    // ready, records chunks from the back once all are listed.
    void Replay(b2Draw* draw) {
        for (int i = 0; i < m_count; ++i) {
            const Chunk& c = *m_chunks[static_cast<size_t>(i)];
            while (!c.done.load(std::memory_order_acquire)) {
                if (!RecordFromBack()) {
                    std::this_thread::yield();
                }
            }
            c.recording.Replay(draw);
        }
    }

    // Claims the next chunk from the front and records it; false when none
    // is left.
    bool RecordNext() {
        for (;;) {
            const int i = m_next.fetch_add(1, std::memory_order_relaxed);
            if (i >= m_count) {
                return false;
            }
            Chunk& c = *m_chunks[static_cast<size_t>(i)];
            if (!c.claimed.exchange(true, std::memory_order_acq_rel)) {
                while (m_listed.load(std::memory_order_acquire) <= i) {
                    std::this_thread::yield();
                }
                Record(c);
                return true;
            }
        }
    }

    // The calling thread's claims, after every chunk is listed: once one
    // is taken from the front, so are all before it.
    bool RecordFromBack() {
        while (m_back > 0 && m_listed.load(std::memory_order_acquire) == m_count) {
            Chunk& c = *m_chunks[static_cast<size_t>(--m_back)];
            if (c.claimed.exchange(true, std::memory_order_acq_rel)) {
                m_back = 0;
                return false;
            }
            Record(c);
            return true;
        }
        return false;
    }

    void Record(Chunk& c) {
        c.recording.Clear();
        for (int k = c.begin; k < c.end; ++k) {
            if (c.joints) {
                if (b2Joint* j = m_joints[static_cast<size_t>(k)]) {
                    j->Draw(&c.recording);
                }
            } else if (const b2Body* b = m_bodies[static_cast<size_t>(k)]) {
                drawShapes(&c.recording, b);
            }
        }
        c.done.store(true, std::memory_order_release);
    }

    b2World* m_world = nullptr;
    std::vector<b2Body*> m_bodies;
    std::vector<b2Joint*> m_joints;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_count = 0;
    std::atomic<bool> m_listing{false};  // someone lists the bodies and joints
    std::atomic<int> m_listed{0};        // chunks whose bodies or joints are listed
    int m_back = 0;                      // the calling thread's next claim from the back is the one before
    std::atomic<int> m_next{0};          // the next claim from the front
    std::atomic<bool> m_open{false};
    std::atomic<int> m_inside{0};  // workers inside Help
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

    size_t Count() const { return m_threads.size(); }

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
            m_walk->Help();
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
        walk.Draw(draw, workers.Count() > 0);
        walk.Close();
    }
    // The rest (pairs, boxes, centres of mass) comes after, as it does
    // in Box2D's own drawing.
    draw->SetFlags(flags & ~walked);
    world->DebugDraw();
    draw->SetFlags(flags);
}
