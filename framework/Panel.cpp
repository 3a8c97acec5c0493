#include "framework/Panel.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ImGuiInternals.h"
#include "framework/Shell.h"
#include "scenefile/JointTypes.h"

namespace {

// Written the negated way so that a NaN (which fails every comparison) ends
// up at the low limit instead of slipping through.
template <typename T>
T clampTo(T v, T low, T high) {
    if (!(v >= low)) {
        return low;
    }
    return v > high ? high : v;
}

// Special keys sit above the character codes in ImGui's key table; Delete
// is the character 127.
int specialKeyIndex(SpecialKey key) {
    return 256 + static_cast<int>(key);
}

int imguiButton(MouseButton button) {
    switch (button) {
        case MouseButton::Left:
            return 0;
        case MouseButton::Right:
            return 1;
        case MouseButton::Middle:
            return 2;
        default:
            return -1;
    }
}

int ownerSlot(MouseButton button) {
    const int b = imguiButton(button);
    return b >= 0 && b < 3 ? b : -1;
}

// A scene's controls drawn with ImGui; each shows the keys that do the
// same. `used` tells that one was used in this frame.
class PanelSceneControls : public SceneControls {
public:
    explicit PanelSceneControls(std::vector<PanelItem>* items) : m_items(items) {}

    bool Button(const char* label, const char* keys) override {
        const bool pressed = ImGui::Button(withKeys(label, keys), ImVec2(-1.0f, 0.0f));
        note(label, pressed);
        return pressed;
    }
    Hold HoldButton(const char* label, const char* keys) override {
        ImGui::Button(withKeys(label, keys), ImVec2(-1.0f, 0.0f));
        Hold hold = ImGui::IsItemActive() ? Held : Idle;
        if (ImGui::IsItemActivated()) {
            hold = Pressed;
        } else if (ImGui::IsItemDeactivated()) {
            hold = Released;
        }
        note(label, hold != Idle);
        return hold;
    }
    bool CheckBox(const char* label, const char* keys, bool on) override {
        const bool clicked = ImGui::Checkbox(withKeys(label, keys), &on);
        note(label, clicked);
        return clicked;
    }
    bool Slider(const char* label, const char* keys, int* value, int low, int high) override {
        const bool moved = ImGui::SliderInt(fitted(withKeys(label, keys)), value, low, high);
        note(label, moved);
        return moved;
    }
    bool Slider(const char* label, const char* keys, float* value, float low, float high) override {
        const bool moved = ImGui::SliderFloat(fitted(withKeys(label, keys)), value, low, high, "%.1f");
        note(label, moved);
        return moved;
    }

    bool used = false;

private:
    void note(const char* label, bool acted) {
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        m_items->push_back(PanelItem{label, lo.x, lo.y, hi.x, hi.y});
        used = used || acted;
    }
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
    std::vector<PanelItem>* m_items;
    char m_text[128];
};

// A scene's controls as the help overlay lists them: label and keys, none
// of them used.
class ListedControls : public SceneControls {
public:
    bool Button(const char* label, const char* keys) override { return add(label, keys); }
    Hold HoldButton(const char* label, const char* keys) override {
        add(label, keys);
        return Idle;
    }
    bool CheckBox(const char* label, const char* keys, bool) override { return add(label, keys); }
    bool Slider(const char* label, const char* keys, int*, int, int) override { return add(label, keys); }
    bool Slider(const char* label, const char* keys, float*, float, float) override {
        return add(label, keys);
    }

    // Keys and label; copied, since a scene may hand in text of its stack.
    std::vector<std::pair<std::string, std::string>> rows;

private:
    bool add(const char* label, const char* keys) {
        rows.emplace_back(keys, label);
        return false;
    }
};

}  // namespace

