// Every scene starts with its subject in view, in the window's default size
// and in the smallest window the panel is made for; restarts keep the user's
// view, Home goes back to the scene's.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "scenes/TestEntries.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "tests/ShellFixture.h"
#include "tests/TestSupport.h"

namespace {

struct WindowSize {
    int width, height;
};

void PrintTo(const WindowSize& w, std::ostream* os) {
    *os << w.width << " x " << w.height;
}

class ViewTest : public ::testing::TestWithParam<WindowSize> {
protected:
    void SetUp() override {
        host.panelWidth = kPanelWidth;
        shell.reset(new Shell(host, g_testEntries, &g_sceneFiles));
        shell->Resize(GetParam().width, GetParam().height);
    }

    // Chooses a row and runs the frame that replaces the scene.
    void Choose(int row) {
        shell->table().selection = row;
        shell->SimulationLoop();
    }

    // Whether the box lies inside the projection the host was last given.
    bool InView(const b2AABB& box) const {
        return box.lowerBound.x >= host.lower.x && box.upperBound.x <= host.upper.x &&
               box.lowerBound.y >= host.lower.y && box.upperBound.y <= host.upper.y;
    }

    // What the user is told to touch or watch: every body that moves. In
    // the race it is the car, which the view follows, and the track it
    // drives on: its walls and puddles (the barrels stand inside them).
    std::vector<b2Body*> Subject() const {
        ::Test* test = shell->scene();
        if (std::strcmp(shell->entry()->name, "Top-down car race") == 0) {
            auto* race = static_cast<kovrel_TopdownCarRaceTrack*>(test);
            EXPECT_TRUE(race->m_trackLoaded);
            std::vector<b2Body*> subject = {race->m_car->m_body};
            for (b2Body* b : worldBodies(test->m_world)) {
                if (b->GetType() == b2_staticBody && b->GetFixtureList()) {
                    subject.push_back(b);
                }
            }
            EXPECT_GT(subject.size(), 1u) << "the track";
            return subject;
        }
        std::vector<b2Body*> moving;
        for (b2Body* b : worldBodies(test->m_world)) {
            if (b->GetType() != b2_staticBody) {
                moving.push_back(b);
            }
        }
        return moving;
    }

    ScratchFolder dir{ScratchFolder::kWithTrack};
    HeadlessHost host;
    std::unique_ptr<Shell> shell;
};

b2AABB bodyBox(b2Body* body) {
    b2AABB box;
    box.lowerBound = box.upperBound = body->GetPosition();
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        for (int32 c = 0; c < f->GetShape()->GetChildCount(); ++c) {
            b2AABB part;
            f->GetShape()->ComputeAABB(&part, body->GetTransform(), c);
            box.Combine(part);
        }
    }
    return box;
}

}  // namespace

TEST_P(ViewTest, EverySceneStartsWithItsSubjectInView) {
    for (int row = 0; row < shell->table().count; ++row) {
        Choose(row == 0 ? 1 : 0);  // from another scene, so that the row is a switch
        Choose(row);
        ASSERT_EQ(shell->table().index, row);
        // One more frame: scenes that follow a body have moved the view.
        shell->SimulationLoop();
        for (b2Body* b : Subject()) {
            const b2AABB box = bodyBox(b);
            EXPECT_TRUE(InView(box)) << g_testEntries[row].name << ": body at (" << b->GetPosition().x << ", "
                                     << b->GetPosition().y << ") outside the view from (" << host.lower.x
                                     << ", " << host.lower.y << ") to (" << host.upper.x << ", "
                                     << host.upper.y << ")";
        }
    }
}

TEST_P(ViewTest, RestartKeepsTheUsersViewHomeGoesBackToTheScenes) {
    Choose(7);  // Sticky projectiles: a view of its own
    const float zoom = shell->view().zoom;
    const b2Vec2 centre = shell->settings().viewCenter;
    EXPECT_GT(zoom, 1.0f);

    shell->Keyboard('x');
    shell->KeyboardSpecial(SpecialKey::Left);
    const float userZoom = shell->view().zoom;
    const b2Vec2 userCentre = shell->settings().viewCenter;
    shell->Restart();
    shell->Keyboard('r');
    EXPECT_EQ(shell->view().zoom, userZoom);
    EXPECT_EQ(shell->settings().viewCenter, userCentre);

    shell->KeyboardSpecial(SpecialKey::Home);
    EXPECT_EQ(shell->view().zoom, zoom);
    EXPECT_EQ(shell->settings().viewCenter, centre);
}

// An opened file is framed whole, its disabled bodies too, though they
// have no boxes in the broad phase.
TEST_P(ViewTest, AnOpenedFileIsFramedWithItsDisabledBodies) {
    writeFile("far.json",
              "{\"body\":[{\"type\":0,\"position\":{\"x\":500,\"y\":300},\"fixture\":[{\"circle\":"
              "{\"center\":0,\"radius\":1}}]},{\"type\":0,\"active\":false,\"position\":{\"x\":600,\"y\":"
              "400},\"fixture\":[{\"circle\":{\"center\":0,\"radius\":1}}]}]}");
    shell->OpenFile("far.json");
    ASSERT_EQ(shell->scene()->m_world->GetBodyCount(), 2 + 1);  // and the window's origin body
    for (b2Body* b : worldBodies(shell->scene()->m_world)) {
        if (b->GetFixtureList()) {
            EXPECT_TRUE(InView(bodyBox(b)))
                << "body at (" << b->GetPosition().x << ", " << b->GetPosition().y
                << ") outside the view from (" << host.lower.x << ", " << host.lower.y << ") to ("
                << host.upper.x << ", " << host.upper.y << ")";
        }
    }
    EXPECT_NEAR(shell->settings().viewCenter.x, 550.0f, 1e-3f);
    EXPECT_NEAR(shell->settings().viewCenter.y, 350.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Windows, ViewTest, ::testing::Values(WindowSize{1152, 720}, WindowSize{640, 400}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });
