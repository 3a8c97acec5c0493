// Writing a file as trusted tools do; see SafeFile.h.
#include "scenefile/SafeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const std::string& text, int* error) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// The temporary file of the write in progress, removed by the handlers of
// the signals that end the process, so that an interrupted write leaves
// nothing behind. One write at a time: the program has one thread.
char g_temporary[PATH_MAX + 32];

extern "C" void removeTemporaryAndDie(int signal) {
    if (g_temporary[0]) {
        ::unlink(g_temporary);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// While a temporary file exists: a file size limit makes write() fail
// with EFBIG instead of killing the process with SIGXFSZ, and the usual
// ending signals remove the file first.
class TemporaryGuard {
public:
    explicit TemporaryGuard(const std::string& path) {
        std::strncpy(g_temporary, path.c_str(), sizeof g_temporary - 1);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_saved[0]);
        struct sigaction remove = {};
        remove.sa_handler = removeTemporaryAndDie;
        for (int i = 1; i < kSignals; ++i) {
            ::sigaction(kEnding[i], nullptr, &m_saved[i]);
            if (m_saved[i].sa_handler == SIG_DFL) {
                ::sigaction(kEnding[i], &remove, nullptr);
            }
        }
    }
    ~TemporaryGuard() {
        for (int i = 0; i < kSignals; ++i) {
            ::sigaction(kEnding[i], &m_saved[i], nullptr);
        }
        g_temporary[0] = '\0';
    }

private:
    static const int kSignals = 5;
    static constexpr int kEnding[kSignals] = {SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction m_saved[kSignals];
};
constexpr int TemporaryGuard::kEnding[];

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows a chain of symbolic links to the path they end at, which need
// not exist. False (with errno set) for a loop or an unreadable link.
bool followLinks(const std::string& path, std::string* target) {
    std::string p = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            *target = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        std::string link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), &link[0], link.size());
        if (n <= 0) {
            errno = n == 0 ? ENOENT : errno;
            return false;
        }
        link.resize(size_t(n));
        p = link[0] == '/' ? link : folderOf(p) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

std::string failure(const char* path, const char* step, int error, const char* about) {
    return std::string("Could not write file ") + path + " (" + step + ": " + std::strerror(error) + ")" +
           about;
}

// Pipes, devices and the like take the text as it comes.
bool writeDirectly(const char* path, const std::string& text, std::string* message) {
    const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        *message = std::string("Could not open file ") + path + " for writing";
        return false;
    }
    int error = 0;
    bool ok;
    {
        TemporaryGuard sizeLimit("");
        ok = writeAll(fd, text, &error);
    }
    if (::close(fd) != 0 && ok && errno != EINVAL && errno != EINTR) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        *message = failure(path, "write", error, "");
    }
    return ok;
}

mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The text into the temporary file; 0 or the error, with the failed step.
int fillTemporary(int fd, const std::string& text, const char** step) {
    int error = 0;
    if (!writeAll(fd, text, &error)) {
        *step = "write";
        return error;
    }
    if (::fsync(fd) != 0) {
        *step = "flush";
        return errno;
    }
    return 0;
}

// A file with other hard links keeps its identity: the text is copied
// into it once the temporary file holds all of it.
int rewriteInPlace(const std::string& target, const std::string& text, const char** step) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *step = "open";
        return errno;
    }
    int error = 0;
    if (!writeAll(fd, text, &error)) {
        *step = "write";
    } else if (::ftruncate(fd, off_t(text.size())) != 0) {
        *step = "truncate";
        error = errno;
    } else if (::fsync(fd) != 0) {
        *step = "flush";
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        *step = "close";
        error = errno;
    }
    return error;
}

}  // namespace

bool writeFileSafely(const char* path, const std::string& text, std::string* message) {
    struct stat st;
    const bool exists = ::stat(path, &st) == 0;
    if (!exists && errno != ENOENT && errno != ELOOP) {
        *message = std::string("Could not open file ") + path + " for writing";
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        *message = std::string("Could not open file ") + path + " for writing";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return writeDirectly(path, text, message);
    }
    std::string target;
    if (!followLinks(path, &target)) {
        *message = std::string("Could not open file ") + path + " for writing (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat old;
    if (exists && (::stat(target.c_str(), &old) != 0 || old.st_dev != st.st_dev || old.st_ino != st.st_ino)) {
        // A link that only the kernel can follow (/dev/stdout, /proc/self/fd/1)
        // to a regular file.
        return writeDirectly(path, text, message);
    }

    std::string temporary = folderOf(target) + "/.scene-XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        *message = std::string("Could not open file ") + path + " for writing";
        return false;
    }
    const char* about = exists ? "; the old file is unchanged" : "; no file was written";
    const char* step = nullptr;
    int error = 0;
    {
        TemporaryGuard guard(temporary);
        if (exists) {
            // Owner first: changing it clears the set-id bits of the mode.
            if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
                ::fchown(fd, st.st_uid, st.st_gid) != 0) {
                (void)::fchown(fd, uid_t(-1), st.st_gid);
            }
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            ::fchmod(fd, creationMode());
        }
        error = fillTemporary(fd, text, &step);
        if (::close(fd) != 0 && error == 0) {
            step = "close";
            error = errno;
        }
        if (error == 0 && exists && st.st_nlink > 1) {
            error = rewriteInPlace(target, text, &step);
            if (error != 0) {
                // The old file may be cut; the whole new text survives.
                *message =
                    failure(path, step, error, "; it may be partly written, the new text is in ") + temporary;
                g_temporary[0] = '\0';
                return false;
            }
            ::unlink(temporary.c_str());
            return true;
        }
        if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
            step = "replace";
            error = errno;
        }
        if (error != 0) {
            ::unlink(temporary.c_str());
        }
    }
    if (error != 0) {
        *message = failure(path, step, error, about);
        return false;
    }
    return true;
}
