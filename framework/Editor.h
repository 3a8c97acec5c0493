// What the user works with in the running world besides the world itself:
// the help overlay, and the place for the selection and the history of
// edits. It belongs to the shell, which tells it whenever the running world
// is replaced (another scene, a restart, an opened file): whatever points
// into the old world must go then.
#pragma once

struct EditorState {
    // The help overlay (every key and mouse action) is shown; it stays
    // shown across scenes until it is closed.
    bool helpShown = false;

    // The running world is about to go. Nothing here points into it yet.
    void WorldReplaced() {}
};
