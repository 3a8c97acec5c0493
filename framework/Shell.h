// The application shell: the settings record, the scene table and the
// current scene, the view, the document and the editor state, the frame and
// the input. It talks to the window only through a ShellHost and takes input
// as toolkit-neutral events (framework/Input.h), so the same code runs in
// the freeglut window and in headless tests, and two shells can live side
// by side.
#pragma once

#include <string>
#include <vector>

#include "framework/Document.h"
#include "framework/Editor.h"
#include "framework/Input.h"
#include "framework/Test.h"

// What a save did: whether the file now holds the running world, and the
// line to show ("Saved world.json: 11 bodies, 3 joints", or why not).
struct SaveResult {
    bool saved = false;
    std::string line;
};

// What the shell can do with scene files. The program hands them in; the
// framework itself reads and writes no scene file.
struct SceneFileHooks {
    // A new scene running the world of the file; never null: a file that
    // cannot be read gives a scene that says why.
    Test* (*open)(const char* path);
    // How much of its file the world of a scene made by `open` holds, and
    // the file's float style; any other scene gives the defaults.
    FileWorld (*describe)(Test* scene);
    // Writes the scene's world into the file, with floats in the style
    // asked for, keeping the file's old text as FILE~ first and replacing
    // the file only when all of it was written. Only regular files (or new
    // ones) are written.
    SaveResult (*save)(Test* scene, const char* path, bool decimalFloats);
};

// What the shell needs from the window: the toolkit and OpenGL side.
class ShellHost {
public:
    virtual ~ShellHost() = default;
    // The window rectangle that the panel leaves free, for a window of w x h.
    virtual void ViewportArea(int w, int h, int* x, int* y, int* vw, int* vh) = 0;
    // Viewport and orthographic projection of the world view.
    virtual void SetProjection(int x, int y, int w, int h, const b2Vec2& lower, const b2Vec2& upper) = 0;
    // Clear the frame and select the model-view matrix.
    virtual void BeginFrame() = 0;
    // Draw the panel and swap buffers.
    virtual void EndFrame() = 0;
    // The panel shows the current values of its variables.
    virtual void SyncLive() = 0;
    // Leave the event loop and end the process with this status.
    virtual void Exit(int code) = 0;
    // A steady clock in seconds, for what lasts a few seconds (a message,
    // a question that waits for its answer).
    virtual double Seconds();
    // The window's title.
    virtual void SetTitle(const std::string& title) { (void)title; }
};

// The view: the window, the part of it that shows the world, and the zoom.
// Its centre is Settings::viewCenter, which scenes may move.
struct ShellView {
    int width = 1152;
    int height = 720;
    float zoom = 1.0f;                   // the visible half-height is 25 x zoom world units
    int tx = 0, ty = 0, tw = 0, th = 0;  // the drawing viewport
};

// What of a shell lasts from one run to the next: the chosen scene, the
// panel's solver and draw settings and the window size. A shell starts with
// them and tells them (Shell::Lasting); framework/SettingsFile.h keeps them
// in a file. Everything else (pause, the view) belongs to one run.
struct LastingSettings {
    std::string scene;  // a row's name; empty for the first row (not a scene file)
    Settings settings;  // the solver and draw switches and iterations; the rest is not taken
    float hertz = kHertz.initial;
    int width = ShellView().width;
    int height = ShellView().height;
};

// The rows of scenes and which one runs.
struct SceneTable {
    const TestRegistryEntry* entries = nullptr;  // handed in at start; ended by a null factory
    int count = 0;
    int index = 0;      // the row of the running scene; kOpenedFile while a file runs
    int selection = 0;  // the row chosen in the panel's list or with [ and ]
};

// The row of an opened file, which is none: [ and ] then go to the first
// and the last row, and the list shows no row.
const int kOpenedFile = -1;

// The row of the table with this name: 0 for an empty name, -1 for a name
// no row has.
int sceneRow(const std::string& scene, const TestRegistryEntry* entries);

// What the panel's buttons ask for while the panel is being built, in the
// middle of a frame; the frame carries it out at its end, once nothing of
// the frame uses the scene any more.
struct ShellRequests {
    bool restart = false;
    bool exit = false;
    int exitCode = 0;
    bool open = false;     // the file in the path field
    bool save = false;     // to the path in the field
    bool confirm = false;  // what the confirm button offers
};

