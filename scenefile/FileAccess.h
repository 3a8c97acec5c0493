// Reading scene files as trusted tools do: a file is opened once (a FIFO
// gives its text once), folders and devices are refused, and what is read
// is capped (SceneLimits.h). Writing is in SafeFile.h.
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
