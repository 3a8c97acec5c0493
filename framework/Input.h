// Input events as the shell and the panel take them, in no window toolkit's
// terms: a key with the modifier keys held, a mouse button going down or
// up, the pointer moving, the wheel turning. The window program's adapter
// (framework/GlutAdapter.h) turns freeglut's callbacks into these; tests
// make them directly.
#pragma once

// Modifier keys held with an event, as bits.
enum ModifierKey : int {
    kShiftKey = 1,
    kCtrlKey = 2,
    kAltKey = 4,
};

// Keys that type no character. A character key (letters, digits, space,
// Enter 13, Backspace 8, Tab 9, Escape 27, Delete 127) comes as that
// character; a letter typed with Ctrl held comes as the lower-case letter
// with kCtrlKey, not as a control code.
enum class SpecialKey {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Left,
    Up,
    Right,
    Down,
    PageUp,
    PageDown,
    Home,
    End,
    Insert,
    Other,  // a key of no use here (a modifier key on its own, say)
};

enum class MouseButton { Left, Middle, Right, Other };

const unsigned char kEscapeKey = 27;
const unsigned char kEnterKey = 13;
const unsigned char kBackspaceKey = 8;
const unsigned char kDeleteKey = 127;