Panel::Panel(Shell& shell) : m_shell(shell) {
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGui::StyleColorsDark();
    // Opaque: nothing drawn behind the panel, its list or the help shows
    // through them.
    ImGuiStyle& style = ImGui::GetStyle();
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;

    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Tab] = '\t';
    io.KeyMap[ImGuiKey_LeftArrow] = specialKeyIndex(SpecialKey::Left);
    io.KeyMap[ImGuiKey_RightArrow] = specialKeyIndex(SpecialKey::Right);
    io.KeyMap[ImGuiKey_UpArrow] = specialKeyIndex(SpecialKey::Up);
    io.KeyMap[ImGuiKey_DownArrow] = specialKeyIndex(SpecialKey::Down);
    io.KeyMap[ImGuiKey_PageUp] = specialKeyIndex(SpecialKey::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = specialKeyIndex(SpecialKey::PageDown);
    io.KeyMap[ImGuiKey_Home] = specialKeyIndex(SpecialKey::Home);
    io.KeyMap[ImGuiKey_End] = specialKeyIndex(SpecialKey::End);
    io.KeyMap[ImGuiKey_Insert] = specialKeyIndex(SpecialKey::Insert);
    io.KeyMap[ImGuiKey_Delete] = kDeleteKey;
    io.KeyMap[ImGuiKey_Backspace] = kBackspaceKey;
    io.KeyMap[ImGuiKey_Space] = ' ';
    io.KeyMap[ImGuiKey_Enter] = kEnterKey;
    io.KeyMap[ImGuiKey_Escape] = kEscapeKey;
    io.KeyMap[ImGuiKey_KeyPadEnter] = kEnterKey;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
    io.Fonts->Build();
}

Panel::~Panel() {
    ImGui::DestroyContext(m_context);
}

void Panel::MakeCurrent() const {
    ImGui::SetCurrentContext(m_context);
}

// --- The controls -----------------------------------------------------------

void Panel::recordAt(const char* label, float x0, float y0, float x1, float y1) {
    if (m_itemCount < kMaxItems) {
        m_items[m_itemCount++] = PanelItem{label, x0, y0, x1, y1};
    }
}

void Panel::record(const char* label) {
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    recordAt(label, lo.x, lo.y, hi.x, hi.y);
}

void Panel::checkBox(const char* label, int* value) {
    bool on = *value != 0;
    if (ImGui::Checkbox(label, &on)) {
        *value = on ? 1 : 0;
    }
    record(label);
}

// A typed value takes effect when it is committed (Enter, or leaving the
// field), clamped to the limits; until then the setting keeps its value, so
// the world never runs with the half-typed "1" of "120". The - and + buttons
// act at once. After a number field: whether its value is to be taken now,
// and which. `changed` is what the field returned (its step buttons, or its
// text applied), `typed` whether its text is being typed into after this
// frame. When the typing ends the field applies its text once more (Escape
// applies the old text); that value wins over the one kept while typing.
template <typename T>
bool Panel::commitValue(unsigned field, bool changed, bool typed, T* v) {
    if (changed && typed) {
        m_pending.field = field;
        m_pending.value = static_cast<double>(*v);
        return false;
    }
    if (ImGui::IsItemDeactivatedAfterEdit() && m_pending.field == field) {
        m_pending.field = 0;
        if (!changed) {
            *v = static_cast<T>(m_pending.value);
        }
        return true;
    }
    return changed;
}

// A number field's text box has the field's own ID inside its group.
void Panel::intSpinner(const char* label, int* value, int low, int high) {
    const ImGuiID field = controlId(label);
    // While typing, the field is given what was typed so far, so that it
    // sees nothing new to apply when the typing ends.
    int v = m_pending.field == field ? static_cast<int>(m_pending.value) : *value;
    const bool changed = ImGui::InputInt(label, &v);
    const bool typed = typingInto(*m_context, field);
    record(label);
    if (commitValue(field, changed, typed, &v)) {
        *value = clampTo(v, low, high);
    }
}

void Panel::floatSpinner(const char* label, float* value, float low, float high) {
    const ImGuiID field = controlId(label);
    float v = m_pending.field == field ? static_cast<float>(m_pending.value) : *value;
    const bool changed = ImGui::InputFloat(label, &v, 1.0f, 10.0f, "%g");
    const bool typed = typingInto(*m_context, field);
    record(label);
    if (commitValue(field, changed, typed, &v)) {
        *value = clampTo(v, low, high);
    }
}

bool Panel::halfButton(const char* label, float width) {
    const bool pressed = ImGui::Button(label, ImVec2(width, 0.0f));
    record(label);
    return pressed;
}