// An action that would lose something and waits for the user to ask again
// (the same key, or the panel's confirm button) before it is done.
struct Confirmation {
    enum What { Nothing, Save, Quit };
    What what = Nothing;
    std::string target;  // the file a save would replace
    int exitCode = 0;
    int generation = 0;  // of the document it was asked for
    double until = 0.0;  // host seconds; asking again later asks anew
    // The confirm button's label ("Replace level.json", "Quit without saving").
    std::string label;
};

class Shell {
public:
    // Start-up steps 1 to 3: count the table, pick the row, build the scene.
    // The table (at least one row before the null one) and the host stay
    // the caller's and must outlive the shell. With lasting settings (those
    // of the last run), the shell starts with them and their scene (the
    // first row when no row has its name).
    Shell(ShellHost& host, const TestRegistryEntry* entries, const SceneFileHooks* files = nullptr,
          const LastingSettings* lasting = nullptr);
    // Deletes the current scene.
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // One frame: step and draw the scene, the title, the shell's lines, the
    // host's panel; then what was asked for during the frame.
    void SimulationLoop();

    // ---- the view and the input --------------------------------------------

    void Resize(int w, int h);
    // A window pixel (origin at the top left, y down) to a world point.
    b2Vec2 ScreenToWorld(int x, int y) const;
    void Mouse(MouseButton button, bool down, int x, int y, int modifiers = 0);
    // The pointer moved with a button held.
    void MouseMotion(int x, int y);
    // direction > 0: the wheel turned up (closer).
    void MouseWheel(int direction, int x, int y);
    void Keyboard(unsigned char key, int modifiers = 0);
    void KeyboardSpecial(SpecialKey key, int modifiers = 0);
    void KeyboardUp(unsigned char key, int modifiers = 0);

    // ---- the panel's buttons -------------------------------------------------

    void Restart();
    void Pause();
    void SingleStep();
    // Ends the program at once.
    void Exit(int code);
    // Carried out at the end of the frame. Reload is a restart: an opened
    // file is read again.
    void RequestRestart() { m_requests.restart = true; }
    void RequestExit(int code);
    void RequestOpen() { m_requests.open = true; }
    void RequestSave() { m_requests.save = true; }
    void RequestConfirm() { m_requests.confirm = true; }

    // Replaces the scene by one running the file's world, with the view
    // framed on its shapes; the file becomes the document. Does nothing
    // without the hooks.
    void OpenFile(const char* path);
    // Ctrl+S and Save: writes the running world to the path in the field
    // (the document's own path once it has one) in the document's float
    // style. What would lose something (see SceneDocument::RiskOfSaving)
    // is said and done only when asked for again within a few seconds.
    void Save();
    // Escape and Quit: ends the program; with unsaved changes it asks once.
    void Quit(int code);
    // Shows or hides the help overlay.
    void ToggleHelp() { m_editor.helpShown = !m_editor.helpShown; }

    // ---- the editor (framework/Editor.h) -------------------------------------

    // Selects a body or a joint (null or a reference to nothing: none).
    void Select(b2Body* body);
    void Select(const EditorRef& ref);
    // Sets a value of the inspector to what was typed (a flag: "1" or "0";
    // a body type: its number), tried as every edit is; says what it did.
    void ChangeValue(const EditorRef& ref, const ValuePath& path, InspectorRow::Kind kind,
                     const std::string& typed, const std::string& what);
    // Delete, Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y.
    void DeleteSelection();
    void Undo();
    void Redo();
    // A length on the screen in world units, at the current zoom.
    float PixelsInWorld(float pixels) const;
    // A click selects what lies within this many pixels of the pointer (an
    // edge, a chain); a press that moves farther than this is a drag.
    static constexpr float kPickPixels = 4.0f;
    static const int kClickPixels = 3;

    // Shows lines in the window for a while (under the scene's lines).
    void Say(const std::vector<std::string>& lines);

