// The control panel on the right edge of the window, built with Dear ImGui
// every frame and bound straight to the shell's variables, and the routing of
// window events: the panel sees every event first and passes on what it does
// not use to the shell. Nothing here needs OpenGL or freeglut, so tests drive
// the real panel headless.
#pragma once

const int kPanelWidth = 230;

// Limits of the panel's number fields; typed values are clamped to them.
const int kVelItersMin = 1, kVelItersMax = 500;
const int kPosItersMin = 0, kPosItersMax = 100;
const float kHertzMin = 5.0f, kHertzMax = 200.0f;

// Where one control of the last built panel sat, in window pixels.
struct PanelItem {
    const char* label;  // as shown; "" for the scene list
    float x0, y0, x1, y1;
};

// Sets up the current ImGui context for the panel: key map for freeglut's key
// codes, no settings file, and forgets any routing state.
void PanelInit();

// Builds the panel's controls for one frame inside the current ImGui frame,
// for a window of the given size.
void BuildPanel(int windowWidth, int windowHeight);

// One whole panel frame for the shell's window size: new ImGui frame, the
// controls, render data (for a renderer to draw, if any), then the input
// that had to wait for the panel to see it first.
void PanelFrame(float deltaTime);

// One of the panel's fields is being typed into (as of the last frame).
bool PanelTyping();

// The controls of the last built panel, in the order built.
int PanelItemCount();
const PanelItem& PanelItemAt(int i);
// The control with this label in the last built panel, or null.
const PanelItem* FindPanelItem(const char* label);

// freeglut's callbacks, panel first. The panel takes: presses that start on
// it (and their drags and releases), presses and wheel turns while one of its
// lists is open, wheel turns over it, and keys while one of its fields is
// being typed into (except Ctrl+S, the save key). Everything else goes on to
// the shell's callback of the same name (Mouse, MouseMotion, ...); every key
// release does.
void PanelReshape(int w, int h);
void PanelMouse(int button, int state, int x, int y);
void PanelMouseMotion(int x, int y);
void PanelPassiveMotion(int x, int y);
void PanelMouseWheel(int wheel, int direction, int x, int y);
void PanelKeyboard(unsigned char key, int x, int y);
void PanelKeyboardUp(unsigned char key, int x, int y);
void PanelKeyboardSpecial(int key, int x, int y);