// The scene list; while it is open, each row is recorded under its name.
void Panel::sceneList() {
    SceneTable& table = m_shell.table();
    int* selection = &table.selection;
    const char* preview = *selection >= 0 && *selection < table.count ? table.entries[*selection].name : "";
    // Once open, ImGui's last item is inside the list, so the closed list's
    // frame is taken from where it will be drawn.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::CalcItemWidth(), height = ImGui::GetFrameHeight();
    const bool open = ImGui::BeginCombo("##Tests", preview, ImGuiComboFlags_HeightLargest);
    recordAt("", at.x, at.y, at.x + width, at.y + height);
    if (!open) {
        return;
    }
    for (int i = 0; i < table.count; ++i) {
        if (ImGui::Selectable(table.entries[i].name, i == *selection)) {
            *selection = i;
        }
        record(table.entries[i].name);
    }
    ImGui::EndCombo();
}

// --- The sections -----------------------------------------------------------

void Panel::sceneSection() {
    ImGui::TextUnformatted("Tests");
    record("Tests");
    // The help button, on the line of the list's title (a small button is
    // no higher than the text, so nothing below it moves).
    const char* helpLabel = m_shell.editor().helpShown ? "Hide help (h)###Help" : "Help (h)###Help";
    const float helpWidth =
        ImGui::CalcTextSize(helpLabel, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine(ImGui::GetContentRegionMax().x - helpWidth);
    if (ImGui::SmallButton(helpLabel)) {
        m_shell.ToggleHelp();
    }
    record("Help");

    ImGui::PushItemWidth(-1.0f);
    sceneList();
    ImGui::PopItemWidth();
    if (Test* scene = m_shell.scene()) {
        std::vector<PanelItem> items;
        PanelSceneControls ui(&items);
        ImGui::PushID("Scene");
        scene->Controls(&ui);
        ImGui::PopID();
        for (const PanelItem& item : items) {
            recordAt(item.label, item.x0, item.y0, item.x1, item.y1);
        }
        if (ui.used) {
            m_shell.document().Touched();
        }
    }
    ImGui::Separator();
}

void Panel::solverSection() {
    Settings& settings = m_shell.settings();
    intSpinner("Vel Iters", &settings.velIters, kVelIters.low, kVelIters.high);
    intSpinner("Pos Iters", &settings.posIters, kPosIters.low, kPosIters.high);
    floatSpinner("Hertz", &m_shell.hertz(), kHertz.low, kHertz.high);

    checkBox("Sleep", &settings.sleep);
    checkBox("Warm Starting", &settings.warmStarting);
    checkBox("Time of Impact", &settings.timeOfImpact);
    checkBox("Sub-Stepping", &settings.subStepping);
}

void Panel::drawSection() {
    Settings& settings = m_shell.settings();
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

namespace {

float stepTimeAt(void* data, int i) {
    return static_cast<const StepTimes*>(data)->At(i);
}

}  // namespace

// With the profile on: the step time of the last few seconds, with the
// current, average and maximum values of the profile's step line.
void Panel::stepPlot() {
    Test* test = m_shell.scene();
    if (!m_shell.settings().drawProfile || !test) {
        return;
    }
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

// The scene file section: the document's state, the path, and what to do
// with it. The buttons ask; the frame does it at its end.
void Panel::sceneFileSection() {
    ImGui::Separator();
    // "*": the running world has changes that its file does not hold.
    ImGui::TextUnformatted(m_shell.document().Unsaved() ? "Scene file *" : "Scene file");
    record("Scene file");
    ImGui::PushItemWidth(-1.0f);
    m_pathField = ImGui::GetID("##path");
    ImGui::InputText("##path", m_shell.PathField(), Shell::kPathFieldSize);
    record("Path");
    ImGui::PopItemWidth();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 size((ImGui::GetContentRegionAvail().x - 2.0f * spacing) / 3.0f, 0.0f);
    if (ImGui::Button("Open", size)) {
        m_shell.RequestOpen();
    }
    record("Open");
    ImGui::SameLine();
    if (ImGui::Button("Save", size)) {
        m_shell.RequestSave();
    }
    record("Save");
    ImGui::SameLine();
    if (ImGui::Button("Reload", size)) {
        m_shell.RequestRestart();
    }
    record("Reload");
    EditorState& editor = m_shell.editor();
    if (ImGui::Button(editor.outlineShown ? "Hide the outline###Outline" : "Outline and inspector###Outline",
                      ImVec2(-1.0f, 0.0f))) {
        editor.outlineShown = !editor.outlineShown;
    }
    record("Outline");
}

float Panel::buttonsHeight() const {
    const ImGuiStyle& style = ImGui::GetStyle();
    const int rows = m_shell.Pending().what != Confirmation::Nothing ? 3 : 2;
    return static_cast<float>(rows) * ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y + 1.0f;
}

// Two by two, so that they take little of a low window; above them, while
// a question waits for its answer, the button that answers it.
void Panel::buttonsSection() {
    ImGui::Separator();
    const Confirmation& pending = m_shell.Pending();
    if (pending.what != Confirmation::Nothing) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.60f, 0.20f, 0.20f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.75f, 0.25f, 0.25f, 1.0f));
        const std::string label = pending.label + "###Confirm";
        if (ImGui::Button(label.c_str(), ImVec2(-1.0f, 0.0f))) {
            m_shell.RequestConfirm();
        }
        ImGui::PopStyleColor(2);
        record("Confirm");
    }
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
    // While the world is paused the button says so, in the colour of a
    // button held down.
    const bool paused = m_shell.settings().pause != 0;
    if (paused) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    }
    const bool pause = ImGui::Button(paused ? "Paused###Pause" : "Pause###Pause", ImVec2(half, 0.0f));
    record("Pause");
    if (paused) {
        ImGui::PopStyleColor();
    }
    if (pause) {
        m_shell.Pause();
    }
    ImGui::SameLine();
    if (halfButton("Single Step", half)) {
        m_shell.SingleStep();
    }
    // These two end the scene or the program: the frame does it at its end,
    // not here in the middle of building the panel.
    if (halfButton("Restart", half)) {
        m_shell.RequestRestart();
    }
    ImGui::SameLine();
    if (halfButton("Quit", half)) {
        m_shell.RequestExit(0);
    }
}

