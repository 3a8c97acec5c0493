// Helpers for tests that run the shell (and the panel) headless: a host
// without a window, a scene that notes what reaches it, a scene table of
// such scenes, a host that builds the panel each frame, and a shell with its
// panel as the window has them.
#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Panel.h"
#include "framework/Shell.h"
#include "scenes/TestEntries.h"

// A host without a window: remembers what the shell asked of it. Its clock
// stands still unless a test moves it (`now`).
class HeadlessHost : public ShellHost {
public:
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
    double Seconds() override { return now; }
    void SetTitle(const std::string& t) override { title = t; }

    int panelWidth = 0;  // width of the panel on the right edge
    int frames = 0;
    int syncs = 0;
    bool exited = false;
    int exitCode = -1;
    int projections = 0;
    int viewport[4] = {0, 0, 0, 0};
    b2Vec2 lower = b2Vec2(0.0f, 0.0f), upper = b2Vec2(0.0f, 0.0f);
    double now = 1000.0;
    std::string title;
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
// scene; hand Entries() to the shell.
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

// A headless host whose frame ends with the real panel, as in the window.
class PanelHost : public HeadlessHost {
public:
    void EndFrame() override {
        if (panel) {
            spyLog().panelBuilding = true;
            panel->Frame(1.0f / 60.0f);
            spyLog().panelBuilding = false;
        }
    }
    Panel* panel = nullptr;
};

// A shell with its panel, in a window of the usual size, as the program
// has them: events go to the panel first. The host lives before and after
// the shell.
class ShellWithPanel {
public:
    explicit ShellWithPanel(const TestRegistryEntry* entries, const SceneFileHooks* files = nullptr,
                            const LastingSettings* lasting = nullptr, int width = 1152, int height = 720) {
        host.panelWidth = kPanelWidth;
        shell.reset(new Shell(host, entries, files, lasting));
        panel.reset(new Panel(*shell));
        host.panel = panel.get();
        panel->Reshape(width, height);
    }
    ~ShellWithPanel() {
        host.panel = nullptr;
        panel.reset();
        shell.reset();
    }

    PanelHost host;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<Panel> panel;
};
