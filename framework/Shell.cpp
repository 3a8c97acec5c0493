#include "framework/Shell.h"

#include "framework/SettingsFile.h"

#include <GL/freeglut_std.h>  // key, button and modifier codes only

#include <cmath>

namespace {

ShellState g_shell;

const float kWheelZoomMin = 1e-4f;
const float kWheelZoomMax = 1e4f;

// The row of an opened file, which is none: [ and ] then go to the first
// and the last row, and the list shows no row.
const int kOpenedFile = -1;
// About ten seconds at the window's rate.
const int kStatusFrames = 600;

// The one way the current scene is replaced (switch, restart, the r key, an
// opened file): the old scene is deleted before the new one is built, so
// two scenes never exist together.
void replaceScene(int row) {
    ShellState& s = g_shell;
    s.keptOptions.Keep(s.testIndex, s.test);
    delete s.test;
    s.test = nullptr;
    s.testIndex = row;
    if (row == kOpenedFile) {
        s.entry = nullptr;
        s.test = s.files.open(s.openedPath.c_str());
    } else {
        s.entry = s.entries + row;
        s.openedPath.clear();
        s.test = s.entry->factory();
    }
    s.keptOptions.Hand(row, s.test);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

// Frames every shape of the world in the view with a little room around
// it; a world without shapes gets the start view.
void fitView() {
    ShellState& s = g_shell;
    s.viewZoom = 1.0f;
    s.settings.viewCenter.Set(0.0f, 20.0f);
    b2AABB box = {b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)};
    bool any = false;
    for (b2Body* b = s.test->m_world->GetBodyList(); b; b = b->GetNext()) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                if (any) {
                    box.Combine(f->GetAABB(child));
                } else {
                    box = f->GetAABB(child);
                    any = true;
                }
            }
        }
    }
    int x = 0, y = 0, vw = 0, vh = 0;
    s.host->ViewportArea(s.width, s.height, &x, &y, &vw, &vh);
    const float ratio = vw > 0 && vh > 0 ? static_cast<float>(vw) / static_cast<float>(vh) : 1.0f;
    if (any) {
        const b2Vec2 half = box.GetExtents();
        const float zoom = 1.1f * b2Max(half.y, half.x / ratio) / 25.0f;
        const b2Vec2 centre = box.GetCenter();
        if (std::isfinite(zoom) && std::isfinite(centre.x) && std::isfinite(centre.y)) {
            s.viewZoom = b2Clamp(zoom, kWheelZoomMin, kWheelZoomMax);
            s.settings.viewCenter = centre;
        }
    }
    Resize(s.width, s.height);
}

// The visible world rectangle for the current view and viewport.
void viewBounds(b2Vec2* lower, b2Vec2* upper) {
    const ShellState& s = g_shell;
    const float ratio = static_cast<float>(s.tw) / static_cast<float>(s.th);
    b2Vec2 extents(ratio * 25.0f, 25.0f);
    extents *= s.viewZoom;
    *lower = s.settings.viewCenter - extents;
    *upper = s.settings.viewCenter + extents;
}

// The scene's own starting view, fitted to the viewport the window has now;
// restarts keep the user's view.
void showStartView() {
    ShellState& s = g_shell;
    const SceneView view = s.test->StartView();
    int x = 0, y = 0, w = 0, h = 0;
    s.host->ViewportArea(s.width, s.height, &x, &y, &w, &h);
    float zoom = 1.0f;
    if (w > 0 && h > 0) {
        const float ratio = static_cast<float>(w) / static_cast<float>(h);
        zoom = b2Max(zoom, view.halfExtents.y / 25.0f);
        zoom = b2Max(zoom, view.halfExtents.x / (25.0f * ratio));
    }
    s.viewZoom = b2Min(zoom, 20.0f);
    s.settings.viewCenter = view.center;
}

// Home: an opened file's starting view is its world framed, as when it
// opened; a scene of the table has its own.
void showHomeView() {
    if (g_shell.testIndex == kOpenedFile) {
        fitView();
    } else {
        showStartView();
    }
}

}  // namespace

ShellState& shellState() {
    return g_shell;
}

