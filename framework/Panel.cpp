#include "framework/Panel.h"

#include <GL/freeglut.h>  // key, button and modifier codes only
#include <imgui.h>
#include <imgui_internal.h>  // which control is active, exactly as of the last frame

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "framework/Shell.h"

namespace {

// --- The controls -----------------------------------------------------------

const int kMaxPanelItems = 48;
PanelItem g_items[kMaxPanelItems];
int g_itemCount = 0;

void record(const char* label) {
    if (g_itemCount == kMaxPanelItems) {
        return;
    }
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    g_items[g_itemCount++] = PanelItem{label, lo.x, lo.y, hi.x, hi.y};
}

// Written the negated way so that a NaN (which fails every comparison) ends
// up at the low limit instead of slipping through.
template <typename T>
T clampTo(T v, T low, T high) {
    if (!(v >= low)) {
        return low;
    }
    return v > high ? high : v;
}

void checkBox(const char* label, int32* value) {
    bool on = *value != 0;
    if (ImGui::Checkbox(label, &on)) {
        *value = on ? 1 : 0;
    }
    record(label);
}

// A typed value takes effect when it is committed (Enter, or leaving the
// field), clamped to the limits; until then the setting keeps its value, so
// the world never runs with the half-typed "1" of "120". The - and + buttons
// act at once. Only one field is typed into at a time, so one pending value
// is enough.
struct PendingValue {
    ImGuiID field = 0;
    double value = 0.0;
};
PendingValue g_pending;

// The ID of a number field's text box (inside the field's group it has the
// field's own ID), without marking it alive as ImGui::GetID would: the group
// tells whether it holds the active control by that mark.
ImGuiID fieldId(const char* label) {
    return ImGui::GetCurrentWindow()->GetIDNoKeepAlive(label);
}

bool typingInto(ImGuiID field) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId == field && g.InputTextState.ID == field;
}

// After a number field: whether its value is to be taken now, and which.
// `changed` is what the field returned (its step buttons, or its text
// applied), `typed` whether its text is being typed into after this frame.
// When the typing ends the field applies its text once more (Escape
// applies the old text); that value wins over the one kept while typing.
template <typename T>
bool commitValue(ImGuiID field, bool changed, bool typed, T* v) {
    if (changed && typed) {
        g_pending.field = field;
        g_pending.value = static_cast<double>(*v);
        return false;
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && g_pending.field == field) {
        g_pending.field = 0;
        if (!changed) {
            *v = static_cast<T>(g_pending.value);
        }
        return true;
    }
    return changed;
}

void intSpinner(const char* label, int32* value, int low, int high) {
    const ImGuiID field = fieldId(label);
    // While typing, the field is given what was typed so far, so that it
    // sees nothing new to apply when the typing ends.
    int v = g_pending.field == field ? static_cast<int>(g_pending.value) : *value;
    const bool changed = ImGui::InputInt(label, &v);
    const bool typed = typingInto(field);
    record(label);
    if (commitValue(field, changed, typed, &v)) {
        *value = clampTo(v, low, high);
    }
}

void floatSpinner(const char* label, float* value, float low, float high) {
    const ImGuiID field = fieldId(label);
    float v = g_pending.field == field ? static_cast<float>(g_pending.value) : *value;
    const bool changed = ImGui::InputFloat(label, &v, 1.0f, 10.0f, "%g");
    const bool typed = typingInto(field);
    record(label);
    if (commitValue(field, changed, typed, &v)) {
        *value = clampTo(v, low, high);
    }
}

bool halfButton(const char* label, float width) {
    const bool pressed = ImGui::Button(label, ImVec2(width, 0.0f));
    record(label);
    return pressed;
}

// The scene list; while it is open, each row is recorded under its name.
void sceneList(const TestRegistryEntry* entries, int* selection, int count) {
    const char* preview = *selection >= 0 && *selection < count ? entries[*selection].name : "";
    // Once open, ImGui's last item is inside the list, so the closed list's
    // frame is taken from where it will be drawn.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::CalcItemWidth(), height = ImGui::GetFrameHeight();
    const bool open = ImGui::BeginCombo("##Tests", preview, ImGuiComboFlags_HeightLargest);
    if (g_itemCount < kMaxPanelItems) {
        g_items[g_itemCount++] = PanelItem{"", at.x, at.y, at.x + width, at.y + height};
    }
    if (!open) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (ImGui::Selectable(entries[i].name, i == *selection)) {
            *selection = i;
        }
        record(entries[i].name);
    }
    ImGui::EndCombo();
}

