#include "framework/Shell.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

const float kWheelZoomMin = 1e-4f;
const float kWheelZoomMax = 1e4f;

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

// The line in pieces of at most `columns` characters, broken at spaces
// where there are any.
std::vector<std::string> wrapped(const std::string& line, size_t columns) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (line.size() - start > columns) {
        size_t end = line.rfind(' ', start + columns);
        if (end == std::string::npos || end <= start) {
            end = start + columns;
            parts.push_back(line.substr(start, end - start));
            start = end;
        } else {
            parts.push_back(line.substr(start, end - start));
            start = end + 1;
        }
    }
    parts.push_back(line.substr(start));
    return parts;
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

}  // namespace

double ShellHost::Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The shell's keys: one row each, with what it does and how the help
// overlay lists it (a row without help text is listed by the row before
// it). Keys are case-sensitive; a row with ctrl set is the key with Ctrl
// held, a row without it the key without Ctrl.
struct ShellKeys {
    struct Row {
        int key;  // a character, or -1 for a special key
        SpecialKey special;
        bool ctrl;
        bool shift;  // with ctrl: Shift held as well
        void (Shell::*act)();
        const char* input;   // as the help lists it; null: listed by the row before
        const char* action;  // what it does
    };

    static const std::vector<Row>& Rows() {
        static const std::vector<Row> rows = {
            {kEscapeKey, SpecialKey::Other, false, false, &Shell::escape, "Escape",
             "clear the selection; else close this help; else quit (asks once when there are unsaved "
             "changes)"},
            {' ', SpecialKey::Other, false, false, &Shell::launchBomb, "space",
             "drop a bomb from a random point at height 30"},
            {'[', SpecialKey::Other, false, false, &Shell::previousScene, "[ / ]", "previous / next scene"},
            {']', SpecialKey::Other, false, false, &Shell::nextScene, nullptr, nullptr},
            {'p', SpecialKey::Other, false, false, &Shell::pauseKey, "p", "pause / run"},
            {'r', SpecialKey::Other, false, false, &Shell::restartKey, "r",
             "restart the scene (an opened file is read again)"},
            {'x', SpecialKey::Other, false, false, &Shell::zoomIn, "x / z", "zoom in / out"},
            {'z', SpecialKey::Other, false, false, &Shell::zoomOut, nullptr, nullptr},
            {kHelpKey, SpecialKey::Other, false, false, &Shell::toggleHelpKey, "h", "show / hide this help"},
            {kDeleteKey, SpecialKey::Other, false, false, &Shell::DeleteSelection, "Delete",
             "delete the selected body with its joints, or the selected joint"},
            {'z', SpecialKey::Other, true, false, &Shell::Undo, "Ctrl + z",
             "undo the last edit, move or delete"},
            {'z', SpecialKey::Other, true, true, &Shell::Redo, "Ctrl + Shift + z", "redo what was undone"},
            {'y', SpecialKey::Other, true, false, &Shell::Redo, "Ctrl + y", "redo, as Ctrl + Shift + z does"},
            {'s', SpecialKey::Other, true, false, &Shell::Save, "Ctrl + s",
             "save the running world (asks again before a file would lose something)"},
            {-1, SpecialKey::Left, false, false, &Shell::panLeft, "arrow keys, F1",
             "pan by half a unit (F1: left)"},
            {-1, SpecialKey::F1, false, false, &Shell::panLeft, nullptr, nullptr},
            {-1, SpecialKey::Right, false, false, &Shell::panRight, nullptr, nullptr},
            {-1, SpecialKey::Up, false, false, &Shell::panUp, nullptr, nullptr},
            {-1, SpecialKey::Down, false, false, &Shell::panDown, nullptr, nullptr},
            {-1, SpecialKey::Home, false, false, &Shell::showHomeView, "Home",
             "back to the scene's starting view"},
        };
        return rows;
    }

