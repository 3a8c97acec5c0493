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

using sarnex::ReadFailure;
using scenelimits::kMaxFileBytes;

std::string sizeLimitText() {
    return "is larger than the limit of " + std::to_string(kMaxFileBytes) + " bytes (" +
           std::to_string(kMaxFileBytes >> 20) + " MiB)";
}

// A regular file's bytes read straight into the text, as many as its size
// says, rather than through a buffer; false on a read error. A file that
// shrank meanwhile ends early. (Huge pages would spare a large file most of
// its page faults, but where the kernel must compact memory for them their
// faults took longer than the small pages' in the first read of a process.)
bool readKnownSize(int fd, size_t size, std::string* text, std::string* why) {
    text->reserve(size + 1);
    text->resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, &(*text)[got], size - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *why = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        got += size_t(n);
    }
    text->resize(got);
    return true;
}

ReadFailure readAll(int fd, const struct stat& st, std::string* text, std::string* why) {
    text->clear();
    try {
        if (S_ISREG(st.st_mode)) {
            if (size_t(st.st_size) > kMaxFileBytes) {
                *why = sizeLimitText();
                return ReadFailure::kTooLarge;
            }
            if (!readKnownSize(fd, size_t(st.st_size), text, why)) {
                text->clear();
                return ReadFailure::kReadError;
            }
        }
        // What is left: all of a pipe, or what a file grew by meanwhile.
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

sarnex::ReadFailure readSceneDescriptor(int fd, std::string* text, std::string* why) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        return sarnex::ReadFailure::kReadError;
    }
    if (S_ISDIR(st.st_mode)) {
        return refuseKind(st, why);
    }
    return readAll(fd, st, text, why);
}

sarnex::ReadFailure readSceneText(const char* path, std::string* text, std::string* why, bool regularOnly) {
    using sarnex::ReadFailure;
    // Opening a FIFO for reading waits for a writer; a look first keeps
    // such a caller from waiting.
    struct stat st;
    if (regularOnly && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        const ReadFailure kind = refuseKind(st, why);
        if (kind == ReadFailure::kNone) {
            *why = "is not a regular file";
            return ReadFailure::kNotAFile;
        }
        return kind;
    }
    // O_NONBLOCK: a FIFO put there after the look does not wait either,
    // and is refused below.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        *why = std::strerror(errno);
        return ReadFailure::kCannotOpen;
    }
    ReadFailure result = ReadFailure::kReadError;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
    } else {
        result = refuseKind(st, why);
        if (result == ReadFailure::kNone && regularOnly && !S_ISREG(st.st_mode)) {
            *why = "is not a regular file";
            result = ReadFailure::kNotAFile;
        }
        if (result == ReadFailure::kNone) {
            result = readAll(fd, st, text, why);
        }
    }
    ::close(fd);
    return result;
}
