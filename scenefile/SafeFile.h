// Writing a file as trusted tools write it, so that a failed or interrupted
// write never leaves it half written. The scene writer streams worlds into
// it; the settings file and the command-line tool's pictures go through it
// too.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>

// Which files a write may go to.
enum class WriteTargets {
    // Any file the user named: also pipes, devices, terminals and
    // /dev/stdout, which are written directly (a tool's -o).
    kAny,
    // Regular files and new ones only. Anything else is refused without
    // being opened, so that nothing waits on a FIFO (the window's writes).
    kRegularFiles,
};

// A file written in pieces. A regular file (or one to be created) gets a
// temporary file in its folder, unnamed where the file system allows it,
// which replaces it in one rename only when all was written and flushed,
// with the old file's mode and, where allowed, its owner. Until then the
// old file is untouched, whatever stops the write: a failure, a full disk,
// a file size limit, a signal, kill -9. A file with other hard links is
// replaced too: those names keep the old text (notice() says so). A
// symbolic link is followed to its target (created when the link dangles);
// a loop of links is refused. With WriteTargets::kAny, anything that is not
// a regular file is written directly.
class SafeFileWriter {
public:
    SafeFileWriter();
    // A write that was not committed leaves the old file as it was.
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False, with the message in failure(), when the file cannot be
    // written at all.
    bool open(const char* path, WriteTargets targets = WriteTargets::kAny);
    // Writes straight into a descriptor the caller keeps open (standard
    // output); `name` stands for it in messages.
    bool openDescriptor(int fd, const char* name);
    // The next piece. False once a write failed: the rest is ignored and
    // commit() fails.
    bool write(const char* data, size_t size);
    // The first n bytes of *text, whose buffer the writer may take instead
    // of copying them: *text then holds the rest (in a buffer as large),
    // whether the write went well or not.
    bool writeFront(std::string* text, size_t n);
    // A buffer with room for the text of a piece, one kept from an earlier
    // write where there is one (its memory is mapped already); give it
    // back with keepPieceBuffer once its text is written. writeFront takes
    // such buffers and hands back others.
    static std::string pieceBuffer(size_t room);
    static void keepPieceBuffer(std::string&& buffer);
    // Makes what was written the file. False with the message in failure().
    bool commit();
    // Gives the write up: the old file stays, and failure() names `reason`.
    void abandon(const char* reason);

    // The message of what went wrong ("Could not ..."), which says only what
    // is true of the old file; empty while all goes well.
    const std::string& failure() const { return m_failure; }
    // What the user should know of a write that went well: that the file's
    // other hard links keep the old text. Empty otherwise.
    const std::string& notice() const { return m_notice; }

private:
    enum class Mode { kClosed, kDirect, kUnnamed, kNamed };
    class Background;

    bool refuse(const std::string& reason);
    bool openDirect(const char* path);
    bool openTemporary(const std::string& target, bool exists, const struct stat& old);
    bool failWrite(const char* step, int error);
    // *replaced: the replaced file, held for the writing thread to drop.
    bool replaceTarget(const char** step, int* error, int* replaced);
    const char* aboutOldFile() const;
    void discard();

    Mode m_mode = Mode::kClosed;
    int m_fd = -1;
    bool m_ownsDescriptor = false;
    bool m_exists = false;
    unsigned long m_otherLinks = 0;
    int m_slot = -1;                           // of a named temporary file among the ones signals remove
    std::unique_ptr<Background> m_background;  // writes a temporary file's pieces
    std::string m_path;
    std::string m_target;
    std::string m_temporary;
    std::string m_failure;
    std::string m_notice;
};

// The whole text at once, as SafeFileWriter writes it. False with the
// message in *failure; *notice (when given) gets the writer's notice.
bool writeFileSafely(const char* path, const std::string& text, std::string* failure,
                     WriteTargets targets = WriteTargets::kAny, std::string* notice = nullptr);
