// The document: the file the running world came from (none for a scene of
// the table), how it was read, how its floats are written, and whether the
// world changed since it was read or saved. The shell keeps one; it decides
// by it what a save would lose before any file is replaced.
#pragma once

#include <sys/types.h>

#include <string>

// How much of its file the running world holds.
enum class ReadState {
    Whole,   // everything the file describes
    InPart,  // the file was read, but some of it is not in the world
    Failed,  // nothing: the file could not be read at all
};

// What the scene that runs an opened file tells of its world (the program's
// scene file hooks give it; a scene of the table is Whole with nothing left
// out).
struct FileWorld {
    ReadState read = ReadState::Whole;
    // Elements of the file that the world lacks: not built when the file
    // was read, or removed since (a body that flew out of range).
    int leftOut = 0;
    // The file writes its floats as real numbers, not as hex bit patterns.
    bool decimalFloats = false;
};

// What replacing a file with the running world would lose, in words.
struct SaveRisk {
    enum Kind {
        None,           // nothing: a new file, the document's own unchanged file
        Unread,         // the document's file, which could not be read
        InPart,         // the document's file, of which the world lacks a part
        ChangedOnDisk,  // the document's file, changed by someone since
        OtherFile,      // a file that is not the running world's document
    };
    Kind kind = None;
    std::string what;  // "level.json could not be read: ..."
};

// Which file a path names and in which state it is, to tell the same file
// and an unchanged one again.
struct FileStamp {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    // The file the path leads to (links followed); exists is false when
    // there is none.
    static FileStamp Of(const std::string& path);
    bool SameFile(const FileStamp& other) const;
    // The same file, with the same size and time of its last change.
    bool Unchanged(const FileStamp& other) const;
};

class SceneDocument {
public:
    // A world a scene of the table built: no file, hex floats.
    void Builtin();
    // The world that the file at `path` gave, as its scene tells.
    void Opened(const std::string& path, const FileWorld& world);
    // The running world was just written whole to `path`; `leftOutNow` is
    // what its scene tells as left out at this moment.
    void Saved(const std::string& path, int leftOutNow);

    // The world stepped: it is no longer what its file holds, but opening
    // the file again and running it gives it back.
    void Stepped() { m_changed = true; }
    // The user acted on the world (a bomb, a grab, a key or a control of
    // the scene): a state that no file holds and no run gives back.
    void Touched() { m_changed = m_touched = true; }
    // The user changed the world by hand (edited, moved or deleted
    // something): work that no file holds yet, in any scene.
    void Edited() { m_changed = m_touched = m_edited = true; }

    bool HasFile() const { return !m_path.empty(); }
    // The file's path as it was given; empty for a scene of the table.
    const std::string& Path() const { return m_path; }
    bool DecimalFloats() const { return m_decimalFloats; }
    // Shown as `*`: a file whose world changed since it was read or saved,
    // or edits in any world.
    bool Unsaved() const { return (HasFile() && m_changed) || m_edited; }
    // Quitting asks once first: the user acted on a file's world, or edited
    // any world, since it was read or saved. A scene of the table that was
    // only played with, or a file's world that only ran, is not asked about.
    bool QuitAsks() const { return (HasFile() && m_touched) || m_edited; }
    // Counts every change of document (opened, saved, replaced by a scene
    // of the table), so that a confirmation asked for one is not taken for
    // another.
    int Generation() const { return m_generation; }

    // What writing the running world over the file at `target` would lose;
    // `now` is what the running world's scene tells of it now. Nothing for
    // a path where no file is, or where something other than a regular
    // file is (the save itself refuses those).
    SaveRisk RiskOfSaving(const std::string& target, const FileWorld& now) const;

private:
    std::string m_path;
    std::string m_realPath;  // with links and dots resolved, when the file exists
    FileStamp m_stamp;       // the file as read or saved
    ReadState m_read = ReadState::Whole;
    int m_leftOutBase = 0;  // left out as of the read or the save
    bool m_decimalFloats = false;
    bool m_changed = false;
    bool m_touched = false;
    bool m_edited = false;
    int m_generation = 0;
};