// --- The sections -----------------------------------------------------------

// The current scene's own controls, drawn with ImGui; each shows the keys
// that do the same.
class PanelSceneControls : public SceneControls {
public:
    bool Button(const char* label, const char* keys) override {
        const bool pressed = ImGui::Button(withKeys(label, keys), ImVec2(-1.0f, 0.0f));
        record(label);
        return pressed;
    }
    Hold HoldButton(const char* label, const char* keys) override {
        ImGui::Button(withKeys(label, keys), ImVec2(-1.0f, 0.0f));
        record(label);
        if (ImGui::IsItemActivated()) {
            return Pressed;
        }
        if (ImGui::IsItemDeactivated()) {
            return Released;
        }
        return ImGui::IsItemActive() ? Held : Idle;
    }
    bool CheckBox(const char* label, const char* keys, bool on) override {
        const bool clicked = ImGui::Checkbox(withKeys(label, keys), &on);
        record(label);
        return clicked;
    }
    bool Slider(const char* label, const char* keys, int* value, int low, int high) override {
        const bool moved = ImGui::SliderInt(fitted(withKeys(label, keys)), value, low, high);
        record(label);
        return moved;
    }
    bool Slider(const char* label, const char* keys, float* value, float low, float high) override {
        const bool moved = ImGui::SliderFloat(fitted(withKeys(label, keys)), value, low, high, "%.1f");
        record(label);
        return moved;
    }

private:
    // "Blast (b)"; the ID stays the plain label.
    const char* withKeys(const char* label, const char* keys) {
        std::snprintf(m_text, sizeof m_text, "%s (%s)###%s", label, keys, label);
        return m_text;
    }
    // A slider gives up width to a label too long for the rest of the line
    // ("Particles (w/s)"), so that the keys are not cut off at the edge; it
    // ends where the full-width controls end (a width of -1).
    static const char* fitted(const char* label) {
        const float room = ImGui::GetContentRegionAvail().x - 1.0f -
                           ImGui::CalcTextSize(label, nullptr, true).x - ImGui::GetStyle().ItemInnerSpacing.x;
        const float width = ImGui::CalcItemWidth();
        ImGui::SetNextItemWidth(room < width ? room : width);
        return label;
    }
    char m_text[128];
};

void sceneSection() {
    ShellState& s = shellState();
    ImGui::TextUnformatted("Tests");
    record("Tests");
    ImGui::PushItemWidth(-1.0f);
    sceneList(s.entries, &s.testSelection, s.testCount);
    ImGui::PopItemWidth();
    if (s.test) {
        PanelSceneControls ui;
        ImGui::PushID("Scene");
        s.test->Controls(&ui);
        ImGui::PopID();
    }
    ImGui::Separator();
}

void solverSection() {
    ShellState& s = shellState();
    Settings& settings = s.settings;
    intSpinner("Vel Iters", &settings.velIters, kVelItersMin, kVelItersMax);
    intSpinner("Pos Iters", &settings.posIters, kPosItersMin, kPosItersMax);
    floatSpinner("Hertz", &s.settingsHz, kHertzMin, kHertzMax);

    checkBox("Sleep", &settings.sleep);
    checkBox("Warm Starting", &settings.warmStarting);
    checkBox("Time of Impact", &settings.timeOfImpact);
    checkBox("Sub-Stepping", &settings.subStepping);
}

