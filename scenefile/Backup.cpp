#include "scenefile/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scenefile/SafeFile.h"
#include "scenefile/SceneLimits.h"

namespace scenefile {

namespace {

// The whole text of the open file; false with errno's reason.
bool readAll(int fd, size_t size, std::string* text, std::string* why) {
    text->resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, &(*text)[done], size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;  // shorter than it was a moment ago: what there is
        }
        done += size_t(n);
    }
    text->resize(done);
    return true;
}

}  // namespace

std::string backupPath(const std::string& path) {
    return path + "~";
}

bool keepBackup(const std::string& path, std::string* failure) {
    const std::string backup = backupPath(path);
    // Opened without waiting, so that something other than a file (a pipe)
    // put there meanwhile is found out before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        *failure =
            "Could not read file " + path + " to keep it as " + backup + " (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat st;
    std::string why;
    std::string text;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > scenelimits::kMaxFileBytes) {
        why = "larger than " + std::to_string(scenelimits::kMaxFileBytes >> 20) + " MiB";
    } else {
        readAll(fd, size_t(st.st_size), &text, &why);
    }
    ::close(fd);
    if (!why.empty()) {
        *failure = "Could not read file " + path + " to keep it as " + backup + " (" + why + ")";
        return false;
    }
    // The backup replaces only a regular file (or none): never a folder,
    // nor a pipe, which would wait for a reader.
    struct stat there;
    if (::stat(backup.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
        *failure = "Could not keep the old text as " + backup + " (it is not a regular file)";
        return false;
    }
    return writeFileSafely(backup.c_str(), text, failure);
}

}  // namespace scenefile
