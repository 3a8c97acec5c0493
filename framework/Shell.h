// The application shell: the settings record, the current scene, the view,
// the frame and the input callbacks. It talks to the window toolkit only
// through a ShellHost, so the same code runs in the freeglut window and in
// headless tests.
#pragma once

#include <string>

#include "framework/Test.h"

// What the shell can do with scene files. The program hands them in; the
// framework itself reads and writes no file.
struct SceneFileHooks {
    // A new scene running the world of the file; never null: a file that
    // cannot be read gives a scene that says why.
    Test* (*open)(const char* path);
    // Writes the scene's world into the file, replacing it only when all of
    // it was written; the line to show ("Saved world.json: 11 bodies, 3
    // joints", or why not).
    std::string (*save)(Test* scene, const char* path);
};

// Ctrl+S as freeglut reports it: saves the running world.
const unsigned char kSaveKey = 19;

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

// What the panel's buttons ask for while the panel is being built, in the
// middle of a frame; the frame carries it out at its end, once nothing of
// the frame uses the scene any more.
struct ShellRequests {
    bool restart = false;
    bool exit = false;
    int exitCode = 0;
    bool open = false;  // the file in the path field
    bool save = false;  // to the path in the field
};

// All the shell's state. One instance, shellState().
struct ShellState {
    int width = 1152;
    int height = 720;
    float settingsHz = 60.0f;
    float viewZoom = 1.0f;
    Settings settings;
    b2Vec2 lastp = b2Vec2(0.0f, 0.0f);
    const TestRegistryEntry* entries = nullptr;  // the scene table handed in at start
    int testCount = 0;
    int testIndex = 0;
    int testSelection = 0;
    const TestRegistryEntry* entry = nullptr;  // null while an opened file runs
    Test* test = nullptr;
    KeptSceneOptions keptOptions;  // what each row's scene keeps across restarts and switches
    SceneFileHooks files = {nullptr, nullptr};
    char scenePath[512] = "world.json";  // the panel's path field
    std::string openedPath;              // the file that runs, when entry is null
    std::string openedName;              // its name line
    std::string status;                  // what the last save did
    int statusFrames = 0;                // frames it is still shown
    bool rMouseDown = false;
    int tx = 0, ty = 0, tw = 0, th = 0;
    ShellHost* host = nullptr;
    ShellRequests requests;
};

ShellState& shellState();

struct LastingSettings;

// Steps 1 to 3 of start-up: count the table, pick the row, build the scene.
// The table (ended by a row with a null factory, at least one row before
// it) stays the caller's and must outlive the shell's use of it. Anything
// left from an earlier start is deleted first. With lasting settings (those
// of the last run), the shell starts with them and their scene.
void ShellStart(ShellHost* host, const TestRegistryEntry* entries, const SceneFileHooks* files = nullptr,
                const LastingSettings* lasting = nullptr);
// Deletes the current scene and forgets the host (tests start again).
void ShellStop();

void SimulationLoop();
// The panel's buttons: carried out at the end of the frame. Reload is a
// restart: an opened file is read again.
void RequestRestart();
void RequestExit(int code);
void RequestOpen();
void RequestSave();

// Replaces the scene by one running the file's world, with the view framed
// on the world's shapes. Does nothing without the hooks.
void ShellOpenFile(const char* path);
// Writes the running world to the path in the field and shows what it did.
void ShellSave();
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