    static const Row* Find(int key, SpecialKey special, int modifiers) {
        const bool ctrl = (modifiers & kCtrlKey) != 0;
        const bool shift = (modifiers & kShiftKey) != 0;
        for (const Row& row : Rows()) {
            if (row.key == key && row.special == special && row.ctrl == ctrl &&
                (!ctrl || row.shift == shift)) {
                return &row;
            }
        }
        return nullptr;
    }
};

const std::vector<ShellHelpRow>& shellHelp() {
    static const std::vector<ShellHelpRow> help = [] {
        std::vector<ShellHelpRow> rows = {
            {"left click",
             "select the body under the pointer (outline and inspector beside the panel); on "
             "nothing, clear the selection"},
            {"left drag", "grab a dynamic body and drag it"},
            {"left drag, paused", "on the selected body: move it"},
            {"Shift + left drag", "slingshot a bomb: it flies away from the release point"},
            {"right drag", "pan the view"},
            {"wheel", "zoom"},
        };
        for (const ShellKeys::Row& row : ShellKeys::Rows()) {
            if (row.input) {
                rows.push_back({row.input, row.action});
            }
        }
        return rows;
    }();
    return help;
}

Shell::Shell(ShellHost& host, const TestRegistryEntry* entries, const SceneFileHooks* files,
             const LastingSettings* lasting)
    : m_host(host) {
    m_table.entries = entries;
    if (files) {
        m_files = *files;
    }
    if (lasting) {
        takeLasting(*lasting);
        m_table.index = b2Max(sceneRow(lasting->scene, entries), 0);
    }
    m_table.count = 0;
    while (entries[m_table.count].factory != nullptr) {
        ++m_table.count;
    }
    m_table.selection = b2Clamp(m_table.index, 0, m_table.count - 1);
    replaceScene(m_table.selection);
    showStartView();
}

Shell::~Shell() {
    m_editor.WorldReplaced(m_test);
    delete m_test;
}

int sceneRow(const std::string& scene, const TestRegistryEntry* entries) {
    if (scene.empty()) {
        return 0;
    }
    for (int i = 0; entries[i].factory != nullptr; ++i) {
        if (scene == entries[i].name) {
            return i;
        }
    }
    return -1;
}

// The solver and draw settings of the record; its view centre, pause and
// single step are this run's.
void Shell::takeLasting(const LastingSettings& lasting) {
    const Settings thisRun = m_settings;
    m_settings = lasting.settings;
    m_settings.viewCenter = thisRun.viewCenter;
    m_settings.pause = thisRun.pause;
    m_settings.singleStep = thisRun.singleStep;
    m_settingsHz = lasting.hertz;
    m_settings.hertz = lasting.hertz;
    m_view.width = lasting.width;
    m_view.height = lasting.height;
}

LastingSettings Shell::Lasting() const {
    LastingSettings s;
    s.scene = m_entry ? m_entry->name : "";
    s.settings = m_settings;
    s.hertz = m_settingsHz;
    s.width = m_view.width;
    s.height = m_view.height;
    return s;
}

// ---- scenes -------------------------------------------------------------------

// The one way the current scene is replaced (switch, restart, the r key, an
// opened file): the old scene is deleted before the new one is built, so
// two scenes never exist together.
void Shell::replaceScene(int row) {
    m_editor.WorldReplaced(m_test);
    m_keptOptions.Keep(m_table.index, m_test);
    delete m_test;
    m_test = nullptr;
    m_table.index = row;
    m_lastSteps = 0;
    if (row == kOpenedFile) {
        m_entry = nullptr;
        m_test = m_files.open(m_openedPath.c_str());
        m_document.Opened(m_openedPath, describeScene());
        std::snprintf(m_scenePath, sizeof m_scenePath, "%s", m_openedPath.c_str());
    } else {
        m_entry = m_table.entries + row;
        m_openedPath.clear();
        m_test = m_entry->factory();
        m_document.Builtin();
    }
    m_keptOptions.Hand(row, m_test);
    m_editor.WorldArrived(m_test);
    m_press = PointerPress();
}

