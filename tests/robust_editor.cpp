// The editor on every scene of the table, and on worlds from scene files,
// under the sanitizers: every body deleted one after the other while the
// world runs, each time brought back by an undo; then all that may go
// deleted together, undone, redone and undone again; and hostile values
// typed into every body's inspector, refused or taken, then undone. A scene
// that keeps pointers to its bodies must refuse or let go of them in time,
// and nothing may crash, leak or leave a body at a place that is not
// finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/EveryKindWorld.h"
#include "tests/ShellFixture.h"
#include "tests/Storm.h"
#include "tests/TestSupport.h"

namespace {

int tableRows() {
    int rows = 0;
    while (g_testEntries[rows].factory != nullptr) {
        ++rows;
    }
    return rows;
}

// What a user might type into a field: ordinary values and the worst.
const char* const kTyped[] = {"0",  "1",      "-1", "0.5", "1e30", "-1e30", "1e-30",  "nan", "inf",  "1e6",
                              "-7", "100000", "2",  "abc", "",     "0x10",  "999999", "3",   "-0.25"};

class EditorStorm {
public:
    EditorStorm(const std::string& file, int row, unsigned seed) : m_storm(seed) {
        m_window.reset(new ShellWithPanel(g_testEntries, &g_sceneFiles));
        if (!file.empty()) {
            S().OpenFile(file.c_str());
        } else {
            S().table().selection = row;
        }
        Frame(20);
    }

    Shell& S() { return *m_window->shell; }
    EditorState& E() { return S().editor(); }
    Test& Scene() { return *S().scene(); }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            S().SimulationLoop();
            CheckFinite();
        }
    }

    // The bodies the scene cannot do without stay at finite places from
    // frame to frame (the scene's own code uses them); any other body whose
    // state a step broke is gone by the end of the next frame's step.
    void CheckFinite() {
        for (b2Body* b = Scene().m_world->GetBodyList(); b; b = b->GetNext()) {
            std::string why;
            const bool finite = std::isfinite(b->GetPosition().x) && std::isfinite(b->GetPosition().y);
            if (!Scene().MayDelete(b, &why)) {
                ASSERT_TRUE(finite) << S().SceneName() << ": " << why;
            } else if (!finite) {
                m_broken.push_back(b);
            }
        }
        for (b2Body* b : m_lastBroken) {
            for (b2Body* live = Scene().m_world->GetBodyList(); live; live = live->GetNext()) {
                EXPECT_FALSE(live == b && !std::isfinite(live->GetPosition().x)) << S().SceneName();
            }
        }
        m_lastBroken.swap(m_broken);
        m_broken.clear();
    }

    // The listed bodies as they are now.
    std::vector<b2Body*> Listed() {
        std::vector<b2Body*> bodies;
        for (b2Body* b = Scene().m_world->GetBodyList(); b; b = b->GetNext()) {
            if (EditorState::Listed(Scene(), b)) {
                bodies.push_back(b);
            }
        }
        return bodies;
    }

    // Each body at the place it has in the list, deleted and brought back.
    void DeleteEachAndUndo() {
        const size_t count = Listed().size();
        for (size_t i = 0; i < count; ++i) {
            const std::vector<b2Body*> bodies = Listed();
            if (i >= bodies.size()) {
                break;
            }
            E().Select(bodies[i]);
            const size_t before = E().UndoCount();
            S().DeleteSelection();
            deletes += E().UndoCount() > before ? 1 : 0;
            Frame(3);
            S().Undo();
            Frame(3);
        }
    }
    int deletes = 0;
    int jointEdits = 0;

    // Everything that may go, one body a frame; then back, forth, back.
    void DeleteAllUndoRedo() {
        size_t deleted = 0;
        for (int round = 0; round < 400; ++round) {
            bool any = false;
            for (b2Body* b : Listed()) {
                std::string why;
                if (Scene().MayDelete(b, &why)) {
                    E().Select(b);
                    const size_t before = E().UndoCount();
                    S().DeleteSelection();
                    if (E().UndoCount() > before) {
                        ++deleted;
                        any = true;
                        break;
                    }
                }
            }
            Frame(1);
            if (!any) {
                break;
            }
        }
        EXPECT_GT(deleted, 0u) << S().SceneName();
        for (int pass = 0; pass < 3; ++pass) {
            for (int i = 0; i < 2000 && (pass == 1 ? E().CanRedo() : E().CanUndo()); ++i) {
                if (pass == 1) {
                    S().Redo();
                } else {
                    S().Undo();
                }
                Frame(1);
            }
        }
    }

    // Hostile values into random rows of every body, then all undone. The
    // body is looked up at each edit: the scene may have removed it.
    void TypeIntoEveryBody() {
        const size_t count = Listed().size();
        for (size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 4; ++k) {
                const std::vector<b2Body*> bodies = Listed();
                if (i >= bodies.size()) {
                    break;
                }
                E().Select(bodies[i]);
                const std::vector<InspectorRow> rows = E().Inspect(Scene());
                std::vector<const InspectorRow*> editable;
                for (const InspectorRow& r : rows) {
                    if (r.kind != InspectorRow::Heading && r.kind != InspectorRow::Link &&
                        r.kind != InspectorRow::Fixed) {
                        editable.push_back(&r);
                    }
                }
                if (editable.empty()) {
                    break;
                }
                const InspectorRow& r = *editable[size_t(m_storm.Int(0, int(editable.size()) - 1))];
                std::string typed = m_storm.Pick(kTyped);
                if (r.kind == InspectorRow::Flag) {
                    typed = r.on ? "0" : "1";
                } else if (r.kind == InspectorRow::BodyType) {
                    typed = std::to_string(m_storm.Int(0, 2));
                }
                const bool second = r.vector && m_storm.Chance(0.5);
                S().ChangeValue(E().Selection(), second ? r.path2 : r.path, r.kind, typed, r.label);
                Frame(1);
            }
        }
        for (int i = 0; i < 4000 && E().CanUndo(); ++i) {
            S().Undo();
            Frame(1);
        }
    }

    // Hostile values into random rows of every joint (each edit replaces
    // the joint, and the gears over it), then all undone.
    void TypeIntoEveryJoint() {
        size_t count = 0;
        for (b2Joint* j = Scene().m_world->GetJointList(); j; j = j->GetNext()) {
            ++count;
        }
        for (size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                b2Joint* j = Scene().m_world->GetJointList();
                for (size_t n = 0; j && n < i; ++n) {
                    j = j->GetNext();
                }
                if (!j || !EditorState::Listed(Scene(), j)) {
                    break;
                }
                E().Select(j);
                const std::vector<InspectorRow> rows = E().Inspect(Scene());
                std::vector<const InspectorRow*> editable;
                for (const InspectorRow& r : rows) {
                    if (r.kind == InspectorRow::Number || r.kind == InspectorRow::Flag ||
                        r.kind == InspectorRow::Text) {
                        editable.push_back(&r);
                    }
                }
                if (editable.empty()) {
                    break;
                }
                const InspectorRow& r = *editable[size_t(m_storm.Int(0, int(editable.size()) - 1))];
                const std::string typed =
                    r.kind == InspectorRow::Flag ? (r.on ? "0" : "1") : std::string(m_storm.Pick(kTyped));
                const bool second = r.vector && m_storm.Chance(0.5);
                S().ChangeValue(E().Selection(), second ? r.path2 : r.path, r.kind, typed, r.label);
                Frame(1);
            }
        }
        jointEdits += static_cast<int>(E().UndoCount());
        for (int i = 0; i < 4000 && E().CanUndo(); ++i) {
            S().Undo();
            Frame(1);
        }
    }

    // Every joint deleted and brought back.
    void DeleteEachJointAndUndo() {
        size_t count = 0;
        for (b2Joint* j = Scene().m_world->GetJointList(); j; j = j->GetNext()) {
            ++count;
        }
        for (size_t i = 0; i < count; ++i) {
            b2Joint* j = Scene().m_world->GetJointList();
            for (size_t k = 0; j && k < i; ++k) {
                j = j->GetNext();
            }
            if (!j || !EditorState::Listed(Scene(), j)) {
                continue;
            }
            E().Select(j);
            S().DeleteSelection();
            Frame(2);
            S().Undo();
            Frame(2);
        }
    }

