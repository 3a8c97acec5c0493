// The program: one freeglut window with the world on the left and the panel
// on the right. Events go through the freeglut adapter to the panel first;
// what it does not use goes to the shell. The panel is fed by that routing
// rather than ImGui's GLUT backend, whose input reaches ImGui only as
// per-frame state.
#include <GL/freeglut.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "framework/FramePacer.h"
#include "framework/GLDrawOutput.h"
#include "framework/GlutAdapter.h"
#include "framework/Panel.h"
#include "framework/SettingsFile.h"
#include "framework/Shell.h"
#include "scenes/TestEntries.h"

namespace {

int mainWindow = 0;
GLDrawOutput g_glOutput;
SettingsKeeper g_settingsKeeper;

class GlutHost : public ShellHost {
public:
    void Attach(const Shell* shell) { m_shell = shell; }
    void Attach(Panel* panel) { m_panel = panel; }

    void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) override {
        *x = 0;
        *y = 0;
        *vw = w - kPanelWidth > 0 ? w - kPanelWidth : 0;
        *vh = h > 0 ? h : 0;
    }

    void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) override {
        const ShellView& view = m_shell->view();
        g_glOutput.SetView(view.width, view.height, x, y, w, h, lower, upper);
    }

    void BeginFrame() override { g_glOutput.BeginFrame(); }

    void EndFrame() override {
        g_glOutput.EndFrame();
        const ShellView& view = m_shell->view();
        const int now = glutGet(GLUT_ELAPSED_TIME);
        const float dt = (now - m_lastFrameMs) / 1000.0f;
        m_lastFrameMs = now;
        m_panel->MakeCurrent();
        ImGui_ImplOpenGL2_NewFrame();
        m_panel->Frame(dt);
        // The panel draws over the whole window; then the world's viewport
        // is set again for the callbacks that draw before the next frame.
        glViewport(0, 0, view.width, view.height);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        glViewport(view.tx, view.ty, view.tw, view.th);
        glutSwapBuffers();
        g_settingsKeeper.Keep();
    }

    void SyncLive() override {}  // the panel reads its variables every frame

    // The event loop ends after this event, freeglut closes the window as
    // it ends, and only then does main write the settings and return the
    // code: what the program does on its way out never keeps the window on
    // the screen.
    void Exit(int code) override {
        m_exitCode = code;
        glutLeaveMainLoop();
    }
    int ExitCode() const { return m_exitCode; }

    void SetTitle(const std::string& title) override {
        glutSetWindow(mainWindow);
        glutSetWindowTitle(title.c_str());
    }

private:
    const Shell* m_shell = nullptr;
    Panel* m_panel = nullptr;
    int m_lastFrameMs = 0;
    int m_exitCode = 0;
};

GlutHost g_host;

// Frames on the 60 Hz grid: each tick waits for what is left of the current
// 1/60 s, so the fixed step keeps to real time.
FramePacer g_pacer;

int msToNextFrame() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return g_pacer.Tick(std::chrono::duration<double>(now).count());
}

// The scene file named on the command line: the first argument that is not
// an option (freeglut has taken its own options out by then).
const char* fileArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            return argv[i];
        }
    }
    return nullptr;
}

Shell* g_shell = nullptr;

void display() {
    g_shell->SimulationLoop();
}

void Timer(int) {
    glutSetWindow(mainWindow);
    glutPostRedisplay();
    glutTimerFunc(msToNextFrame(), Timer, 0);
}

// Takes the program's own option out of the command line (the rest goes to
// the window toolkit): whether to start from the default settings.
bool takeResetOption(int* argc, char** argv) {
    bool reset = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--reset-settings") == 0) {
            reset = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return reset;
}

bool hasOption(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            return true;
        }
    }
    return false;
}

// The settings of the last run, or the defaults when asked for; why a file
// was refused goes into *refused.
LastingSettings startSettings(const std::string& path, bool reset, std::string* refused) {
    LastingSettings lasting;
    if (!reset) {
        readSettingsFile(path, g_testEntries, &lasting, refused);
    }
    return lasting;
}

// A window no larger than the screen, whatever the settings or the command
// line asked for.
void fitWindowToScreen(bool geometryGiven, ShellView* view) {
    int w = geometryGiven ? glutGet(GLUT_INIT_WINDOW_WIDTH) : view->width;
    int h = geometryGiven ? glutGet(GLUT_INIT_WINDOW_HEIGHT) : view->height;
    const int screenW = glutGet(GLUT_SCREEN_WIDTH), screenH = glutGet(GLUT_SCREEN_HEIGHT);
    if (screenW > 0 && w > screenW) {
        w = screenW;
    }
    if (screenH > 0 && h > screenH) {
        h = screenH;
    }
    view->width = w;
    view->height = h;
    glutInitWindowSize(w, h);
}

}  // namespace

int main(int argc, char** argv) {
    // Messages reach a file or a pipe line by line, as they happen, not when
    // the program ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool reset = takeResetOption(&argc, argv);
    DebugDraw::SetDefaultOutput(&g_glOutput);
    const std::string settingsPath = settingsFilePath();
    std::string refused;
    const LastingSettings lasting = startSettings(settingsPath, reset, &refused);
    // The first scene is built before the window exists.
    Shell shell(g_host, g_testEntries, &g_sceneFiles, &lasting);
    g_shell = &shell;
    g_host.Attach(&shell);
    if (!refused.empty()) {
        shell.Say({refused});
    }
    // Starting from the defaults sets the file back to them too, so that
    // the next run starts from them as well.
    if (reset && ::access(settingsPath.c_str(), F_OK) == 0) {
        writeSettingsFile(settingsPath, shell.Lasting());
    }
    g_settingsKeeper.Start(settingsPath, shell, shell.Lasting());

    // A size asked for on the command line wins over the last run's.
    const bool geometryGiven = hasOption(argc, argv, "-geometry");
    glutInit(&argc, argv);
    // Closing the window, Escape and Quit end the loop, so that the settings
    // are kept.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);  // depth keeps the order of batched drawing
    fitWindowToScreen(geometryGiven, &shell.view());

    mainWindow = glutCreateWindow(shell.Title().c_str());
    if (const char* file = fileArgument(argc, argv)) {
        shell.OpenFile(file);
    }

    IMGUI_CHECKVERSION();
    Panel panel(shell);
    ImGui_ImplOpenGL2_Init();
    g_host.Attach(&panel);

    // The panel sees every event first (see Panel.h); the display callback
    // is the shell's frame.
    glutDisplayFunc(display);
    glutSendInputTo(&panel);

    glutTimerFunc(msToNextFrame(), Timer, 0);
    // Returns after Escape or Quit (or when the window is closed), with the
    // window gone.
    glutMainLoop();
    g_settingsKeeper.Flush();
    return g_host.ExitCode();
}