// Every key and mouse action over the world's view: the shell's, then the
// running scene's controls with their keys.
void Panel::helpOverlay(int windowWidth, int windowHeight) {
    m_help[0] = m_help[1] = m_help[2] = m_help[3] = 0.0f;
    if (!m_shell.editor().helpShown) {
        return;
    }
    const float viewWidth = static_cast<float>(windowWidth - kPanelWidth);
    const float width = viewWidth < 560.0f ? viewWidth - 20.0f : 540.0f;
    const float height = static_cast<float>(windowHeight) - 40.0f;
    if (width < 100.0f || height < 100.0f) {
        return;
    }
    // In the middle of the view, as high as its rows need.
    ImGui::SetNextWindowPos(ImVec2(viewWidth / 2.0f, static_cast<float>(windowHeight) / 2.0f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, height));
    ImGui::Begin("Keys and mouse", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    // Each row is recorded under its keys and its action.
    const float column = 150.0f;
    auto row = [this, column](const char* input, const char* action) {
        ImGui::TextUnformatted(input);
        record(input);
        ImGui::SameLine(column);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(action);
        ImGui::PopTextWrapPos();
        record(action);
    };
    for (const ShellHelpRow& r : shellHelp()) {
        row(r.input, r.action);
    }
    if (Test* scene = m_shell.scene()) {
        ListedControls listed;
        scene->Controls(&listed);
        m_helpRows.swap(listed.rows);
        m_helpTitle = std::string(m_shell.SceneName()) + (m_helpRows.empty() ? ": no keys of its own" : ":");
        ImGui::Separator();
        ImGui::TextUnformatted(m_helpTitle.c_str());
        record(m_helpTitle.c_str());
        for (const auto& r : m_helpRows) {
            row(r.first.c_str(), r.second.c_str());
        }
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Keys are case-sensitive: Shift + letter goes to the scene.");
    if (ImGui::Button("Close (h, Escape)")) {
        m_shell.ToggleHelp();
    }
    record("Close help");
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_help[0] = at.x;
    m_help[1] = at.y;
    m_help[2] = at.x + size.x;
    m_help[3] = at.y + size.y;
    recordAt("Help overlay", m_help[0], m_help[1], m_help[2], m_help[3]);
    ImGui::End();
}

// --- The outline and the inspector ------------------------------------------

const char* Panel::keep(const std::string& label) {
    m_labels.push_back(label);
    return m_labels.back().c_str();
}

// Left of the panel, as high as the window, while something is selected or
// the outline is asked for.
void Panel::editorWindow(int windowWidth, int windowHeight) {
    m_editor[0] = m_editor[1] = m_editor[2] = m_editor[3] = 0.0f;
    EditorState& editor = m_shell.editor();
    Test* scene = m_shell.scene();
    const float viewWidth = static_cast<float>(windowWidth - kPanelWidth);
    const float width =
        viewWidth - 40.0f < kEditorWidth ? viewWidth - 40.0f : static_cast<float>(kEditorWidth);
    if (!scene || !editor.WindowShown() || width < 160.0f || windowHeight < 120) {
        endTyping();
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(viewWidth - width, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, static_cast<float>(windowHeight)));
    ImGui::Begin("World", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const float third = (ImGui::GetContentRegionAvail().x - 3.0f * ImGui::GetStyle().ItemSpacing.x) / 4.0f;
    ImGui::BeginDisabled(!editor.CanUndo());
    if (ImGui::Button("Undo", ImVec2(third, 0.0f))) {
        m_shell.Undo();
    }
    ImGui::EndDisabled();
    record("Undo");
    ImGui::SameLine();
    ImGui::BeginDisabled(!editor.CanRedo());
    if (ImGui::Button("Redo", ImVec2(third, 0.0f))) {
        m_shell.Redo();
    }
    ImGui::EndDisabled();
    record("Redo");
    ImGui::SameLine();
    ImGui::BeginDisabled(!editor.HasSelection());
    if (ImGui::Button("Delete", ImVec2(third, 0.0f))) {
        m_shell.DeleteSelection();
    }
    ImGui::EndDisabled();
    record("Delete");
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(third, 0.0f))) {
        editor.outlineShown = false;
        editor.ClearSelection();
    }
    record("Close outline");
    outline(*scene);
    ImGui::Separator();
    ImGui::BeginChild("Inspector", ImVec2(0.0f, 0.0f), false);
    inspector(*scene);
    ImGui::EndChild();
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_editor[0] = at.x;
    m_editor[1] = at.y;
    m_editor[2] = at.x + size.x;
    m_editor[3] = at.y + size.y;
    recordAt("World window", m_editor[0], m_editor[1], m_editor[2], m_editor[3]);
    ImGui::End();
    endTyping();
}

// Every body, then every joint, as a save numbers them; a click selects.
void Panel::outline(Test& scene) {
    EditorState& editor = m_shell.editor();
    struct Entry {
        b2Body* body;
        b2Joint* joint;
    };
    std::vector<Entry> entries;
    for (b2Body* b = scene.m_world->GetBodyList(); b; b = b->GetNext()) {
        if (EditorState::Listed(scene, b)) {
            entries.push_back(Entry{b, nullptr});
        }
    }
    const size_t bodies = entries.size();
    for (int pass = 0; pass < 2; ++pass) {
        for (b2Joint* j = scene.m_world->GetJointList(); j; j = j->GetNext()) {
            if (EditorState::Listed(scene, j) && (j->GetType() == e_gearJoint) == (pass == 1)) {
                entries.push_back(Entry{nullptr, j});
            }
        }
    }
    char title[96];
    const size_t joints = entries.size() - bodies;
    std::snprintf(title, sizeof title, "%zu %s, %zu %s", bodies, bodies == 1 ? "body" : "bodies", joints,
                  joints == 1 ? "joint" : "joints");
    ImGui::TextUnformatted(title);
    record("Outline title");
    const float rows = 7.0f;
    ImGui::BeginChild("Outline", ImVec2(0.0f, rows * ImGui::GetTextLineHeightWithSpacing() + 8.0f), true);
    b2Body* selectedBody = editor.SelectedBody();
    b2Joint* selectedJoint = editor.SelectedJoint();
    const WorldNames& names = scene.Names();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(entries.size()));
    int jointBase = 0;  // joints are numbered after the bodies' rows
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const Entry& e = entries[size_t(i)];
            std::string label;
            bool selected = false;
            if (e.body) {
                const std::string name = const_cast<WorldNames&>(names).getBodyName(e.body);
                static const char* const types[] = {"static", "kinematic", "dynamic"};
                label = (name.empty() ? "body " + std::to_string(i) : name) + "  (" +
                        types[b2Clamp(static_cast<int>(e.body->GetType()), 0, 2)] + ")";
                selected = e.body == selectedBody;
            } else {
                jointBase = static_cast<int>(bodies);
                const std::string name = const_cast<WorldNames&>(names).getJointName(e.joint);
                const scenefile::JointType* type = scenefile::jointTypeOf(e.joint);
                label = (name.empty() ? "joint " + std::to_string(i - jointBase) : name) + "  (" +
                        (type ? type->word : "joint") + ")";
                selected = e.joint == selectedJoint;
            }
            ImGui::PushID(i);
            if (ImGui::Selectable(label.c_str(), selected)) {
                if (e.body) {
                    m_shell.Select(e.body);
                } else {
                    m_shell.Select(editor.RefOf(e.joint));
                }
            }
            ImGui::PopID();
            record(keep("Outline: " + label));
        }
    }
    ImGui::EndChild();
}

