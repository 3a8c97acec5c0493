// The one backup a save keeps, as text editors do: before a file is
// replaced, its old text goes to FILE~ (replacing an older FILE~).
#pragma once

#include <string>

namespace scenefile {

// FILE~ for FILE.
std::string backupPath(const std::string& path);

// Copies the text of the regular file at `path` to its backup, written
// safely (see SafeFile.h). True when it was kept, or when there is no file
// at `path` to keep; false with the reason in *failure otherwise (the file
// or the backup's place is not a regular file, the file is larger than a
// scene file may be, reading or writing failed).
bool keepBackup(const std::string& path, std::string* failure);

}  // namespace scenefile
