// Reading scene files as trusted tools do: a file is opened once (a FIFO
// gives its text once), folders and devices are refused, and what is read
// is capped (SceneLimits.h). Writing is in SafeFile.h.
#pragma once

#include <string>

#include "scenefile/Result.h"

// The whole text of the file at `path`. A FIFO is read once, to its end;
// with `regularOnly` anything but a regular file is refused without being
// opened for reading (a FIFO would wait for its writer). On failure `why`
// says why in a few words ("is a directory"): kCannotOpen, kNotAFile,
// kTooLarge, kOutOfMemory or kReadError.
sarnex::ReadFailure readSceneText(const char* path, std::string* text, std::string* why,
                                  bool regularOnly = false);
// The same for a descriptor that is already open (standard input, where a
// terminal or a device is the user's choice: only folders are refused).
sarnex::ReadFailure readSceneDescriptor(int fd, std::string* text, std::string* why);