void ShellStart(ShellHost* host, const TestRegistryEntry* entries, const SceneFileHooks* files,
                const LastingSettings* lasting) {
    ShellStop();
    ShellState& s = g_shell;
    s = ShellState();
    s.host = host;
    s.entries = entries;
    if (files) {
        s.files = *files;
    }
    if (lasting) {
        applySettings(*lasting);
        s.testIndex = b2Max(sceneRow(lasting->scene, entries), 0);
    }

    s.testCount = 0;
    while (entries[s.testCount].factory != nullptr) {
        ++s.testCount;
    }
    s.testSelection = b2Clamp(s.testIndex, 0, s.testCount - 1);
    replaceScene(s.testSelection);
    showStartView();
}

void ShellStop() {
    delete g_shell.test;
    g_shell.test = nullptr;
    g_shell.host = nullptr;
}

void Resize(int w, int h) {
    ShellState& s = g_shell;
    s.width = w;
    s.height = h;

    int x = 0, y = 0, vw = 0, vh = 0;
    s.host->ViewportArea(w, h, &x, &y, &vw, &vh);
    // A collapsed window has no aspect ratio: keep the last good viewport
    // and projection until it has an area again.
    if (vw <= 0 || vh <= 0) {
        return;
    }
    s.tx = x;
    s.ty = y;
    s.tw = vw;
    s.th = vh;

    b2Vec2 lower, upper;
    viewBounds(&lower, &upper);
    s.host->SetProjection(s.tx, s.ty, s.tw, s.th, lower, upper);
}

b2Vec2 ScreenToWorld(int x, int y) {
    const ShellState& s = g_shell;
    if (s.tw <= 0 || s.th <= 0) {
        return s.settings.viewCenter;
    }
    const float u = x / static_cast<float>(s.tw);
    const float v = (s.th - y) / static_cast<float>(s.th);

    b2Vec2 lower, upper;
    viewBounds(&lower, &upper);

    b2Vec2 p;
    p.x = (1.0f - u) * lower.x + u * upper.x;
    p.y = (1.0f - v) * lower.y + v * upper.y;
    return p;
}

void SimulationLoop() {
    ShellState& s = g_shell;
    s.host->BeginFrame();

    s.test->m_textY = 30;
    s.settings.hertz = s.settingsHz;

    const b2Vec2 oldCenter = s.settings.viewCenter;
    s.test->Step(&s.settings);
    if (oldCenter.x != s.settings.viewCenter.x || oldCenter.y != s.settings.viewCenter.y) {
        Resize(s.width, s.height);
    }

    if (s.statusFrames > 0) {
        --s.statusFrames;
        s.test->m_draw.DrawString(5, s.test->m_textY, "%s", s.status.c_str());
        s.test->m_textY += 15;
    }
    s.test->DrawTitle(5, 15, s.entry ? s.entry->name : s.openedName.c_str());
    s.host->EndFrame();

    // The frame is drawn: now the scene may go. A switch or an opened file
    // builds a fresh scene already, so a restart asked for in the same
    // frame adds nothing. A save is of the world this frame showed.
    const ShellRequests asked = s.requests;
    s.requests = ShellRequests();
    if (asked.save) {
        ShellSave();
    }
    if (asked.open) {
        ShellOpenFile(s.scenePath);
    } else if (s.testSelection != s.testIndex) {
        replaceScene(s.testSelection);
        showStartView();
        Resize(s.width, s.height);
    } else if (asked.restart) {
        Restart(0);
    }
    if (asked.exit) {
        Exit(asked.exitCode);
    }
}

void RequestRestart() {
    g_shell.requests.restart = true;
}

void RequestExit(int code) {
    g_shell.requests.exit = true;
    g_shell.requests.exitCode = code;
}

void RequestOpen() {
    g_shell.requests.open = true;
}

void RequestSave() {
    g_shell.requests.save = true;
}

void ShellOpenFile(const char* path) {
    ShellState& s = g_shell;
    if (!s.files.open || !path) {
        return;
    }
    s.openedPath = path;
    s.openedName = baseName(s.openedPath);
    s.testSelection = kOpenedFile;
    replaceScene(kOpenedFile);
    fitView();
}

void ShellSave() {
    ShellState& s = g_shell;
    if (!s.files.save) {
        return;
    }
    s.scenePath[sizeof s.scenePath - 1] = '\0';
    s.status = s.files.save(s.test, s.scenePath);
    s.statusFrames = kStatusFrames;
}

void Restart(int) {
    ShellState& s = g_shell;
    replaceScene(s.testIndex);
    Resize(s.width, s.height);
}

void Pause(int) {
    g_shell.settings.pause = !g_shell.settings.pause;
}