    // ---- what the shell holds ---------------------------------------------------

    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    // The panel's rate, copied into the settings at every frame.
    float& hertz() { return m_settingsHz; }
    float hertz() const { return m_settingsHz; }
    ShellView& view() { return m_view; }
    const ShellView& view() const { return m_view; }
    SceneTable& table() { return m_table; }
    const SceneTable& table() const { return m_table; }
    Test* scene() const { return m_test; }
    // The table's row of the running scene; null while an opened file runs.
    const TestRegistryEntry* entry() const { return m_entry; }
    // The name line: the row's name or the opened file's name.
    const char* SceneName() const;
    SceneDocument& document() { return m_document; }
    const SceneDocument& document() const { return m_document; }
    EditorState& editor() { return m_editor; }
    const EditorState& editor() const { return m_editor; }
    // The panel's path field, as a text buffer it edits in place.
    char* PathField() { return m_scenePath; }
    const char* PathField() const { return m_scenePath; }
    static const int kPathFieldSize = 512;
    // The lines shown now (empty once their time is up).
    const std::vector<std::string>& Status() const { return m_status; }
    // What waits for confirmation now (Nothing once its time is up, or
    // once the document or the path it was asked for changed).
    const Confirmation& Pending() const;
    const ShellRequests& requests() const { return m_requests; }
    // The window's title: the library version, the document and its `*`.
    std::string Title() const;
    // What of the shell lasts now. While a scene file runs no row is
    // current, and the scene is empty.
    LastingSettings Lasting() const;
    ShellHost& host() { return m_host; }

    // Puts a scene made elsewhere in place of the current one, which is
    // handed back (null when there is none) and no longer the shell's to
    // delete. For the frame benchmark, which keeps its worlds between runs.
    Test* ExchangeScene(Test* scene, const char* name);

    // Asking again within this time does what was asked for.
    static constexpr double kConfirmSeconds = 5.0;
    // How long the shell's lines stay on screen.
    static constexpr double kStatusSeconds = 10.0;

private:
    void replaceScene(int row);
    void sceneReplaced();
    void fitView();
    void viewBounds(b2Vec2* lower, b2Vec2* upper) const;
    void showStartView();
    void showHomeView();
    void previousScene();
    void nextScene();
    void toggleHelpKey();
    void escape();
    void zoomIn();
    void zoomOut();
    void pan(float dx, float dy);
    void panLeft();
    void panRight();
    void panUp();
    void panDown();
    void launchBomb();
    void restartKey();
    void pauseKey();
    void save(bool confirmed);
    void quit(int code, bool confirmed);
    bool confirmedAgain(Confirmation::What what, const std::string& target) const;
    void ask(const Confirmation& asked, const std::vector<std::string>& lines);
    FileWorld describeScene() const;
    void report(const EditOutcome& outcome);
    void takeLasting(const LastingSettings& lasting);
    void updateTitle();
    void expire();

    ShellHost& m_host;
    SceneFileHooks m_files = {nullptr, nullptr, nullptr};
    Settings m_settings;
    float m_settingsHz = kHertz.initial;
    ShellView m_view;
    b2Vec2 m_lastp = b2Vec2(0.0f, 0.0f);
    bool m_rMouseDown = false;
    // The left button, from its press on the world to its release.
    struct PointerPress {
        bool down = false;  // pressed on the world without Shift
        int x = 0, y = 0;   // where, in pixels
        b2Vec2 p = b2Vec2(0.0f, 0.0f);
        bool moved = false;      // farther than a click moves
        bool grabLater = false;  // paused: the grab starts once the pointer moves
        bool moving = false;     // paused, on the selected body: it follows the pointer
    };
    PointerPress m_press;
    SceneTable m_table;
    const TestRegistryEntry* m_entry = nullptr;
    Test* m_test = nullptr;
    KeptSceneOptions m_keptOptions;  // what each row's scene keeps across restarts and switches
    std::string m_openedPath;
    std::string m_openedName;
    int m_lastSteps = 0;
    SceneDocument m_document;
    EditorState m_editor;
    char m_scenePath[kPathFieldSize] = "world.json";
    std::vector<std::string> m_status;
    double m_statusUntil = 0.0;
    Confirmation m_pending;
    ShellRequests m_requests;
    std::string m_title;

    friend struct ShellKeys;
};

// The shell's own keys and mouse actions, as the help overlay lists them.
struct ShellHelpRow {
    const char* input;   // "Ctrl + s", "left drag"
    const char* action;  // what it does
};
const std::vector<ShellHelpRow>& shellHelp();

// The key that shows and hides the help overlay (no scene uses it).
const unsigned char kHelpKey = 'h';