private:
    std::unique_ptr<ShellWithPanel> m_window;
    Storm m_storm;
    std::vector<b2Body*> m_broken, m_lastBroken;
};

class EditorRobustness : public ::testing::Test {
protected:
    EditorRobustness() : folder(ScratchFolder::kWithTrack) {}
    ScratchFolder folder;
};

TEST_F(EditorRobustness, EverySceneOfTheTable) {
    for (int row = 0; row < tableRows(); ++row) {
        SCOPED_TRACE(g_testEntries[row].name);
        EditorStorm storm("", row, 17u + static_cast<unsigned>(row));
        storm.DeleteEachAndUndo();
        std::printf("%s: %d bodies deleted and brought back\n", g_testEntries[row].name, storm.deletes);
        storm.DeleteEachJointAndUndo();
        storm.DeleteAllUndoRedo();
        storm.TypeIntoEveryBody();
        storm.TypeIntoEveryJoint();
        std::printf("%s: %d joint edits taken\n", g_testEntries[row].name, storm.jointEdits);
        storm.Frame(30);
    }
}

TEST_F(EditorRobustness, WorldsFromSceneFiles) {
    {
        Sarnex names(false);
        std::unique_ptr<b2World> world(buildEveryKindWorld(names, 2));
        std::ofstream("every.json") << names.writeToString(world.get());
    }
    // Besides: files the reader reads in part, one whose gravity and gravity
    // scale overflow at the first step, the written world of every kind.
    const std::string files[] = {"every.json",
                                 "racetrack.json",
                                 sourcePath("tests/data/scenetool/broken.json"),
                                 sourcePath("tests/data/scenetool/overflow.json"),
                                 sourcePath("tests/data/scenetool/falling.json"),
                                 sourcePath("tests/data/scenefile/every_kind_hex.json")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EditorStorm storm(file, 0, 5u);
        storm.DeleteEachAndUndo();
        storm.DeleteEachJointAndUndo();
        storm.DeleteAllUndoRedo();
        storm.TypeIntoEveryBody();
        storm.TypeIntoEveryJoint();
        storm.Frame(30);
    }
}

}  // namespace