void drawSection() {
    Settings& settings = shellState().settings;
    ImGui::Spacing();
    // Just high enough for its title and ten check boxes, so that the panel
    // needs no scrolling in a window of the usual size.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetTextLineHeightWithSpacing() + 10.0f * ImGui::GetFrameHeightWithSpacing() +
                         2.0f * style.WindowPadding.y - style.ItemSpacing.y;
    ImGui::BeginChild("Draw", ImVec2(0.0f, height), true, ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::TextUnformatted("Draw");
    record("Draw");
    checkBox("Shapes", &settings.drawShapes);
    checkBox("Joints", &settings.drawJoints);
    checkBox("AABBs", &settings.drawAABBs);
    checkBox("Contact Points", &settings.drawContactPoints);
    checkBox("Contact Normals", &settings.drawContactNormals);
    checkBox("Contact Impulses", &settings.drawContactImpulses);
    checkBox("Friction Impulses", &settings.drawFrictionImpulses);
    checkBox("Center of Masses", &settings.drawCentersOfMass);
    checkBox("Statistics", &settings.drawStatistics);
    checkBox("Profile", &settings.drawProfile);
    ImGui::EndChild();
}

float stepTimeAt(void* data, int i) {
    return static_cast<const StepTimes*>(data)->At(i);
}

// With the profile on: the step time of the last few seconds, with the
// current, average and maximum values of the profile's step line.
void stepPlot() {
    const ShellState& s = shellState();
    if (!s.settings.drawProfile || !s.test) {
        return;
    }
    Test* test = s.test;
    StepTimes* times = &test->m_stepTimes;
    const float current = times->Count() > 0 ? times->At(times->Count() - 1) : 0.0f;
    char overlay[64];
    std::snprintf(overlay, sizeof overlay, "step %.2f [%.2f] (%.2f) ms", current, test->m_profileAverage.step,
                  test->m_profileMax.step);
    // The plot takes a width of 0 as "the item width"; it does not read -1
    // as "the rest of the line" as other controls do.
    ImGui::PushItemWidth(-1.0f);
    ImGui::PlotLines("##Step time", stepTimeAt, times, times->Count(), 0, overlay, 0.0f, FLT_MAX,
                     ImVec2(0.0f, 60.0f));
    ImGui::PopItemWidth();
    record("Step time");
}

float buttonsHeight() {
    const ImGuiStyle& style = ImGui::GetStyle();
    return 2.0f * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y + 1.0f;
}

// Two by two, so that they take little of a low window.
void buttonsSection() {
    ImGui::Separator();
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
    if (halfButton("Pause", half)) {
        Pause(0);
    }
    ImGui::SameLine();
    if (halfButton("Single Step", half)) {
        SingleStep(0);
    }
    // These two end the scene or the program: the frame does it at its end,
    // not here in the middle of building the panel.
    if (halfButton("Restart", half)) {
        RequestRestart();
    }
    ImGui::SameLine();
    if (halfButton("Quit", half)) {
        RequestExit(0);
    }
}

// The scene file section: the path, and what to do with it. The buttons
// ask; the frame does it at its end.
void sceneFileSection(ShellState& s) {
    ImGui::Separator();
    ImGui::TextUnformatted("Scene file");
    record("Scene file");
    ImGui::PushItemWidth(-1.0f);
    ImGui::InputText("##path", s.scenePath, sizeof s.scenePath);
    record("Path");
    ImGui::PopItemWidth();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 size((ImGui::GetContentRegionAvail().x - 2.0f * spacing) / 3.0f, 0.0f);
    if (ImGui::Button("Open", size)) {
        RequestOpen();
    }
    record("Open");
    ImGui::SameLine();
    if (ImGui::Button("Save", size)) {
        RequestSave();
    }
    record("Save");
    ImGui::SameLine();
    if (ImGui::Button("Reload", size)) {
        RequestRestart();
    }
    record("Reload");
}

// --- Input ------------------------------------------------------------------

// Dear ImGui 1.86 reads the mouse buttons and keys as a state once per
// frame, so a press and release that both arrive between two frames (a
// touchpad tap, a quick key) would never be seen. A mouse release therefore
// waits until a frame has seen its press, and a key press to the panel is
// held down for exactly one frame.
bool g_pressUnseen[5];
bool g_releaseHeld[5];
bool g_keyTapped[512];

enum class Owner { None, Panel, Shell };
const int kGlutButtons = 3;  // left, middle, right
Owner g_buttonOwner[kGlutButtons];

// freeglut's special keys sit above the character codes in ImGui's key
// table; Delete is the character 127 either way.
int specialKeyIndex(int key) {
    if (key == GLUT_KEY_DELETE) {
        return 127;
    }
    return 256 + (key & 255);
}

int imguiButton(int glutButton) {
    switch (glutButton) {
        case GLUT_LEFT_BUTTON:
            return 0;
        case GLUT_RIGHT_BUTTON:
            return 1;
        case GLUT_MIDDLE_BUTTON:
            return 2;
        default:
            return -1;
    }
}

void takeModifiers() {
    ShellHost* host = shellState().host;
    const int mod = host ? host->Modifiers() : 0;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = (mod & GLUT_ACTIVE_SHIFT) != 0;
    io.KeyCtrl = (mod & GLUT_ACTIVE_CTRL) != 0;
    io.KeyAlt = (mod & GLUT_ACTIVE_ALT) != 0;
}

void tap(int index) {
    ImGui::GetIO().KeysDown[index] = true;
    g_keyTapped[index] = true;
}

bool onPanel(int x) {
    return x >= shellState().width - kPanelWidth;
}

bool listOpen() {
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
}

void inputDone() {
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < 512; ++i) {
        if (g_keyTapped[i]) {
            io.KeysDown[i] = false;
            g_keyTapped[i] = false;
        }
    }
    for (int b = 0; b < 5; ++b) {
        g_pressUnseen[b] = false;
        if (g_releaseHeld[b]) {
            io.MouseDown[b] = false;
            g_releaseHeld[b] = false;
        }
    }
}

}  // namespace

