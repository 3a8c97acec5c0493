// The control panel on the right edge of the window, built with Dear ImGui
// every frame and bound directly to its shell's variables; beside it the
// editor's outline and inspector, and the help overlay. The panel also
// routes input: it sees every event first and passes what it does not use
// on to the shell. Nothing here needs OpenGL or a window toolkit, so tests
// drive the real panel headless.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "framework/Editor.h"
#include "framework/Input.h"

struct ImGuiContext;
class Shell;

const int kPanelWidth = 230;
// The outline and the inspector, left of the panel while shown.
const int kEditorWidth = 290;

// Where one control of the last built panel sat, in window pixels.
struct PanelItem {
    const char* label;  // as shown; "" for the scene list
    float x0, y0, x1, y1;
};

class Panel {
public:
    // The panel of this shell, with an ImGui context of its own (current
    // from now on): dark and opaque, no settings file, its fonts built.
    explicit Panel(Shell& shell);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Makes the panel's ImGui context current (each operation below does).
    void MakeCurrent() const;

    // Builds the controls for one frame inside the current ImGui frame, for
    // a window of the given size.
    void Build(int windowWidth, int windowHeight);
    // One whole panel frame for the shell's window size: new ImGui frame,
    // the controls, render data (for a renderer to draw, if any), then the
    // input that had to wait for the panel to see it first.
    void Frame(float deltaTime);

    // One of the panel's fields is being typed into (as of the last frame).
    bool Typing() const;

    // The controls of the last built panel, in the order built.
    int ItemCount() const { return m_itemCount; }
    const PanelItem& ItemAt(int i) const { return m_items[i]; }
    // The control with this label in the last built panel, or null.
    const PanelItem* FindItem(const char* label) const;

    // The events, panel first. The panel takes: presses that start on it,
    // on the outline and inspector beside it or on the help overlay (and
    // their drags and releases), presses, wheel
    // turns and Escape while one of its lists is open, wheel turns over it,
    // and keys while one of its fields is being typed into (except Ctrl+S,
    // the save key). Everything else goes on to the shell's operation of
    // the same name; every key release does.
    void Reshape(int w, int h);
    void Mouse(MouseButton button, bool down, int x, int y, int modifiers = 0);
    void MouseMotion(int x, int y);
    void PassiveMotion(int x, int y);
    void MouseWheel(int direction, int x, int y);
    void Keyboard(unsigned char key, int modifiers = 0);
    void KeyboardUp(unsigned char key, int modifiers = 0);
    void KeyboardSpecial(SpecialKey key, int modifiers = 0);

private:
    enum class Owner { None, Panel, Shell };
    static const int kMaxItems = 128;
    static const int kButtons = 3;  // left, middle, right
    static const int kKeys = 512;

    struct PendingValue {
        unsigned field = 0;
        double value = 0.0;
    };

    void record(const char* label);
    void recordAt(const char* label, float x0, float y0, float x1, float y1);
    void checkBox(const char* label, int* value);
    template <typename T>
    bool commitValue(unsigned field, bool changed, bool typed, T* v);
    void intSpinner(const char* label, int* value, int low, int high);
    void floatSpinner(const char* label, float* value, float low, float high);
    bool halfButton(const char* label, float width);
    void sceneList();
    void sceneSection();
    void solverSection();
    void drawSection();
    void stepPlot();
    void sceneFileSection();
    void editorWindow(int windowWidth, int windowHeight);
    void outline(Test& scene);
    void inspector(Test& scene);
    bool valueField(const char* id, const std::string& shown, float width, const ValuePath& path,
                    InspectorRow::Kind kind, const std::string& what);
    void endTyping();
    // A label that lasts until the next panel is built, for record().
    const char* keep(const std::string& label);
    float buttonsHeight() const;
    void buttonsSection();
    void helpOverlay(int windowWidth, int windowHeight);

    void takeModifiers(int modifiers);
    void tap(int index);
    bool onPanel(int x, int y) const;
    bool listOpen() const;
    void inputDone();

    Shell& m_shell;
    ImGuiContext* m_context = nullptr;
    PanelItem m_items[kMaxItems];
    int m_itemCount = 0;
    // A typed value takes effect when it is committed; only one field is
    // typed into at a time, so one pending value is enough.
    PendingValue m_pending;
    // Where the help overlay was drawn in the last frame (empty when shut),
    // and the scene's rows it listed (keys, action).
    float m_help[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Where the outline and inspector were drawn in the last frame.
    float m_editor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::deque<std::string> m_labels;
    // The inspector value being typed into: its field, its text, what it
    // showed when the typing began, and where the value goes once the
    // typing ends (Enter, or leaving the field).
    struct InspectorTyping {
        unsigned field = 0;
        char text[128] = {};
        std::string shown;
        EditorRef ref;
        ValuePath path;
        InspectorRow::Kind kind = InspectorRow::Number;
        std::string what;
    };
    InspectorTyping m_typing;
    std::vector<std::pair<std::string, std::string>> m_helpRows;
    std::string m_helpTitle;
    unsigned m_pathField = 0;  // the ImGui ID of the path field

    // Dear ImGui 1.86 reads the mouse buttons and keys as a state once per
    // frame, so a press and release that both arrive between two frames (a
    // touchpad tap, a quick key) would never be seen. A mouse release
    // therefore waits until a frame has seen its press, and a key press to
    // the panel is held down for exactly one frame.
    bool m_pressUnseen[5] = {};
    bool m_releaseHeld[5] = {};
    bool m_keyTapped[kKeys] = {};
    Owner m_buttonOwner[kButtons] = {Owner::None, Owner::None, Owner::None};
};
