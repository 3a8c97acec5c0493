// The program: one freeglut window with the world on the left and the panel
// on the right. Events go to the panel first; what it does not use goes to
// the shell.
#include <GL/freeglut.h>
#include <imgui.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>

#include <cstdio>
#include <cstdlib>

#include "framework/GLDrawOutput.h"
#include "framework/Panel.h"
#include "framework/Shell.h"

namespace {

int mainWindow = 0;
GLDrawOutput g_glOutput;

class GlutHost : public ShellHost {
public:
    // freeglut can tell the modifiers only inside an input callback, so this must be called from
    // one.
    int Modifiers() override { return glutGetModifiers(); }

    // Gives the world what the panel leaves of the window's width. A window narrower than the
    // panel gives 0, not a negative size, which glViewport would reject.
    void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) override {
        *x = 0;
        *y = 0;
        *vw = w - kPanelWidth > 0 ? w - kPanelWidth : 0;
        *vh = h > 0 ? h : 0;
    }

    // Leaves the projection matrix selected; BeginFrame switches to the modelview matrix.
    void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) override {
        glViewport(x, y, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(lower.x, upper.x, lower.y, upper.y);
    }

    void BeginFrame() override {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Draws the panel over the world already in the back buffer, then shows both with one swap. In
    // ImGui 1.86 the GLUT backend's NewFrame also starts ImGui's frame, so it must run before
    // BuildPanel.
    void EndFrame() override {
        const ShellState& s = shellState();
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplGLUT_NewFrame();
        BuildPanel(s.width, s.height);
        ImGui::Render();
        // The panel draws over the whole window; the backend restores the
        // world's viewport and matrices afterwards.
        glViewport(0, 0, s.width, s.height);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        glViewport(s.tx, s.ty, s.tw, s.th);
        glutSwapBuffers();
    }

    void SyncLive() override {}  // the panel reads its variables every frame

    // glutLeaveMainLoop only marks the loop to stop; std::exit ends the program here, so the call
    // does not return.
    void Exit(int code) override {
        glutLeaveMainLoop();
        std::exit(code);
    }
};

GlutHost g_host;

// Both flags date from ImGui's last new frame, so they lag behind an event that has just been
// passed on.
bool panelWantsMouse() { return ImGui::GetIO().WantCaptureMouse; }
bool panelWantsKeys() { return ImGui::GetIO().WantTextInput; }

void onReshape(int w, int h) {
    ImGui_ImplGLUT_ReshapeFunc(w, h);
    Resize(w, h);
}

void onKeyboard(unsigned char key, int x, int y) {
    ImGui_ImplGLUT_KeyboardFunc(key, x, y);
    if (!panelWantsKeys()) {
        Keyboard(key, x, y);
    }
}

// Releases reach the shell even while a field is being typed into, so a key pressed before the
// typing began is not left held.
void onKeyboardUp(unsigned char key, int x, int y) {
    ImGui_ImplGLUT_KeyboardUpFunc(key, x, y);
    KeyboardUp(key, x, y);
}

void onSpecial(int key, int x, int y) {
    ImGui_ImplGLUT_SpecialFunc(key, x, y);
    if (!panelWantsKeys()) {
        KeyboardSpecial(key, x, y);
    }
}

void onSpecialUp(int key, int x, int y) { ImGui_ImplGLUT_SpecialUpFunc(key, x, y); }

// A press that starts on the panel belongs to the panel until released.
bool g_panelHasButton = false;

void onMouse(int button, int state, int x, int y) {
    ImGui_ImplGLUT_MouseFunc(button, state, x, y);
    if (state == GLUT_DOWN) {
        // The position covers the panel's strip, and ImGui's flag covers what it claims left of
        // it. The answer is kept until the release, so a drag that leaves the panel is not passed
        // to the world.
        g_panelHasButton = x >= shellState().tw || panelWantsMouse();
        if (g_panelHasButton) {
            return;
        }
    } else if (g_panelHasButton) {
        g_panelHasButton = false;
        return;
    }
    Mouse(button, state, x, y);
}

void onMotion(int x, int y) {
    ImGui_ImplGLUT_MotionFunc(x, y);
    if (!g_panelHasButton) {
        MouseMotion(x, y);
    }
}

void onPassiveMotion(int x, int y) { ImGui_ImplGLUT_MotionFunc(x, y); }

void onWheel(int wheel, int direction, int x, int y) {
    ImGui_ImplGLUT_MouseWheelFunc(wheel, direction, x, y);
    if (!panelWantsMouse()) {
        MouseWheel(wheel, direction, x, y);
    }
}

// A GLUT timer fires once, so it sets itself again; 16 ms allows about 62 redraws a second.
void Timer(int) {
    glutSetWindow(mainWindow);
    glutPostRedisplay();
    glutTimerFunc(16, Timer, 0);
}

}  // namespace

int main(int argc, char** argv) {
    DebugDraw::SetDefaultOutput(&g_glOutput);
    ShellStart(&g_host);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    const ShellState& s = shellState();
    glutInitWindowSize(s.width, s.height);

    char title[64];
    std::snprintf(title, sizeof title, "Box2D Version %d.%d.%d", b2_version.major, b2_version.minor,
                  b2_version.revision);
    // Creates the OpenGL context; the callbacks set below attach to this window, so they must come
    // after it.
    mainWindow = glutCreateWindow(title);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Null keeps ImGui from reading or writing its imgui.ini settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();

    glutDisplayFunc(SimulationLoop);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKeyboard);
    glutSpecialFunc(onSpecial);
    glutSpecialUpFunc(onSpecialUp);
    glutMouseFunc(onMouse);
    glutMouseWheelFunc(onWheel);
    glutMotionFunc(onMotion);
    glutPassiveMotionFunc(onPassiveMotion);
    glutKeyboardUpFunc(onKeyboardUp);

    glutTimerFunc(16, Timer, 0);
    glutMainLoop();
    return 0;
}
