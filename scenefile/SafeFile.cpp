#include "scenefile/SafeFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace

bool writeFileSafely(const char* filename, const std::string& text, std::string* failure) {
    const std::string cannotOpen = std::string("Could not open file ") + filename + " for writing";
    std::string target = filename;
    struct stat st;
    if (::lstat(filename, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(filename, nullptr);
        if (resolved) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) {
        *failure = cannotOpen;
        return false;
    }

    // The temporary file is in the same folder, so that the rename that
    // puts it in place cannot cross file systems.
    static unsigned counter = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        *failure = cannotOpen;
        return false;
    }
    if (exists) {
        ::fchmod(fd, st.st_mode & 07777);
    }

    const char* failedStep = nullptr;
    if (!writeAll(fd, text)) {
        failedStep = "write";
    } else if (::fsync(fd) != 0) {
        failedStep = "flush";
    }
    const int error = failedStep ? errno : 0;
    if (::close(fd) != 0 && !failedStep) {
        failedStep = "close";
    }
    if (!failedStep && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failedStep = "replace";
    }
    if (failedStep) {
        const int shown = error ? error : errno;
        ::unlink(temporary.c_str());
        *failure = std::string("Could not write file ") + filename + " (" + failedStep + ": " +
                   std::strerror(shown) + "); the old file is unchanged";
        return false;
    }
    return true;
}
