/*
 * Turns freeglut's input callbacks into calls on one panel. glutSendInputTo stores the panel and
 * registers the callbacks; from then on each one checks the stored pointer, translates freeglut's
 * key, button and modifier codes with the small helpers above it, and calls the matching panel
 * method. The pointer is the only state, so input does nothing while it is null.
 */
#include "framework/GlutAdapter.h"

#include <GL/freeglut.h>

#include "framework/Panel.h"

namespace {

// Not owned: the panel must outlive its use here, or be replaced through glutSendInputTo before it
// is destroyed.
Panel* g_panel = nullptr;

// The modifier keys of the event being handled (freeglut tells them only
// inside keyboard and mouse callbacks).
int modifiers() {
    const int glut = glutGetModifiers();
    return ((glut & GLUT_ACTIVE_SHIFT) ? kShiftKey : 0) | ((glut & GLUT_ACTIVE_CTRL) ? kCtrlKey : 0) |
           ((glut & GLUT_ACTIVE_ALT) ? kAltKey : 0);
}

// freeglut turns Ctrl + letter into the control codes 1 to 26; the events
// carry the letter with Ctrl instead.
unsigned char character(unsigned char key, int mods) {
    // Ctrl+C arrives as 3 and becomes 'a' + 3 - 1 = 'c', in lower case even with Shift, which
    // stays in mods. Without Ctrl, codes such as Tab (9) and Enter (13) pass unchanged.
    if ((mods & kCtrlKey) != 0 && key >= 1 && key <= 26) {
        return static_cast<unsigned char>('a' + key - 1);
    }
    return key;
}

SpecialKey special(int key) {
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) {
        // Needs F1 to F12 to be consecutive in SpecialKey as they are in freeglut: F3 lies 2 past
        // GLUT_KEY_F1, so it maps to the value 2 past SpecialKey::F1.
        return static_cast<SpecialKey>(static_cast<int>(SpecialKey::F1) + key - GLUT_KEY_F1);
    }
    switch (key) {
        case GLUT_KEY_LEFT:
            return SpecialKey::Left;
        case GLUT_KEY_UP:
            return SpecialKey::Up;
        case GLUT_KEY_RIGHT:
            return SpecialKey::Right;
        case GLUT_KEY_DOWN:
            return SpecialKey::Down;
        case GLUT_KEY_PAGE_UP:
            return SpecialKey::PageUp;
        case GLUT_KEY_PAGE_DOWN:
            return SpecialKey::PageDown;
        case GLUT_KEY_HOME:
            return SpecialKey::Home;
        case GLUT_KEY_END:
            return SpecialKey::End;
        case GLUT_KEY_INSERT:
            return SpecialKey::Insert;
        default:
            return SpecialKey::Other;
    }
}

MouseButton button(int glutButton) {
    switch (glutButton) {
        case GLUT_LEFT_BUTTON:
            return MouseButton::Left;
        case GLUT_MIDDLE_BUTTON:
            return MouseButton::Middle;
        case GLUT_RIGHT_BUTTON:
            return MouseButton::Right;
        default:
            return MouseButton::Other;
    }
}

void reshape(int w, int h) {
    if (g_panel) {
        g_panel->Reshape(w, h);
    }
}

void keyboard(unsigned char key, int, int) {
    if (g_panel) {
        const int mods = modifiers();
        g_panel->Keyboard(character(key, mods), mods);
    }
}

void keyboardUp(unsigned char key, int, int) {
    if (g_panel) {
        const int mods = modifiers();
        g_panel->KeyboardUp(character(key, mods), mods);
    }
}

void keyboardSpecial(int key, int, int) {
    if (!g_panel) {
        return;
    }
    // Delete is the character 127 whichever way freeglut reports it.
    if (key == GLUT_KEY_DELETE) {
        g_panel->Keyboard(kDeleteKey, modifiers());
        return;
    }
    g_panel->KeyboardSpecial(special(key), modifiers());
}

void mouse(int b, int state, int x, int y) {
    if (g_panel) {
        g_panel->Mouse(button(b), state == GLUT_DOWN, x, y, modifiers());
    }
}

// Called while a button is held, passiveMotion while none is. Neither passes modifiers, which
// freeglut does not offer during motion.
void motion(int x, int y) {
    if (g_panel) {
        g_panel->MouseMotion(x, y);
    }
}

void passiveMotion(int x, int y) {
    if (g_panel) {
        g_panel->PassiveMotion(x, y);
    }
}

// The wheel's number is dropped; the sign of direction tells which way it turned.
void wheel(int, int direction, int x, int y) {
    if (g_panel) {
        g_panel->MouseWheel(direction, x, y);
    }
}

}  // namespace

void glutSendInputTo(Panel* panel) {
    g_panel = panel;
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(keyboardSpecial);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutPassiveMotionFunc(passiveMotion);
    glutMouseWheelFunc(wheel);
}
