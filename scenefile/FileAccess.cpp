// Reading scene files; see FileAccess.h.
#include "scenefile/FileAccess.h"

#include "scenefile/OnThreads.h"
#include "scenefile/SceneLimits.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

// Reads [at, at + n) of the file into `out`; the bytes read, fewer where
// the file ends first, or -1 with errno on an error.
ssize_t readStretch(int fd, char* out, size_t n, off_t at) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, n - got, at + off_t(got));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += size_t(r);
    }
    return ssize_t(got);
}

// The bytes from the descriptor's position on, as many as the file's size
// says, read on several threads, a stretch each (scenefile::textParts):
// most of a read from the page cache is the copy and, where the text lands
// in fresh memory, its page faults (about 7 us each on a virtual machine,
// 44,000 of them for 180 MB), and both divide among the threads. False on
// a read error. The position is left after what was read, as read()
// leaves it.
bool readInStretches(int fd, off_t start, size_t size, std::string* text, std::string* why) {
    const size_t want = size - size_t(start);
    const unsigned n = scenefile::textParts(want);
    const size_t page = 4096;
    const size_t stretch = ((want + n - 1) / n + page - 1) & ~(page - 1);
    auto begins = [&](unsigned i) { return std::min(want, size_t(i) * stretch); };
    auto length = [&](unsigned i) { return std::min(want, begins(i) + stretch) - begins(i); };
    std::vector<ssize_t> got(n, 0);
    std::vector<int> errors(n, 0);
    auto readInto = [&](char* out) {
        scenefile::onThreads(n, [&](unsigned i) {
            got[i] = readStretch(fd, out + begins(i), length(i), start + off_t(begins(i)));
            errors[i] = got[i] < 0 ? errno : 0;
        });
    };
#ifdef __cpp_lib_string_resize_and_overwrite
    // Each thread takes the page faults of its own stretch, and nothing
    // fills the text with zeros first.
    text->resize_and_overwrite(want, [&](char* out, size_t) {
        readInto(out);
        return want;
    });
#else
    // Without it the text is filled with zeros first, here.
    text->resize(want);
    readInto(&(*text)[0]);
#endif
    // A file that shrank meanwhile ends where the first short stretch does.
    size_t total = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (got[i] < 0) {
            *why = std::strerror(errors[i]);
            return false;
        }
        total += size_t(got[i]);
        if (size_t(got[i]) < length(i)) {
            break;
        }
    }
    text->resize(total);
    if (::lseek(fd, start + off_t(total), SEEK_SET) < 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

// A regular file's bytes read straight into the text, as many as its size
// says, rather than through a buffer; false on a read error. A file that
// shrank meanwhile ends early. (Huge pages would spare a large file most of
// its page faults, but where the kernel must compact memory for them their
// faults took longer than the small pages' in the first read of a process.)
bool readKnownSize(int fd, size_t size, std::string* text, std::string* why) {
    if (scenefile::textParts(size) > 1) {
        const off_t start = ::lseek(fd, 0, SEEK_CUR);
        if (start >= 0 && size_t(start) < size) {
            return readInStretches(fd, start, size, text, why);
        }
    }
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