const char* Shell::SceneName() const {
    return m_entry ? m_entry->name : m_openedName.c_str();
}

FileWorld Shell::describeScene() const {
    return m_files.describe && m_test ? m_files.describe(m_test) : FileWorld();
}

Test* Shell::ExchangeScene(Test* scene, const char* name) {
    m_editor.WorldReplaced(m_test);
    Test* old = m_test;
    m_test = scene;
    m_editor.WorldArrived(m_test);
    m_press = PointerPress();
    m_entry = nullptr;
    m_openedPath.clear();
    m_openedName = name ? name : "";
    m_table.index = m_table.selection = kOpenedFile;
    m_lastSteps = scene ? scene->m_steps : 0;
    m_document.Builtin();
    return old;
}

// ---- the view -------------------------------------------------------------------

// Frames every shape of the world in the view with a little room around
// it; a world without shapes gets the start view. The boxes are computed
// from the shapes: a disabled body's fixtures have no broad-phase boxes,
// and GetAABB would read memory Box2D never wrote.
void Shell::fitView() {
    m_view.zoom = 1.0f;
    m_settings.viewCenter.Set(0.0f, 20.0f);
    b2AABB box = {b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)};
    bool any = false;
    for (b2Body* b = m_test->m_world->GetBodyList(); b; b = b->GetNext()) {
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2AABB part;
                f->GetShape()->ComputeAABB(&part, b->GetTransform(), child);
                if (any) {
                    box.Combine(part);
                } else {
                    box = part;
                    any = true;
                }
            }
        }
    }
    int x = 0, y = 0, vw = 0, vh = 0;
    m_host.ViewportArea(m_view.width, m_view.height, &x, &y, &vw, &vh);
    const float ratio = vw > 0 && vh > 0 ? static_cast<float>(vw) / static_cast<float>(vh) : 1.0f;
    if (any) {
        const b2Vec2 half = box.GetExtents();
        const float zoom = 1.1f * b2Max(half.y, half.x / ratio) / 25.0f;
        const b2Vec2 centre = box.GetCenter();
        if (std::isfinite(zoom) && std::isfinite(centre.x) && std::isfinite(centre.y)) {
            m_view.zoom = b2Clamp(zoom, kWheelZoomMin, kWheelZoomMax);
            m_settings.viewCenter = centre;
        }
    }
    Resize(m_view.width, m_view.height);
}

// The visible world rectangle for the current view and viewport.
void Shell::viewBounds(b2Vec2* lower, b2Vec2* upper) const {
    const float ratio = static_cast<float>(m_view.tw) / static_cast<float>(m_view.th);
    b2Vec2 extents(ratio * 25.0f, 25.0f);
    extents *= m_view.zoom;
    *lower = m_settings.viewCenter - extents;
    *upper = m_settings.viewCenter + extents;
}

// The scene's own starting view, fitted to the viewport the window has now;
// restarts keep the user's view.
void Shell::showStartView() {
    const SceneView view = m_test->StartView();
    int x = 0, y = 0, w = 0, h = 0;
    m_host.ViewportArea(m_view.width, m_view.height, &x, &y, &w, &h);
    float zoom = 1.0f;
    if (w > 0 && h > 0) {
        const float ratio = static_cast<float>(w) / static_cast<float>(h);
        zoom = b2Max(zoom, view.halfExtents.y / 25.0f);
        zoom = b2Max(zoom, view.halfExtents.x / (25.0f * ratio));
    }
    m_view.zoom = b2Min(zoom, 20.0f);
    m_settings.viewCenter = view.center;
}

// Home: an opened file's starting view is its world framed, as when it
// opened; a scene of the table has its own.
void Shell::showHomeView() {
    if (m_table.index == kOpenedFile) {
        fitView();
    } else {
        showStartView();
        Resize(m_view.width, m_view.height);
    }
}

