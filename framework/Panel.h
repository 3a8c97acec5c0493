// The control panel on the right edge of the window, built with Dear ImGui
// every frame. It binds straight to the shell's variables.
#pragma once

const int kPanelWidth = 230;

// Limits of the panel's number fields; typed values are clamped to them.
const int kVelItersMin = 1, kVelItersMax = 500;
const int kPosItersMin = 0, kPosItersMax = 100;
const float kHertzMin = 5.0f, kHertzMax = 200.0f;

// Builds the panel's controls for one frame inside the current ImGui frame,
// for a window of the given size. Needs no OpenGL.
void BuildPanel(int windowWidth, int windowHeight);