void SingleStep(int) {
    g_shell.settings.pause = 1;
    g_shell.settings.singleStep = 1;
}

void Exit(int code) {
    g_shell.host->Exit(code);
}

void Mouse(int button, int state, int x, int y) {
    ShellState& s = g_shell;
    if (button == GLUT_LEFT_BUTTON) {
        const int mod = s.host->Modifiers();
        const b2Vec2 p = ScreenToWorld(x, y);
        if (state == GLUT_DOWN) {
            if (mod == GLUT_ACTIVE_SHIFT) {
                s.test->ShiftMouseDown(p);
            } else {
                s.test->MouseDown(p);
            }
        }
        if (state == GLUT_UP) {
            s.test->MouseUp(p);
        }
    } else if (button == GLUT_RIGHT_BUTTON) {
        if (state == GLUT_DOWN) {
            s.lastp = ScreenToWorld(x, y);
            s.rMouseDown = true;
        }
        if (state == GLUT_UP) {
            s.rMouseDown = false;
        }
    }
}

void MouseMotion(int x, int y) {
    ShellState& s = g_shell;
    const b2Vec2 p = ScreenToWorld(x, y);
    s.test->MouseMove(p);

    if (s.rMouseDown) {
        const b2Vec2 diff = p - s.lastp;
        s.settings.viewCenter.x -= diff.x;
        s.settings.viewCenter.y -= diff.y;
        Resize(s.width, s.height);
        s.lastp = ScreenToWorld(x, y);
    }
}

void MouseWheel(int wheel, int direction, int x, int y) {
    B2_NOT_USED(wheel);
    B2_NOT_USED(x);
    B2_NOT_USED(y);
    ShellState& s = g_shell;
    if (direction > 0) {
        s.viewZoom /= 1.1f;
    } else {
        s.viewZoom *= 1.1f;
    }
    // The wheel has no limits of its own, but far beyond what anyone zooms
    // to the float view would overflow to infinity or collapse to nothing.
    s.viewZoom = b2Clamp(s.viewZoom, kWheelZoomMin, kWheelZoomMax);
    Resize(s.width, s.height);
}

void Keyboard(unsigned char key, int x, int y) {
    B2_NOT_USED(x);
    B2_NOT_USED(y);
    ShellState& s = g_shell;
    switch (key) {
        case 27:
            s.host->Exit(0);
            break;

        case ' ':
            if (s.test) {
                s.test->LaunchBomb();
            }
            break;

        case '[':
            --s.testSelection;
            if (s.testSelection < 0) {
                s.testSelection = s.testCount - 1;
            }
            s.host->SyncLive();
            break;

        case ']':
            ++s.testSelection;
            if (s.testSelection == s.testCount) {
                s.testSelection = 0;
            }
            s.host->SyncLive();
            break;

        case 'p':
            s.settings.pause = !s.settings.pause;
            break;

        case 'r':
            replaceScene(s.testIndex);  // the view and its projection stay
            break;

        case kSaveKey:
            ShellSave();
            break;

        case 'x':
            s.viewZoom = b2Max(0.9f * s.viewZoom, 0.02f);
            Resize(s.width, s.height);
            break;

        case 'z':
            s.viewZoom = b2Min(1.1f * s.viewZoom, 20.0f);
            Resize(s.width, s.height);
            break;

        default:
            if (s.test) {
                s.test->Keyboard(key);
            }
    }
}

void KeyboardSpecial(int key, int x, int y) {
    B2_NOT_USED(x);
    B2_NOT_USED(y);
    ShellState& s = g_shell;
    switch (key) {
        case GLUT_KEY_LEFT:
        case GLUT_KEY_F1:
            s.settings.viewCenter.x -= 0.5f;
            break;
        case GLUT_KEY_RIGHT:
            s.settings.viewCenter.x += 0.5f;
            break;
        case GLUT_KEY_UP:
            s.settings.viewCenter.y += 0.5f;
            break;
        case GLUT_KEY_DOWN:
            s.settings.viewCenter.y -= 0.5f;
            break;
        case GLUT_KEY_HOME:
            showHomeView();
            break;
        default:
            return;
    }
    Resize(s.width, s.height);
}

void KeyboardUp(unsigned char key, int x, int y) {
    B2_NOT_USED(x);
    B2_NOT_USED(y);
    if (g_shell.test) {
        g_shell.test->KeyboardUp(key);
    }
}
