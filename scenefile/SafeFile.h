// Replacing a file's text so that a failed write never leaves it half
// written. The scene writer saves worlds with it; the command-line tool
// writes its pictures with it.
#pragma once

#include <string>

// Writes `text` into the file: to a temporary file beside it first, which
// replaces the old file in one rename only once all of it is on disk. A
// symbolic link stays a link; the file it points at is replaced. False,
// with the reason in `failure` ("Could not ..."), when nothing was
// replaced.
bool writeFileSafely(const char* filename, const std::string& text, std::string* failure);