void Shell::Resize(int w, int h) {
    m_view.width = w;
    m_view.height = h;

    int x = 0, y = 0, vw = 0, vh = 0;
    m_host.ViewportArea(w, h, &x, &y, &vw, &vh);
    // A collapsed window has no aspect ratio: keep the last good viewport
    // and projection until it has an area again.
    if (vw <= 0 || vh <= 0) {
        return;
    }
    m_view.tx = x;
    m_view.ty = y;
    m_view.tw = vw;
    m_view.th = vh;

    b2Vec2 lower, upper;
    viewBounds(&lower, &upper);
    m_host.SetProjection(m_view.tx, m_view.ty, m_view.tw, m_view.th, lower, upper);
}

b2Vec2 Shell::ScreenToWorld(int x, int y) const {
    if (m_view.tw <= 0 || m_view.th <= 0) {
        return m_settings.viewCenter;
    }
    const float u = x / static_cast<float>(m_view.tw);
    const float v = (m_view.th - y) / static_cast<float>(m_view.th);

    b2Vec2 lower, upper;
    viewBounds(&lower, &upper);

    b2Vec2 p;
    p.x = (1.0f - u) * lower.x + u * upper.x;
    p.y = (1.0f - v) * lower.y + v * upper.y;
    return p;
}

// ---- the frame --------------------------------------------------------------------

void Shell::SimulationLoop() {
    expire();
    m_host.BeginFrame();

    m_test->m_textY = 30;
    m_settings.hertz = m_settingsHz;

    const b2Vec2 oldCenter = m_settings.viewCenter;
    m_test->Step(&m_settings);
    if (m_test->m_steps != m_lastSteps) {
        m_lastSteps = m_test->m_steps;
        m_document.Stepped();
    }
    if (oldCenter.x != m_settings.viewCenter.x || oldCenter.y != m_settings.viewCenter.y) {
        Resize(m_view.width, m_view.height);
    }
    m_editor.AfterStep(*m_test);
    m_editor.DrawSelection(*m_test);

    // The shell's lines, wrapped at spaces to the view's width (the font is
    // 8 pixels wide).
    const size_t columns = static_cast<size_t>(b2Max(20, (m_view.tw - 10) / 8));
    for (const std::string& line : m_status) {
        for (const std::string& part : wrapped(line, columns)) {
            m_test->m_draw.DrawString(5, m_test->m_textY, "%s", part.c_str());
            m_test->m_textY += 15;
        }
    }
    m_test->DrawTitle(5, 15, SceneName());
    updateTitle();
    m_host.EndFrame();

    // The frame is drawn: now the scene may go. A switch or an opened file
    // builds a fresh scene already, so a restart asked for in the same
    // frame adds nothing. A save is of the world this frame showed.
    const ShellRequests asked = m_requests;
    m_requests = ShellRequests();
    const Confirmation confirmed = asked.confirm ? Pending() : Confirmation();
    if (confirmed.what == Confirmation::Save) {
        save(true);
    }
    if (asked.save) {
        save(false);
    }
    if (asked.open) {
        OpenFile(m_scenePath);
    } else if (m_table.selection != m_table.index) {
        replaceScene(m_table.selection);
        showStartView();
        Resize(m_view.width, m_view.height);
    } else if (asked.restart) {
        Restart();
    }
    if (confirmed.what == Confirmation::Quit) {
        quit(confirmed.exitCode, true);
    } else if (asked.exit) {
        quit(asked.exitCode, false);
    }
}

// What was said and what waited for an answer go when their time is up, or
// when what they were about is no longer there.
void Shell::expire() {
    const double now = m_host.Seconds();
    if (!m_status.empty() && now > m_statusUntil) {
        m_status.clear();
    }
    const bool stale = m_pending.generation != m_document.Generation() ||
                       (m_pending.what == Confirmation::Save && m_pending.target != m_scenePath);
    if (m_pending.what != Confirmation::Nothing && (now > m_pending.until || stale)) {
        m_pending = Confirmation();
    }
}