void PanelInit() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Tab] = '\t';
    io.KeyMap[ImGuiKey_LeftArrow] = specialKeyIndex(GLUT_KEY_LEFT);
    io.KeyMap[ImGuiKey_RightArrow] = specialKeyIndex(GLUT_KEY_RIGHT);
    io.KeyMap[ImGuiKey_UpArrow] = specialKeyIndex(GLUT_KEY_UP);
    io.KeyMap[ImGuiKey_DownArrow] = specialKeyIndex(GLUT_KEY_DOWN);
    io.KeyMap[ImGuiKey_PageUp] = specialKeyIndex(GLUT_KEY_PAGE_UP);
    io.KeyMap[ImGuiKey_PageDown] = specialKeyIndex(GLUT_KEY_PAGE_DOWN);
    io.KeyMap[ImGuiKey_Home] = specialKeyIndex(GLUT_KEY_HOME);
    io.KeyMap[ImGuiKey_End] = specialKeyIndex(GLUT_KEY_END);
    io.KeyMap[ImGuiKey_Insert] = specialKeyIndex(GLUT_KEY_INSERT);
    io.KeyMap[ImGuiKey_Delete] = 127;
    io.KeyMap[ImGuiKey_Backspace] = 8;
    io.KeyMap[ImGuiKey_Space] = ' ';
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Escape] = 27;
    io.KeyMap[ImGuiKey_KeyPadEnter] = 13;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
    if (!io.Fonts->IsBuilt()) {
        io.Fonts->Build();
    }

    std::memset(g_pressUnseen, 0, sizeof g_pressUnseen);
    std::memset(g_releaseHeld, 0, sizeof g_releaseHeld);
    std::memset(g_keyTapped, 0, sizeof g_keyTapped);
    for (Owner& o : g_buttonOwner) {
        o = Owner::None;
    }
    g_itemCount = 0;
}

void BuildPanel(int windowWidth, int windowHeight) {
    g_itemCount = 0;

    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(windowWidth - kPanelWidth), 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(windowHeight)));
    ImGui::Begin("Panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);

    // Everything but the four buttons scrolls; the buttons stay at the
    // bottom, so they can be reached in any window.
    ImGui::BeginChild("Controls", ImVec2(0.0f, -buttonsHeight()), false);
    ImGui::PushItemWidth(110.0f);
    sceneSection();
    solverSection();
    drawSection();
    stepPlot();
    sceneFileSection(shellState());
    ImGui::PopItemWidth();
    ImGui::EndChild();

    buttonsSection();
    ImGui::End();
}

