// Reading and writing scene files as trusted tools do: a file is opened
// once, folders and devices are refused, what is read is capped
// (SceneLimits.h), and a write never leaves a half-written file or a
// temporary file behind.
#pragma once

#include <string>

enum class ReadFailure {
    kNone,
    kOpen,      // the file cannot be opened; `why` is the system's reason
    kNotAFile,  // a folder or a device
    kTooLarge,  // more than the size limit
    kOutOfMemory,
    kReadError,
};

// The whole text of the file at `path`. A FIFO is read once, to its end.
// On failure `why` says why in a few words ("is a directory").
ReadFailure readSceneText(const char* path, std::string* text, std::string* why);
// The same for a descriptor that is already open (standard input, where a
// terminal or a device is the user's choice: only folders are refused).
ReadFailure readSceneDescriptor(int fd, std::string* text, std::string* why);

// Writes `text` to `path`. A regular file (or one to be created) gets a
// temporary file in its folder that replaces it only when all was written
// and flushed, with the old file's mode and, where allowed, its owner; a
// file with several hard links is rewritten in place, after the temporary
// copy holds the whole text. A symbolic link is followed to its target
// (created when the link dangles). Anything else (/dev/null, a pipe, a
// terminal, /dev/stdout) is written directly. False with the message to
// print, which says only what is true of the old file.
bool writeSceneText(const char* path, const std::string& text, std::string* message);