void Shell::Say(const std::vector<std::string>& lines) {
    m_status = lines;
    m_statusUntil = m_host.Seconds() + kStatusSeconds;
}

std::string Shell::Title() const {
    char title[64];
    std::snprintf(title, sizeof title, "Box2D Version %d.%d.%d", b2_version.major, b2_version.minor,
                  b2_version.revision);
    std::string t = title;
    if (m_document.HasFile()) {
        t += " - " + baseName(m_document.Path());
    }
    if (m_document.Unsaved()) {
        t += " *";
    }
    return t;
}

void Shell::updateTitle() {
    std::string title = Title();
    if (title != m_title) {
        m_title = std::move(title);
        m_host.SetTitle(m_title);
    }
}

// ---- files, confirmations, the end ---------------------------------------------

void Shell::OpenFile(const char* path) {
    if (!m_files.open || !path) {
        return;
    }
    m_openedPath = path;
    m_openedName = baseName(m_openedPath);
    m_table.selection = kOpenedFile;
    replaceScene(kOpenedFile);
    fitView();
}

void Shell::Save() {
    save(false);
}

bool Shell::confirmedAgain(Confirmation::What what, const std::string& target) const {
    return m_pending.what == what && m_pending.target == target &&
           m_pending.generation == m_document.Generation() && m_host.Seconds() <= m_pending.until;
}

void Shell::ask(const Confirmation& asked, const std::vector<std::string>& lines) {
    m_pending = asked;
    m_pending.generation = m_document.Generation();
    m_pending.until = m_host.Seconds() + kConfirmSeconds;
    Say(lines);
}

const Confirmation& Shell::Pending() const {
    static const Confirmation nothing;
    const bool stale = m_pending.generation != m_document.Generation() ||
                       (m_pending.what == Confirmation::Save && m_pending.target != m_scenePath);
    return stale || m_host.Seconds() > m_pending.until ? nothing : m_pending;
}

void Shell::save(bool confirmed) {
    if (!m_files.save) {
        return;
    }
    m_scenePath[sizeof m_scenePath - 1] = '\0';
    const std::string target = m_scenePath;
    if (target.empty()) {
        Say({"Not saved: the file name is empty"});
        return;
    }
    const FileWorld now = describeScene();
    const SaveRisk risk = m_document.RiskOfSaving(target, now);
    if (risk.kind != SaveRisk::None && !confirmed && !confirmedAgain(Confirmation::Save, target)) {
        Confirmation asked;
        asked.what = Confirmation::Save;
        asked.target = target;
        asked.label = "Replace " + baseName(target);
        ask(asked, {"Not saved: " + risk.what,
                    "Ctrl+S again within " + seconds(kConfirmSeconds) + ", or " + asked.label +
                        " in the panel, saves over it (its text kept as " + baseName(target) + "~)."});
        return;
    }
    m_pending = Confirmation();
    const SaveResult result = m_files.save(m_test, target.c_str(), m_document.DecimalFloats());
    Say({result.line});
    if (result.saved) {
        m_document.Saved(target, now.leftOut);
        // An opened file's world saved elsewhere runs from there now: its
        // name line, Reload and r are of that file.
        if (m_table.index == kOpenedFile && !m_openedPath.empty()) {
            m_openedPath = target;
            m_openedName = baseName(target);
        }
    }
}

void Shell::Quit(int code) {
    quit(code, false);
}

void Shell::RequestExit(int code) {
    m_requests.exit = true;
    m_requests.exitCode = code;
}

void Shell::quit(int code, bool confirmed) {
    if (m_document.QuitAsks() && !confirmed && !confirmedAgain(Confirmation::Quit, "")) {
        Confirmation asked;
        asked.what = Confirmation::Quit;
        asked.exitCode = code;
        asked.label = "Quit without saving";
        const std::string what = m_document.HasFile() ? baseName(m_document.Path()) : SceneName();
        ask(asked, {what + " has changes that are not saved.",
                    "Escape or Quit again within " + seconds(kConfirmSeconds) +
                        ", or Quit without saving in the panel, quits; Ctrl+S saves."});
        return;
    }
    m_pending = Confirmation();
    Exit(code);
}