// The selected element's values, each typed and committed as the panel's
// number fields are.
void Panel::inspector(Test& scene) {
    EditorState& editor = m_shell.editor();
    if (!editor.HasSelection()) {
        ImGui::TextDisabled("Click a body, or pick one above.");
        return;
    }
    const std::vector<InspectorRow> rows = editor.Inspect(scene);
    // Tight rows, so that a body and a fixture or two fit the window.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 2.0f));
    const float labelWidth = 112.0f;
    const float room = ImGui::GetContentRegionAvail().x - labelWidth;
    int folded = -1;  // rows deeper than this are in a closed group
    for (size_t i = 0; i < rows.size(); ++i) {
        const InspectorRow& r = rows[i];
        if (folded >= 0) {
            if (r.depth > folded) {
                continue;
            }
            folded = -1;
        }
        ImGui::PushID(static_cast<int>(i));
        const float indent = 8.0f * static_cast<float>(r.depth);
        if (r.kind == InspectorRow::Heading) {
            if (r.fold) {
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
                ImGui::SetNextItemOpen(r.open, ImGuiCond_Once);
                if (!ImGui::TreeNodeEx(r.label.c_str(), ImGuiTreeNodeFlags_NoTreePushOnOpen)) {
                    folded = r.depth;
                }
            } else {
                if (i > 0) {
                    ImGui::Separator();
                }
                ImGui::TextUnformatted(r.label.c_str());
            }
            record(keep("Inspector: " + r.label));
            ImGui::PopID();
            continue;
        }
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
        ImGui::TextUnformatted(r.label.c_str());
        ImGui::SameLine(labelWidth);
        const std::string what = r.label;
        switch (r.kind) {
            case InspectorRow::Number:
            case InspectorRow::Integer:
            case InspectorRow::Bits:
            case InspectorRow::Text:
                if (r.vector) {
                    const float half = (room - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
                    valueField("##x", r.text, half, r.path, r.kind, what + " x");
                    record(keep("Inspector: " + r.label + " x"));
                    ImGui::SameLine();
                    valueField("##y", r.text2, half, r.path2, r.kind, what + " y");
                    record(keep("Inspector: " + r.label + " y"));
                } else {
                    valueField("##v", r.text, room, r.path, r.kind, what);
                    record(keep("Inspector: " + r.label));
                }
                break;
            case InspectorRow::Flag: {
                bool on = r.on;
                if (ImGui::Checkbox("##flag", &on)) {
                    m_shell.ChangeValue(editor.Selection(), r.path, r.kind, on ? "1" : "0", what);
                }
                record(keep("Inspector: " + r.label));
                break;
            }
            case InspectorRow::BodyType: {
                static const char* const types[] = {"static", "kinematic", "dynamic"};
                int choice = b2Clamp(r.choice, 0, 2);
                ImGui::SetNextItemWidth(room);
                if (ImGui::Combo("##type", &choice, types, 3) && choice != r.choice) {
                    m_shell.ChangeValue(editor.Selection(), r.path, r.kind, std::to_string(choice), what);
                }
                record(keep("Inspector: " + r.label));
                break;
            }
            case InspectorRow::Link:
                if (ImGui::SmallButton(r.text.c_str()) && r.link.kind != EditorRef::None) {
                    m_shell.Select(r.link);
                }
                record(keep("Inspector: " + r.label + " " + r.text));
                break;
            case InspectorRow::Fixed:
                ImGui::TextDisabled("%s", r.text.c_str());
                record(keep("Inspector: " + r.label));
                break;
            default:
                break;
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar(2);
}

// One value of the inspector. While it is typed into, the field shows what
// was typed; otherwise the value as it is now.
bool Panel::valueField(const char* id, const std::string& shown, float width, const ValuePath& path,
                       InspectorRow::Kind kind, const std::string& what) {
    const ImGuiID field = controlId(id);
    const bool typing = m_typing.field == field && typingInto(*m_context, field);
    char buffer[sizeof m_typing.text];
    std::snprintf(buffer, sizeof buffer, "%s", shown.c_str());
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(id, typing ? m_typing.text : buffer, sizeof buffer, ImGuiInputTextFlags_AutoSelectAll);
    if (ImGui::IsItemActivated() || (typingInto(*m_context, field) && m_typing.field != field)) {
        endTyping();
        m_typing.field = field;
        std::snprintf(m_typing.text, sizeof m_typing.text, "%s", buffer);
        m_typing.shown = shown;
        m_typing.ref = m_shell.editor().Selection();
        m_typing.path = path;
        m_typing.kind = kind;
        m_typing.what = what;
    }
    return typing;
}

// The typing ended (Enter, a click elsewhere, Escape, which puts the old
// text back): what was typed is set, if it differs from what was there.
void Panel::endTyping() {
    if (m_typing.field == 0 || typingInto(*m_context, m_typing.field)) {
        return;
    }
    const InspectorTyping typed = m_typing;
    m_typing = InspectorTyping();
    if (typed.shown != typed.text) {
        m_shell.ChangeValue(typed.ref, typed.path, typed.kind, typed.text, typed.what);
    }
}

void Panel::Build(int windowWidth, int windowHeight) {
    m_itemCount = 0;
    m_labels.clear();

    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(windowWidth - kPanelWidth), 0.0f));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kPanelWidth), static_cast<float>(windowHeight)));
    ImGui::Begin("Panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);

    // Everything but the buttons at the bottom scrolls; they stay, so they
    // can be reached in any window.
    ImGui::BeginChild("Controls", ImVec2(0.0f, -buttonsHeight()), false);
    ImGui::PushItemWidth(110.0f);
    sceneSection();
    solverSection();
    drawSection();
    stepPlot();
    sceneFileSection();
    ImGui::PopItemWidth();
    ImGui::EndChild();

    buttonsSection();
    ImGui::End();

    editorWindow(windowWidth, windowHeight);
    helpOverlay(windowWidth, windowHeight);
}

