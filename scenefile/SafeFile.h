// Writing a whole file so that a failure never leaves it half written: the
// text goes to a temporary file beside it, which replaces the old file in
// one rename once all of it is on disk. Scene files and anything else the
// program keeps on disk are written this way.
#pragma once

#include <string>

// True when the file now holds exactly the text. On failure the old file
// (if any) is unchanged, and a message naming the file and the failed step
// is printed on standard output. A symbolic link stays a link; the file it
// points at is replaced. An existing file keeps its permissions.
bool writeFileSafely(const char* filename, const std::string& text);