void Shell::Restart() {
    replaceScene(m_table.index);
    Resize(m_view.width, m_view.height);
}

void Shell::Pause() {
    m_settings.pause = !m_settings.pause;
}

void Shell::SingleStep() {
    m_settings.pause = 1;
    m_settings.singleStep = 1;
}

void Shell::Exit(int code) {
    m_host.Exit(code);
}

// ---- input ------------------------------------------------------------------------

float Shell::PixelsInWorld(float pixels) const {
    return m_view.th > 0 ? pixels * 50.0f * m_view.zoom / static_cast<float>(m_view.th) : pixels;
}

// A press on the world and its release without moving is a click, which
// selects. A drag grabs as it always did; while paused the grab waits for
// the pointer to move (it could not act before the world runs anyway), so
// that a click selects without touching the world, and a drag that starts
// on the selected body moves it.
void Shell::Mouse(MouseButton button, bool down, int x, int y, int modifiers) {
    if (button == MouseButton::Left) {
        const b2Vec2 p = ScreenToWorld(x, y);
        if (down) {
            m_press = PointerPress();
            if (modifiers == kShiftKey) {
                m_test->ShiftMouseDown(p);
            } else {
                m_press.down = true;
                m_press.x = x;
                m_press.y = y;
                m_press.p = p;
                if (m_settings.pause && m_editor.BeginMove(*m_test, p, PixelsInWorld(kPickPixels))) {
                    m_press.moving = true;
                } else if (m_settings.pause) {
                    m_press.grabLater = true;
                    m_test->m_pointer = p;
                } else {
                    m_test->MouseDown(p);
                }
            }
            if (m_test->m_grabJoint || m_test->m_spawning) {
                m_document.Touched();
            }
        } else {
            const PointerPress press = m_press;
            m_press = PointerPress();
            if (press.moving) {
                report(m_editor.EndMove(*m_test));
            } else {
                m_test->MouseUp(p);
            }
            if (press.down && !press.moved) {
                m_editor.Select(m_editor.BodyAt(*m_test, press.p, PixelsInWorld(kPickPixels)));
            }
        }
    } else if (button == MouseButton::Right) {
        if (down) {
            m_lastp = ScreenToWorld(x, y);
            m_rMouseDown = true;
        } else {
            m_rMouseDown = false;
        }
    }
}

void Shell::MouseMotion(int x, int y) {
    const b2Vec2 p = ScreenToWorld(x, y);
    if (m_press.down && !m_press.moved &&
        (std::abs(x - m_press.x) > kClickPixels || std::abs(y - m_press.y) > kClickPixels)) {
        m_press.moved = true;
        if (m_press.grabLater) {
            m_press.grabLater = false;
            m_test->MouseDown(m_press.p);
            if (m_test->m_grabJoint) {
                m_document.Touched();
            }
        }
    }
    if (m_press.moving) {
        if (m_press.moved) {
            m_editor.MoveTo(*m_test, p);
        }
    } else {
        m_test->MouseMove(p);
    }

    if (m_rMouseDown) {
        const b2Vec2 diff = p - m_lastp;
        m_settings.viewCenter.x -= diff.x;
        m_settings.viewCenter.y -= diff.y;
        Resize(m_view.width, m_view.height);
        m_lastp = ScreenToWorld(x, y);
    }
}

void Shell::MouseWheel(int direction, int x, int y) {
    B2_NOT_USED(x);
    B2_NOT_USED(y);
    if (direction > 0) {
        m_view.zoom /= 1.1f;
    } else {
        m_view.zoom *= 1.1f;
    }
    // The wheel has no limits of its own, but far beyond what anyone zooms
    // to the float view would overflow to infinity or collapse to nothing.
    m_view.zoom = b2Clamp(m_view.zoom, kWheelZoomMin, kWheelZoomMax);
    Resize(m_view.width, m_view.height);
}