void Panel::Frame(float deltaTime) {
    MakeCurrent();
    const ShellView& view = m_shell.view();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(view.width > 0 ? view.width : 0),
                            static_cast<float>(view.height > 0 ? view.height : 0));
    io.DeltaTime = deltaTime > 0.0f ? deltaTime : 1.0f / 1000.0f;
    ImGui::NewFrame();
    Build(view.width, view.height);
    ImGui::Render();
    inputDone();
}

// ImGui's own WantTextInput flag trails the field by up to two frames at
// either end; keys typed in that gap would go to the wrong side.
bool Panel::Typing() const {
    return typingInAny(*m_context);
}

const PanelItem* Panel::FindItem(const char* label) const {
    for (int i = 0; i < m_itemCount; ++i) {
        if (std::strcmp(m_items[i].label, label) == 0) {
            return m_items + i;
        }
    }
    return nullptr;
}

// --- Input ------------------------------------------------------------------

void Panel::takeModifiers(int modifiers) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = (modifiers & kShiftKey) != 0;
    io.KeyCtrl = (modifiers & kCtrlKey) != 0;
    io.KeyAlt = (modifiers & kAltKey) != 0;
}

void Panel::tap(int index) {
    ImGui::GetIO().KeysDown[index] = true;
    m_keyTapped[index] = true;
}

