// Reading scene files; see FileAccess.h.
#include "scenefile/FileAccess.h"

#include "scenefile/SceneLimits.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using scenelimits::kMaxFileBytes;

std::string sizeLimitText() {
    return "is larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes (" +
           std::to_string(kMaxFileBytes >> 20) + " MiB)";
}

ReadFailure readAll(int fd, const struct stat& st, std::string* text, std::string* why) {
    text->clear();
    try {
        if (S_ISREG(st.st_mode)) {
            if (size_t(st.st_size) > kMaxFileBytes) {
                *why = sizeLimitText();
                return ReadFailure::kTooLarge;
            }
            text->reserve(size_t(st.st_size) + 1);
        }
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *why = std::strerror(errno);
                return ReadFailure::kReadError;
            }
            if (n == 0) {
                return ReadFailure::kNone;
            }
            if (text->size() + size_t(n) > kMaxFileBytes) {
                text->clear();
                text->shrink_to_fit();
                *why = sizeLimitText();
                return ReadFailure::kTooLarge;
            }
            text->append(buffer, size_t(n));
        }
    } catch (const std::bad_alloc&) {
        text->clear();
        text->shrink_to_fit();
        *why = "out of memory";
        return ReadFailure::kOutOfMemory;
    }
}

// Folders cannot be read as text, and devices either never end
// (/dev/zero) or are no scene files (a terminal).
ReadFailure refuseKind(const struct stat& st, std::string* why) {
    if (S_ISDIR(st.st_mode)) {
        *why = "is a directory";
        return ReadFailure::kNotAFile;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        *why = "is a device";
        return ReadFailure::kNotAFile;
    }
    return ReadFailure::kNone;
}

}  // namespace

ReadFailure readSceneDescriptor(int fd, std::string* text, std::string* why) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        return ReadFailure::kReadError;
    }
    if (S_ISDIR(st.st_mode)) {
        return refuseKind(st, why);
    }
    return readAll(fd, st, text, why);
}

ReadFailure readSceneText(const char* path, std::string* text, std::string* why) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return ReadFailure::kOpen;
    }
    struct stat st;
    ReadFailure result = ReadFailure::kReadError;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else {
        result = refuseKind(st, why);
        if (result == ReadFailure::kNone) {
            result = readAll(fd, st, text, why);
        }
    }
    ::close(fd);
    return result;
}