void Shell::Keyboard(unsigned char key, int modifiers) {
    if (const ShellKeys::Row* row = ShellKeys::Find(key, SpecialKey::Other, modifiers)) {
        (this->*row->act)();
        return;
    }
    // Keys with Ctrl are the shell's shortcuts; no scene has any.
    if ((modifiers & kCtrlKey) == 0) {
        m_test->Keyboard(key);
        m_document.Touched();
    }
}

void Shell::KeyboardSpecial(SpecialKey key, int modifiers) {
    if (const ShellKeys::Row* row = ShellKeys::Find(-1, key, modifiers)) {
        (this->*row->act)();
    }
}

void Shell::KeyboardUp(unsigned char key, int modifiers) {
    B2_NOT_USED(modifiers);
    m_test->KeyboardUp(key);
}

// ---- the shell's keys -----------------------------------------------------------

void Shell::escape() {
    if (m_editor.HasSelection()) {
        m_editor.ClearSelection();
        return;
    }
    if (m_editor.helpShown) {
        m_editor.helpShown = false;
        return;
    }
    Quit(0);
}

// ---- the editor ----------------------------------------------------------------

void Shell::report(const EditOutcome& outcome) {
    if (outcome.done) {
        m_document.Edited();
        m_test->StepGuarded();
    }
    if (!outcome.lines.empty()) {
        Say(outcome.lines);
    }
}

void Shell::Select(b2Body* body) {
    m_editor.Select(body);
}

void Shell::Select(const EditorRef& ref) {
    m_editor.Select(ref);
}

void Shell::ChangeValue(const EditorRef& ref, const ValuePath& path, InspectorRow::Kind kind,
                        const std::string& typed, const std::string& what) {
    Json::Value value;
    std::string why;
    if (!EditorState::ValueOf(kind, typed, &value, &why)) {
        Say({"Not changed: " + why});
        return;
    }
    report(m_editor.Change(*m_test, ref, path, value, what));
}

void Shell::DeleteSelection() {
    report(m_editor.Delete(*m_test));
}

void Shell::Undo() {
    report(m_editor.Undo(*m_test));
}

void Shell::Redo() {
    report(m_editor.Redo(*m_test));
}

void Shell::launchBomb() {
    m_test->LaunchBomb();
    m_document.Touched();
}

void Shell::previousScene() {
    --m_table.selection;
    if (m_table.selection < 0) {
        m_table.selection = m_table.count - 1;
    }
    m_host.SyncLive();
}

void Shell::nextScene() {
    ++m_table.selection;
    if (m_table.selection == m_table.count) {
        m_table.selection = 0;
    }
    m_host.SyncLive();
}

void Shell::pauseKey() {
    Pause();
}

void Shell::restartKey() {
    replaceScene(m_table.index);  // the view and its projection stay
}

void Shell::toggleHelpKey() {
    ToggleHelp();
}

void Shell::zoomIn() {
    m_view.zoom = b2Max(0.9f * m_view.zoom, 0.02f);
    Resize(m_view.width, m_view.height);
}

void Shell::zoomOut() {
    m_view.zoom = b2Min(1.1f * m_view.zoom, 20.0f);
    Resize(m_view.width, m_view.height);
}

void Shell::pan(float dx, float dy) {
    m_settings.viewCenter.x += dx;
    m_settings.viewCenter.y += dy;
    Resize(m_view.width, m_view.height);
}

void Shell::panLeft() {
    pan(-0.5f, 0.0f);
}

void Shell::panRight() {
    pan(0.5f, 0.0f);
}

void Shell::panUp() {
    pan(0.0f, 0.5f);
}

void Shell::panDown() {
    pan(0.0f, -0.5f);
}
