// Helpers for tests that run the shell (and the panel) headless: a scene that
// notes what reaches it, a way to put it behind every row of the scene table,
// an ImGui context for the panel, and a host that builds the panel each frame.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "framework/Panel.h"
#include "framework/Shell.h"

// What reached the spy scenes; shared by every instance, since the shell
// replaces scenes on restarts and switches.
struct SpyLog {
    std::string keys;
    std::string keyUps;
    int mouseDowns = 0;
    int mouseUps = 0;
    int created = 0;
};

inline SpyLog& spyLog() {
    static SpyLog log;
    return log;
}

class SpyScene : public Test {
public:
    SpyScene() { ++spyLog().created; }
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

// Every row of the scene table makes a spy scene while this lives; the names
// stay as they are.
class SpyTable {
public:
    SpyTable() {
        for (int i = 0; g_testEntries[i].factory != nullptr; ++i) {
            m_saved.push_back(g_testEntries[i].factory);
            g_testEntries[i].factory = SpyScene::Create;
        }
        spyLog() = SpyLog();
    }
    ~SpyTable() {
        for (size_t i = 0; i < m_saved.size(); ++i) {
            g_testEntries[i].factory = m_saved[i];
        }
    }
    int Rows() const { return static_cast<int>(m_saved.size()); }

private:
    std::vector<TestCreateFcn*> m_saved;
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
    void EndFrame() override { PanelFrame(1.0f / 60.0f); }
};
