// Writing a file as trusted tools write it, so that a failed write never
// leaves it half written. The scene writer saves worlds with it; the command-line tool
// writes its pictures with it.
#pragma once

#include <string>

// Writes `text` to `path`. A regular file (or one to be created) gets a
// temporary file in its folder that replaces it only when all was written
// and flushed, with the old file's mode and, where allowed, its owner; a
// file with several hard links is rewritten in place, after the temporary
// copy holds the whole text. A symbolic link is followed to its target
// (created when the link dangles); a loop of links is refused. Anything
// else (/dev/null, a pipe, a terminal, /dev/stdout) is written directly.
// The temporary file goes on every failure, also when a file size limit or
// an ending signal stops the write. False, with the message to print
// ("Could not ..."), which says only what is true of the old file.
bool writeFileSafely(const char* filename, const std::string& text, std::string* failure);