bool Panel::onPanel(int x, int y) const {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const bool onHelp = fx >= m_help[0] && fx < m_help[2] && fy >= m_help[1] && fy < m_help[3];
    const bool onEditor = fx >= m_editor[0] && fx < m_editor[2] && fy >= m_editor[1] && fy < m_editor[3];
    return x >= m_shell.view().width - kPanelWidth || onHelp || onEditor;
}

bool Panel::listOpen() const {
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup);
}

void Panel::inputDone() {
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < kKeys; ++i) {
        if (m_keyTapped[i]) {
            io.KeysDown[i] = false;
            m_keyTapped[i] = false;
        }
    }
    for (int b = 0; b < 5; ++b) {
        m_pressUnseen[b] = false;
        if (m_releaseHeld[b]) {
            io.MouseDown[b] = false;
            m_releaseHeld[b] = false;
        }
    }
}

void Panel::Reshape(int w, int h) {
    MakeCurrent();
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(w > 0 ? w : 0), static_cast<float>(h > 0 ? h : 0));
    m_shell.Resize(w, h);
}

void Panel::Mouse(MouseButton button, bool down, int x, int y, int modifiers) {
    MakeCurrent();
    ImGuiIO& io = ImGui::GetIO();
    takeModifiers(modifiers);
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    const int b = imguiButton(button);
    const int slot = ownerSlot(button);
    Owner* owner = slot >= 0 ? m_buttonOwner + slot : nullptr;

    if (down) {
        const bool panel = onPanel(x, y) || listOpen();
        if (owner) {
            *owner = panel ? Owner::Panel : Owner::Shell;
        }
        // ImGui sees presses on the world too: one ends typing in a field.
        if (b >= 0) {
            io.MouseDown[b] = true;
            m_pressUnseen[b] = true;
            m_releaseHeld[b] = false;
        }
        if (!panel) {
            m_shell.Mouse(button, down, x, y, modifiers);
        }
        return;
    }

    const Owner pressedBy = owner ? *owner : Owner::None;
    if (owner) {
        *owner = Owner::None;
    }
    if (b >= 0) {
        if (m_pressUnseen[b]) {
            m_releaseHeld[b] = true;
        } else {
            io.MouseDown[b] = false;
        }
    }
    if (pressedBy != Owner::Panel) {
        m_shell.Mouse(button, down, x, y, modifiers);
    }
}

