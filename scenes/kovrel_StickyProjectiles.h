// Sticky projectiles: arrows that turn to fly point first and stick into
// targets that they hit faster than the target's hardness, either welded at
// the tip or turned into a fixture of the target.
#pragma once

#include <vector>

#include "framework/Test.h"

// Draws arrow-shaped polygons as a line picture of an arrow (while
// `m_showArrowGraphic` is on), everything else as DebugDraw does.
class StickyProjectilesDebugDraw : public DebugDraw {
public:
    ~StickyProjectilesDebugDraw() override = default;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;

    bool m_showArrowGraphic = true;
};

// One stick found during a world step: `arrowBody` goes into `targetBody`.
// Records compare by the arrow body alone.
struct StickyInfo {
    b2Body* arrowBody;
    b2Body* targetBody;
    bool operator<(const StickyInfo& other) const;
    bool operator==(const StickyInfo& other) const { return arrowBody == other.arrowBody; }
};

class kovrel_StickyProjectiles : public Test {
public:
    kovrel_StickyProjectiles();
    ~kovrel_StickyProjectiles() override;

    static Test* Create() { return new kovrel_StickyProjectiles; }

    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void Step(Settings* settings) override;
    // The editor's Delete: the bodies the scene cannot run without stay.
    bool MayDelete(const b2Body* body, std::string* why) const override;
    void LetGo(b2Body* body) override;
    SceneView StartView() const override;
    void Controls(SceneControls* ui) override;
    void Keyboard(unsigned char key) override;
    // Whether arrows are drawn as the picture, which outlasts the scene: a
    // restart, or coming back to it from another scene, keeps it.
    std::any KeptOptions() const override { return ArrowPicture{m_spDebugDraw.m_showArrowGraphic}; }
    void TakeOptions(const std::any& options) override;
    bool showArrowGraphic() const { return m_spDebugDraw.m_showArrowGraphic; }
    // The launch speed, kept within its limits.
    void setLaunchSpeed(float speed);

    // Above this Box2D cuts a body's movement per 1/60 s step
    // (b2_maxTranslation), so a faster arrow would not fly any faster; the
    // speed keys stop here. It is still above the hardest target.
    static constexpr float kMaxLaunchSpeed = b2_maxTranslation * 60.0f;
    // The arrow in body coordinates: tail, side, tip, side.
    static const b2Vec2 kArrowVertices[4];
    static const b2Vec2 kArrowTip;
    static const b2Vec2 kArrowTail;

    void loadOneArrow();
    void fireArrow();

    b2Body* m_loadedArrowBody;
    // Every arrow fired, in firing order. An arrow that became a fixture of
    // its target leaves a null entry, so the list still counts it.
    std::vector<b2Body*> m_firedArrows;
    b2Body* m_launcherBody;
    float m_launchSpeed;
    float m_hardnessSoft;
    float m_hardnessMedium;
    float m_hardnessHard;
    std::vector<StickyInfo> m_stickyInfos;
    b2Body* m_movingTargetBody;
    bool m_weldMode;
    // The world's drawing object, which draws arrows as the picture; it
    // draws into this scene's output (m_draw's).
    StickyProjectilesDebugDraw m_spDebugDraw;

private:
    struct ArrowPicture {
        bool on;
    };

    bool canStick(const b2Body* body) const;
    void applyFlightForces();
    void handleSticks();
};
