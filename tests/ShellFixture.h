// Helpers for tests that run the shell (and the panel) headless: a host
// without a window, a scene that notes what reaches it, a scene table of
// such scenes, an ImGui context for the panel, and a host that builds the
// panel each frame.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "framework/Panel.h"
#include "framework/Shell.h"
#include "scenes/TestEntries.h"

// A host without a window: remembers what the shell asked of it.
class HeadlessHost : public ShellHost {
public:
    int Modifiers() override { return modifiers; }
    void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) override {
        *x = 0;
        *y = 0;
        *vw = w - panelWidth > 0 ? w - panelWidth : 0;
        *vh = h > 0 ? h : 0;
    }
    void SetProjection(int x, int y, int w, int h, const b2Vec2& l, const b2Vec2& u) override {
        viewport[0] = x;
        viewport[1] = y;
        viewport[2] = w;
        viewport[3] = h;
        lower = l;
        upper = u;
        ++projections;
    }
    void BeginFrame() override { ++frames; }
    void EndFrame() override {}
    void SyncLive() override { ++syncs; }
    void Exit(int code) override {
        exited = true;
        exitCode = code;
    }

    int modifiers = 0;
    int panelWidth = 0;  // width of the panel on the right edge
    int frames = 0;
    int syncs = 0;
    bool exited = false;
    int exitCode = -1;
    int projections = 0;
    int viewport[4] = {0, 0, 0, 0};
    b2Vec2 lower = b2Vec2(0.0f, 0.0f), upper = b2Vec2(0.0f, 0.0f);
};

// What reached the spy scenes; shared by every instance, since the shell
// replaces scenes on restarts and switches.
struct SpyLog {
    std::string keys;
    std::string keyUps;
    int mouseDowns = 0;
    int mouseUps = 0;
    int created = 0;
    bool panelBuilding = false;  // set by PanelHost while the panel is built
    int deletedByThePanel = 0;   // spy scenes deleted meanwhile
};

inline SpyLog& spyLog() {
    static SpyLog log;
    return log;
}

class SpyScene : public Test {
public:
    SpyScene() { ++spyLog().created; }
    ~SpyScene() override { spyLog().deletedByThePanel += spyLog().panelBuilding ? 1 : 0; }
    static Test* Create() { return new SpyScene; }
    void Keyboard(unsigned char key) override { spyLog().keys += static_cast<char>(key); }
    void KeyboardUp(unsigned char key) override { spyLog().keyUps += static_cast<char>(key); }
    void MouseDown(const b2Vec2& p) override {
        ++spyLog().mouseDowns;
        Test::MouseDown(p);
    }
    void MouseUp(const b2Vec2& p) override {
        ++spyLog().mouseUps;
        Test::MouseUp(p);
    }
};

// A scene table with the program's names whose every row makes a spy
// scene; hand Entries() to ShellStart.
class SpyTable {
public:
    SpyTable() {
        for (int i = 0; g_testEntries[i].factory != nullptr; ++i) {
            m_rows.push_back(TestRegistryEntry{g_testEntries[i].name, SpyScene::Create});
        }
        m_rows.push_back(TestRegistryEntry{nullptr, nullptr});
        spyLog() = SpyLog();
    }
    const TestRegistryEntry* Entries() const { return m_rows.data(); }
    int Rows() const { return static_cast<int>(m_rows.size()) - 1; }

private:
    std::vector<TestRegistryEntry> m_rows;
};

// A current ImGui context set up for the panel, with its font atlas built
// and no renderer.
class PanelContext {
public:
    PanelContext() {
        ImGui::CreateContext();
        ImGui::StyleColorsDark();
        PanelInit();
    }
    ~PanelContext() { ImGui::DestroyContext(); }
};

// A headless host whose frame ends with the real panel, as in the window.
class PanelHost : public HeadlessHost {
public:
    void EndFrame() override {
        spyLog().panelBuilding = true;
        PanelFrame(1.0f / 60.0f);
        spyLog().panelBuilding = false;
    }
};