void Panel::MouseMotion(int x, int y) {
    MakeCurrent();
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    bool panel = false, shell = false;
    for (Owner o : m_buttonOwner) {
        panel = panel || o == Owner::Panel;
        shell = shell || o == Owner::Shell;
    }
    if (!panel || shell) {
        m_shell.MouseMotion(x, y);
    }
}

void Panel::PassiveMotion(int x, int y) {
    MakeCurrent();
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
}

void Panel::MouseWheel(int direction, int x, int y) {
    MakeCurrent();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    if (onPanel(x, y) || listOpen()) {
        io.MouseWheel += direction > 0 ? 1.0f : (direction < 0 ? -1.0f : 0.0f);
        return;
    }
    m_shell.MouseWheel(direction, x, y);
}

void Panel::Keyboard(unsigned char key, int modifiers) {
    MakeCurrent();
    takeModifiers(modifiers);
    // A field takes every key while it is typed into, but not Ctrl+S: the
    // path just typed is saved to at once.
    const bool ctrl = (modifiers & kCtrlKey) != 0;
    // Escape with the scene list open closes the list, not the program.
    if (key == kEscapeKey && listOpen()) {
        closePopups();
        return;
    }
    if (!Typing()) {
        m_shell.Keyboard(key, modifiers);
        return;
    }
    if (ctrl && key == 's') {
        // Saving to the path typed ends the typing, as Enter would: the
        // path stays, and the next keys (Escape) are the shell's again.
        endTypingInto(m_pathField);
        m_shell.Keyboard(key, modifiers);
        return;
    }
    tap(key);
    // The field's shortcuts (Ctrl+A, Ctrl+C, ...) look for the upper-case
    // letter.
    if (key >= 'a' && key <= 'z') {
        tap(key - 'a' + 'A');
    }
    if (key >= ' ' && key != kDeleteKey && !ctrl) {
        ImGui::GetIO().AddInputCharacter(key);
    }
}

void Panel::KeyboardUp(unsigned char key, int modifiers) {
    m_shell.KeyboardUp(key, modifiers);
}

void Panel::KeyboardSpecial(SpecialKey key, int modifiers) {
    MakeCurrent();
    takeModifiers(modifiers);
    if (!Typing()) {
        m_shell.KeyboardSpecial(key, modifiers);
        return;
    }
    tap(specialKeyIndex(key));
}
