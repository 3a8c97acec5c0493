// The application shell: the settings record, the current scene, the view,
// the frame and the input callbacks. It talks to the window toolkit only
// through a ShellHost, so the same code runs in the freeglut window and in
// headless tests.
#pragma once

#include "framework/Test.h"

// What the shell needs from the window: the freeglut and OpenGL side.
class ShellHost {
public:
    virtual ~ShellHost() = default;
    // Modifier keys held with the current mouse event (freeglut's bits:
    // 1 Shift, 2 Ctrl, 4 Alt).
    virtual int Modifiers() = 0;
    // The window rectangle that the panel leaves free, for a window of w x h.
    virtual void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) = 0;
    // Viewport and orthographic projection of the world view.
    virtual void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) = 0;
    // Clear the frame and select the model-view matrix.
    virtual void BeginFrame() = 0;
    // Draw the panel and swap buffers.
    virtual void EndFrame() = 0;
    // The panel shows the current values of its variables.
    virtual void SyncLive() = 0;
    // Leave the event loop and end the process with this status.
    virtual void Exit(int code) = 0;
};

// All the shell's state. One instance, shellState().
struct ShellState {
    int width = 1152;
    int height = 720;
    float settingsHz = 60.0f;
    float viewZoom = 1.0f;
    Settings settings;
    b2Vec2 lastp = b2Vec2(0.0f, 0.0f);
    int testCount = 0;
    int testIndex = 0;
    int testSelection = 0;
    TestRegistryEntry* entry = nullptr;
    Test* test = nullptr;
    bool rMouseDown = false;
    int tx = 0, ty = 0, tw = 0, th = 0;
    ShellHost* host = nullptr;
};

ShellState& shellState();

struct LastingSettings;

// Steps 1 to 3 of start-up: count the table, pick the row, build the scene.
// Anything left from an earlier start is deleted first. With lasting
// settings (those of the last run), the shell starts with them and their
// scene.
void ShellStart(ShellHost* host, const LastingSettings* lasting = nullptr);
// Deletes the current scene and forgets the host (tests start again).
void ShellStop();

void SimulationLoop();
void Restart(int);
void Pause(int);
void SingleStep(int);
void Exit(int code);

void Resize(int w, int h);
b2Vec2 ScreenToWorld(int x, int y);
void Mouse(int button, int state, int x, int y);
void MouseMotion(int x, int y);
void MouseWheel(int wheel, int direction, int x, int y);
void Keyboard(unsigned char key, int x, int y);
void KeyboardSpecial(int key, int x, int y);
void KeyboardUp(unsigned char key, int x, int y);

// A host without a window, for tests and benchmarks: remembers what the
// shell asked of it.
class HeadlessHost : public ShellHost {
public:
    int Modifiers() override { return modifiers; }
    void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) override;
    void SetProjection(int x, int y, int w, int h, const b2Vec2& l, const b2Vec2& u) override;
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