void PanelFrame(float deltaTime) {
    const ShellState& s = shellState();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(s.width > 0 ? s.width : 0),
                            static_cast<float>(s.height > 0 ? s.height : 0));
    io.DeltaTime = deltaTime > 0.0f ? deltaTime : 1.0f / 1000.0f;
    ImGui::NewFrame();
    BuildPanel(s.width, s.height);
    ImGui::Render();
    inputDone();
}

// ImGui's own WantTextInput flag trails the field by up to two frames at
// either end; keys typed in that gap would go to the wrong side.
bool PanelTyping() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

int PanelItemCount() {
    return g_itemCount;
}

const PanelItem& PanelItemAt(int i) {
    return g_items[i];
}

const PanelItem* FindPanelItem(const char* label) {
    for (int i = 0; i < g_itemCount; ++i) {
        if (std::strcmp(g_items[i].label, label) == 0) {
            return g_items + i;
        }
    }
    return nullptr;
}

void PanelReshape(int w, int h) {
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(w > 0 ? w : 0), static_cast<float>(h > 0 ? h : 0));
    Resize(w, h);
}

void PanelMouse(int button, int state, int x, int y) {
    ImGuiIO& io = ImGui::GetIO();
    takeModifiers();
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    const int b = imguiButton(button);
    Owner* owner = button >= 0 && button < kGlutButtons ? g_buttonOwner + button : nullptr;

    if (state == GLUT_DOWN) {
        const bool panel = onPanel(x) || listOpen();
        if (owner) {
            *owner = panel ? Owner::Panel : Owner::Shell;
        }
        // ImGui sees presses on the world too: one ends typing in a field.
        if (b >= 0) {
            io.MouseDown[b] = true;
            g_pressUnseen[b] = true;
            g_releaseHeld[b] = false;
        }
        if (!panel) {
            Mouse(button, state, x, y);
        }
        return;
    }

    const Owner pressedBy = owner ? *owner : Owner::None;
    if (owner) {
        *owner = Owner::None;
    }
    if (b >= 0) {
        if (g_pressUnseen[b]) {
            g_releaseHeld[b] = true;
        } else {
            io.MouseDown[b] = false;
        }
    }
    if (pressedBy != Owner::Panel) {
        Mouse(button, state, x, y);
    }
}

void PanelMouseMotion(int x, int y) {
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    bool panel = false, shell = false;
    for (Owner o : g_buttonOwner) {
        panel = panel || o == Owner::Panel;
        shell = shell || o == Owner::Shell;
    }
    if (!panel || shell) {
        MouseMotion(x, y);
    }
}

void PanelPassiveMotion(int x, int y) {
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
}

void PanelMouseWheel(int wheel, int direction, int x, int y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    if (onPanel(x) || listOpen()) {
        io.MouseWheel += direction > 0 ? 1.0f : (direction < 0 ? -1.0f : 0.0f);
        return;
    }
    MouseWheel(wheel, direction, x, y);
}

void PanelKeyboard(unsigned char key, int x, int y) {
    ImGuiIO& io = ImGui::GetIO();
    takeModifiers();
    // A field takes every key while it is typed into, but not Ctrl+S: the
    // path just typed is saved to at once.
    if (!PanelTyping() || key == kSaveKey) {
        Keyboard(key, x, y);
        return;
    }
    tap(key);
    if (key >= 'a' && key <= 'z') {
        tap(key - 'a' + 'A');
    }
    // freeglut turns Ctrl + letter into the control codes 1 to 26; the
    // field's Ctrl shortcuts look for the letter.
    if (io.KeyCtrl && key >= 1 && key <= 26) {
        tap(key - 1 + 'A');
    }
    if (key >= ' ' && key != 127) {
        io.AddInputCharacter(key);
    }
}

void PanelKeyboardUp(unsigned char key, int x, int y) {
    KeyboardUp(key, x, y);
}

void PanelKeyboardSpecial(int key, int x, int y) {
    takeModifiers();
    if (!PanelTyping()) {
        KeyboardSpecial(key, x, y);
        return;
    }
    tap(specialKeyIndex(key));
}
