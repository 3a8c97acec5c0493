// Writing a file as trusted tools do; see SafeFile.h.
#include "scenefile/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// ---- signals ---------------------------------------------------------------

// Named temporary files of the writes in progress, removed by the handlers
// of the signals that end the process, so that an interrupted write leaves
// nothing behind. Only where the file system has no unnamed files: those
// vanish with the process whatever ends it.
const int kSlots = 4;
char g_named[kSlots][PATH_MAX + 32];

extern "C" void removeNamedAndDie(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (g_named[i][0]) {
            ::unlink(g_named[i]);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int kEndingCount = int(sizeof kEnding / sizeof kEnding[0]);

// While any write is open: a file size limit makes write() fail with EFBIG
// instead of killing the process with SIGXFSZ, and the usual ending signals
// remove the named temporary files first. Set up by the first write that
// opens and put back by the last that closes.
int g_openWrites = 0;
struct sigaction g_savedSizeLimit;
struct sigaction g_savedEnding[kEndingCount];

void writeOpened() {
    if (g_openWrites++ > 0) {
        return;
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &g_savedSizeLimit);
    struct sigaction remove = {};
    remove.sa_handler = removeNamedAndDie;
    for (int i = 0; i < kEndingCount; ++i) {
        ::sigaction(kEnding[i], nullptr, &g_savedEnding[i]);
        if (g_savedEnding[i].sa_handler == SIG_DFL) {
            ::sigaction(kEnding[i], &remove, nullptr);
        }
    }
}

void writeClosed() {
    if (--g_openWrites > 0) {
        return;
    }
    ::sigaction(SIGXFSZ, &g_savedSizeLimit, nullptr);
    for (int i = 0; i < kEndingCount; ++i) {
        ::sigaction(kEnding[i], &g_savedEnding[i], nullptr);
    }
}

int takeSlot(const std::string& path) {
    for (int i = 0; i < kSlots; ++i) {
        if (!g_named[i][0] && path.size() < sizeof g_named[i]) {
            std::memcpy(g_named[i], path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int* slot) {
    if (*slot >= 0) {
        g_named[*slot][0] = '\0';
        *slot = -1;
    }
}

// The ending signals wait while a temporary file has a name for a moment.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : kEnding) {
            sigaddset(&held, s);
        }
        pthread_sigmask(SIG_BLOCK, &held, &m_saved);
    }
    ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }

private:
    sigset_t m_saved;
};

// ---- paths -----------------------------------------------------------------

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

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "is a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device";
    }
    return "is not a regular file";
}

// All of [p, p + left) written at the file's position, or at `at` when it
// is given.
bool writeAll(int fd, const char* p, size_t left, int* error, off_t at = -1) {
    while (left > 0) {
        const ssize_t n = at < 0 ? ::write(fd, p, left) : ::pwrite(fd, p, left, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        p += n;
        left -= size_t(n);
        at += at < 0 ? 0 : off_t(n);
    }
    return true;
}

// The name the finished text takes for the moment before it replaces the
// target: short whatever the target's name, and the same for each save of
// one target, so that a save finds and removes one that kill -9 left there.
std::string temporaryName(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string temporary = folderOf(target) + "/.scene-";
    for (int i = 0; i < 8; ++i, hash /= 36) {
        temporary += letters[hash % 36];
    }
    return temporary + "~";
}

// Writeback of what was written starts at once, so that the flush at the
// end waits for the last part only. Each of the text sink's pieces (a
// little under 256 KiB) starts its own: a larger step let every other one
// wait for the flush. Small writes wait until there are 64 KiB.
const size_t kWritebackStep = size_t(64) << 10;

// Gives the buffer room for `room` bytes, as a new one of just that size
// where it has less: reserve() would double a buffer that lacks a little,
// and buffers handed round would grow without end.
void makeRoom(std::string* buffer, size_t room) {
    if (buffer->capacity() < room) {
        std::string fresh;
        fresh.reserve(room);
        buffer->swap(fresh);
    }
}

// Buffers of the pieces, kept between writes: a save's pieces then land in
// memory that is mapped already, where fresh buffers cost a page fault for
// each 4 KiB written into them (about 190 faults in each save of 1.8 MB).
// A few, none larger than a megabyte.
class KeptBuffers {
public:
    std::string take(size_t room) {
        std::string buffer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_buffers.empty()) {
                buffer.swap(m_buffers.back());
                m_buffers.pop_back();
            }
        }
        makeRoom(&buffer, room);
        return buffer;
    }
    void keep(std::string&& buffer) {
        if (buffer.capacity() < 4096 || buffer.capacity() > kLargest) {
            return;
        }
        buffer.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_buffers.size() < kCount) {
            m_buffers.push_back(std::move(buffer));
        }
    }

private:
    // The caller's, two waiting and the one being written.
    static constexpr size_t kCount = 4;
    static constexpr size_t kLargest = size_t(1) << 20;
    std::mutex m_mutex;
    std::vector<std::string> m_buffers;
};

// Never destroyed, so that a write may go on while the process ends.
KeptBuffers& keptBuffers() {
    static KeptBuffers* kept = new KeptBuffers;
    return *kept;
}

// The threads that write temporary files, parked between writes: starting
// one for each write cost 0.03 to 0.1 ms of a 1.8 MB save's 3 ms. A write
// takes a parked one, or starts one while there are fewer than four; a
// fifth write at the same moment writes its pieces itself. Never
// destroyed, so that a write may go on while the process ends (a write
// from an exit handler finds its thread waiting). A forked child has none
// of its parent's threads, and their locks may be held for ever: its first
// write makes a set of its own.
class WriterThreads {
public:
    static WriterThreads& get() {
        const pid_t pid = ::getpid();
        WriterThreads* current = s_current.load(std::memory_order_acquire);
        while (!current || current->m_pid != pid) {
            // The parent's set stays as it was, reachable from the new one.
            WriterThreads* fresh = new WriterThreads(pid, current);
            if (s_current.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) {
                return *fresh;
            }
            delete fresh;
        }
        return *current;
    }

    // Runs `job` on a thread of the set. False where none is free and no
    // other can be started (the job is dropped).
    bool run(std::function<void()>&& job) {
        Parked* parked = nullptr;
        bool started = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_waiting.empty()) {
                parked = m_waiting.back();
                m_waiting.pop_back();
            } else if (m_threads.size() < kMost) {
                m_threads.emplace_back(new Parked);
                parked = m_threads.back().get();
                started = true;
            }
        }
        if (!parked) {
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(parked->mutex);
            parked->job = std::move(job);
        }
        if (!started) {
            parked->wake.notify_one();
            return true;
        }
        try {
            std::thread([this, parked] { serve(parked); }).detach();
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_threads.begin(); it != m_threads.end(); ++it) {
                if (it->get() == parked) {
                    m_threads.erase(it);
                    break;
                }
            }
            return false;
        }
        return true;
    }

private:
    struct Parked {
        std::mutex mutex;
        std::condition_variable wake;
        std::function<void()> job;
    };

    WriterThreads(pid_t pid, WriterThreads* parent) : m_pid(pid), m_parent(parent) {}

    [[noreturn]] void serve(Parked* parked) {
        // The signals that end the process are the writing thread's to
        // handle.
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kEnding) {
            sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, nullptr);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(parked->mutex);
                parked->wake.wait(lock, [parked] { return bool(parked->job); });
            }
            // The job stays where the set can reach it while it runs (a
            // forked child's leak check looks for what it holds there).
            parked->job();
            {
                std::lock_guard<std::mutex> lock(parked->mutex);
                parked->job = nullptr;  // what it holds goes before the thread waits
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting.push_back(parked);
        }
    }

    static constexpr size_t kMost = 4;
    static std::atomic<WriterThreads*> s_current;
    const pid_t m_pid;
    WriterThreads* const m_parent;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Parked>> m_threads;
    std::vector<Parked*> m_waiting;
};

std::atomic<WriterThreads*> WriterThreads::s_current{nullptr};

}  // namespace

// The pieces of a temporary file go to the disk on a writer thread, so
// that making the text, copying it into the system and the disk's
// writeback overlap. At most two pieces wait: copies of the caller's, or
// the caller's own buffers, taken whole. The thread's state is shared with
// it, so that after a commit it can drop the replaced file on its own
// (release) while the caller goes on.
class SafeFileWriter::Background {
public:
    // Null where no thread can write the file.
    static std::unique_ptr<Background> start(int fd) {
        std::shared_ptr<State> state = std::make_shared<State>(fd);
        if (!WriterThreads::get().run([state] { run(*state); })) {
            return nullptr;
        }
        return std::unique_ptr<Background>(new Background(std::move(state)));
    }
    // Unless it was released, waits until the thread is done with the
    // file, which the caller closes next.
    ~Background() {
        if (!m_released) {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            m_state->closing = true;
            m_state->work.notify_one();
            m_state->done.wait(lock, [this] { return m_state->finished; });
        }
        keepSpares();
    }

    // False once a write failed.
    bool put(const char* data, size_t size) {
        std::string piece;
        if (!waitForRoom(&piece)) {
            return false;
        }
        piece.assign(data, size);
        queue(std::move(piece));
        return true;
    }

    // Takes the first n bytes of *text with its buffer; *text keeps the
    // rest, in a buffer of the same size.
    bool take(std::string* text, size_t n) {
        std::string rest;
        if (!waitForRoom(&rest)) {
            return false;
        }
        makeRoom(&rest, text->capacity());
        rest.assign(*text, n, std::string::npos);
        text->resize(n);
        text->swap(rest);
        queue(std::move(rest));
        return true;
    }

    // The first write's error, once it failed (0 until then).
    int error() {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->error;
    }

    // The end of the writes: the pieces still waiting are written here,
    // beside the one the thread is writing, since the caller would only
    // wait for them; then the thread's. Their writeback starts before the
    // wait, and the thread leaves its last piece's to the flush that
    // follows. 0 or the first write's error.
    int finish() {
        std::deque<Piece> left;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            left.swap(m_state->queue);
            m_state->finishing = true;
        }
        int error = 0;
        for (const Piece& piece : left) {
            if (error == 0 && !writeAllAt(m_state->fd, piece.text, piece.offset, &error)) {
                break;
            }
        }
        if (error == 0 && !left.empty()) {
            const off_t end = left.back().offset + off_t(left.back().text.size());
            ::sync_file_range(m_state->fd, left.front().offset, end - left.front().offset,
                              SYNC_FILE_RANGE_WRITE);
        }
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            m_state->done.wait(lock, [this] { return !m_state->busy; });
            if (m_state->error == 0) {
                m_state->error = error;
            }
            error = m_state->error;
        }
        for (Piece& piece : left) {
            keptBuffers().keep(std::move(piece.text));
        }
        keepSpares();
        return error;
    }

    // After a commit (everything written): the thread closes `fd`, which
    // holds the replaced file, and ends without being waited for. Where the
    // replaced file had no other name, closing it frees its blocks, which
    // takes about as long as writing them did.
    void release(int fd) {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->released = fd;
            m_state->closing = true;
        }
        m_state->work.notify_one();
        m_released = true;
    }

private:
    struct Piece {
        std::string text;
        off_t offset;
    };
    struct State {
        explicit State(int fd) : fd(fd) {}
        int fd;
        std::mutex mutex;
        std::condition_variable work;  // the thread waits for a piece
        std::condition_variable done;  // the caller waits for room, or for the last piece
        std::deque<Piece> queue;
        std::vector<std::string> spare;
        bool busy = false;  // a piece is being written
        bool closing = false;
        std::atomic<bool> finishing{false};  // the caller writes the rest and flushes
        bool finished = false;               // the thread is done with the file
        int error = 0;
        int released = -1;
    };

    explicit Background(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    static bool writeAllAt(int fd, const std::string& text, off_t offset, int* error) {
        return writeAll(fd, text.data(), text.size(), error, offset);
    }

    // Waits until a piece may be queued; *piece gets a spare buffer.
    bool waitForRoom(std::string* piece) {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->done.wait(lock, [this] { return m_state->queue.size() < 2 || m_state->error != 0; });
        if (m_state->error != 0) {
            return false;
        }
        if (!m_state->spare.empty()) {
            piece->swap(m_state->spare.back());
            m_state->spare.pop_back();
            return true;
        }
        lock.unlock();
        *piece = keptBuffers().take(0);
        return true;
    }

    // The spare buffers, for later writes.
    void keepSpares() {
        std::vector<std::string> spare;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            spare.swap(m_state->spare);
        }
        for (std::string& buffer : spare) {
            keptBuffers().keep(std::move(buffer));
        }
    }

    // Notified after the lock is let go, so that the thread does not wake
    // only to wait for it.
    void queue(std::string&& text) {
        const off_t offset = m_queued;
        m_queued += off_t(text.size());
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->queue.push_back(Piece{std::move(text), offset});
        }
        m_state->work.notify_one();
    }

    static void run(State& s) {
        off_t flushedUpTo = 0;
        std::unique_lock<std::mutex> lock(s.mutex);
        for (;;) {
            s.work.wait(lock, [&s] { return !s.queue.empty() || s.closing; });
            if (s.queue.empty()) {
                break;
            }
            Piece piece = std::move(s.queue.front());
            s.queue.pop_front();
            s.busy = true;
            lock.unlock();
            int error = 0;
            const bool ok = writeAllAt(s.fd, piece.text, piece.offset, &error);
            const off_t written = piece.offset + off_t(piece.text.size());
            if (ok && size_t(written - flushedUpTo) >= kWritebackStep &&
                !s.finishing.load(std::memory_order_relaxed)) {
                ::sync_file_range(s.fd, flushedUpTo, written - flushedUpTo, SYNC_FILE_RANGE_WRITE);
                flushedUpTo = written;
            }
            lock.lock();
            s.busy = false;
            s.spare.push_back(std::move(piece.text));
            if (!ok) {
                s.error = error;
                s.queue.clear();
            }
            lock.unlock();
            s.done.notify_one();
            lock.lock();
        }
        const int released = s.released;
        s.finished = true;
        lock.unlock();
        s.done.notify_one();
        if (released >= 0) {
            ::close(released);
        }
    }

    std::shared_ptr<State> m_state;
    bool m_released = false;
    off_t m_queued = 0;  // where the next piece goes in the file
};

// ---- the writer --------------------------------------------------------------

SafeFileWriter::SafeFileWriter() = default;

SafeFileWriter::~SafeFileWriter() {
    discard();
}

bool SafeFileWriter::refuse(const std::string& reason) {
    m_failure = "Could not open file " + m_path + " for writing (" + reason + ")";
    return false;
}

bool SafeFileWriter::open(const char* path, WriteTargets targets) {
    discard();
    m_failure.clear();
    m_notice.clear();
    m_path = path;
    struct stat st;
    const bool exists = ::stat(path, &st) == 0;
    if (!exists && errno != ENOENT && errno != ELOOP) {
        return refuse(std::strerror(errno));
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return refuse(std::strerror(EISDIR));
    }
    if (exists && !S_ISREG(st.st_mode)) {
        if (targets == WriteTargets::kRegularFiles) {
            return refuse(std::string(kindOf(st.st_mode)) + ", not a regular file");
        }
        return openDirect(path);
    }
    std::string target;
    if (!followLinks(path, &target)) {
        return refuse(std::strerror(errno));
    }
    struct stat old;
    if (exists && (::stat(target.c_str(), &old) != 0 || old.st_dev != st.st_dev || old.st_ino != st.st_ino)) {
        // A link that only the kernel can follow (/dev/stdout,
        // /proc/self/fd/1) to a regular file, which cannot be replaced.
        if (targets == WriteTargets::kRegularFiles) {
            return refuse("a link that leads to no file of its own");
        }
        return openDirect(path);
    }
    return openTemporary(target, exists, st);
}

bool SafeFileWriter::openDescriptor(int fd, const char* name) {
    discard();
    m_failure.clear();
    m_notice.clear();
    m_path = name;
    m_fd = fd;
    m_ownsDescriptor = false;
    m_mode = Mode::kDirect;
    writeOpened();
    return true;
}

// Pipes, devices and the like take the text as it comes.
bool SafeFileWriter::openDirect(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return refuse(std::strerror(errno));
    }
    m_fd = fd;
    m_ownsDescriptor = true;
    m_mode = Mode::kDirect;
    writeOpened();
    return true;
}

bool SafeFileWriter::openTemporary(const std::string& target, bool exists, const struct stat& old) {
    const std::string folder = folderOf(target);
    // An unnamed file needs /proc to be given its name at the end.
    int fd = -1;
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return refuse(std::strerror(errno));
        }
    }
    writeOpened();
    if (fd >= 0) {
        m_mode = Mode::kUnnamed;
        // What kill -9 may have left of an earlier save of this file.
        ::unlink(temporaryName(target).c_str());
    } else {
        // mkostemp's six letters; then the ending signals remove it.
        std::string name = folder + "/.scene-XXXXXX";
        fd = ::mkostemp(&name[0], O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            writeClosed();
            return refuse(std::strerror(error));
        }
        m_temporary = name;
        m_slot = takeSlot(name);
        m_mode = Mode::kNamed;
        if (!exists) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
    }
    m_fd = fd;
    m_target = target;
    m_exists = exists;
    m_otherLinks = exists && old.st_nlink > 1 ? (unsigned long)(old.st_nlink - 1) : 0;
    if (exists) {
        // Owner first: changing it clears the set-id bits of the mode.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            (void)::fchown(fd, uid_t(-1), old.st_gid);
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    // Where no thread can be started, the pieces are written here.
    m_background = Background::start(fd);
    return true;
}

bool SafeFileWriter::write(const char* data, size_t size) {
    if (m_mode == Mode::kClosed) {
        return false;
    }
    if (m_background) {
        if (!m_background->put(data, size)) {
            return failWrite("write", m_background->error());
        }
        return true;
    }
    int error = 0;
    if (!writeAll(m_fd, data, size, &error)) {
        return failWrite("write", error);
    }
    return true;
}

bool SafeFileWriter::writeFront(std::string* text, size_t n) {
    bool ok = false;
    if (m_mode != Mode::kClosed && m_background) {
        if (m_background->take(text, n)) {
            return true;
        }
        failWrite("write", m_background->error());
    } else {
        ok = write(text->data(), n);
    }
    text->erase(0, n);
    return ok;
}

// What a failed write leaves: a pipe or a device has no old file to keep.
const char* SafeFileWriter::aboutOldFile() const {
    if (m_mode == Mode::kDirect) {
        return "";
    }
    return m_exists ? "; the old file is unchanged" : "; no file was written";
}

bool SafeFileWriter::failWrite(const char* step, int error) {
    m_failure = std::string("Could not write file ") + m_path + " (" + step + ": " + std::strerror(error) +
                ")" + aboutOldFile();
    discard();
    return false;
}

void SafeFileWriter::abandon(const char* reason) {
    if (m_mode == Mode::kClosed) {
        return;
    }
    m_failure = std::string("Could not write file ") + m_path + " (" + reason + ")" + aboutOldFile();
    discard();
}

// The temporary file, flushed, takes the target's name in one rename. An
// unnamed one gets its name first, while the ending signals wait: only
// kill -9 between those two calls can leave it, with the whole new text,
// and the next save of the same file removes it.
bool SafeFileWriter::replaceTarget(const char** step, int* error, int* replaced) {
    if (::fsync(m_fd) != 0) {
        *step = "flush";
        *error = errno;
        return false;
    }
    EndingSignalsHeld held;
    if (m_mode == Mode::kUnnamed) {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
        const std::string name = temporaryName(m_target);
        bool named = ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!named && errno == EEXIST && ::unlink(name.c_str()) == 0) {
            named = ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        }
        if (!named) {
            *step = "name";
            *error = errno;
            return false;
        }
        m_temporary = name;
    } else {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            *step = "close";
            *error = errno;
            return false;
        }
    }
    // The file the rename replaces, held so that the thread can drop it
    // afterwards (nothing is opened: O_PATH only holds the inode).
    const int old = m_background ? ::open(m_target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        *step = "replace";
        *error = errno;
        if (old >= 0) {
            ::close(old);
        }
        return false;
    }
    m_temporary.clear();
    *replaced = old;
    return true;
}

bool SafeFileWriter::commit() {
    if (m_mode == Mode::kClosed) {
        if (m_failure.empty()) {
            m_failure = "Could not write file " + m_path + " (it was not opened)";
        }
        return false;
    }
    if (m_mode == Mode::kDirect) {
        if (m_ownsDescriptor && ::close(m_fd) != 0 && errno != EINVAL && errno != EINTR) {
            m_fd = -1;
            return failWrite("write", errno);
        }
        m_fd = -1;
        m_mode = Mode::kClosed;
        writeClosed();
        return true;
    }
    const int written = m_background ? m_background->finish() : 0;
    if (written != 0) {
        return failWrite("write", written);
    }
    const char* step = nullptr;
    int error = 0;
    int replaced = -1;
    if (!replaceTarget(&step, &error, &replaced)) {
        return failWrite(step, error);
    }
    if (m_background) {
        m_background->release(replaced);
    }
    if (m_otherLinks > 0) {
        m_notice = m_path + " is a file of its own now: " +
                   (m_otherLinks == 1 ? std::string("its other hard link keeps")
                                      : "its " + std::to_string(m_otherLinks) + " other hard links keep") +
                   " the old text";
    }
    discard();
    return true;
}

// Closes what is open and removes the temporary file: the old file stays.
void SafeFileWriter::discard() {
    if (m_mode == Mode::kClosed) {
        return;
    }
    const int error = errno;
    m_background.reset();
    if (m_fd >= 0 && (m_mode != Mode::kDirect || m_ownsDescriptor)) {
        ::close(m_fd);
    }
    m_fd = -1;
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    releaseSlot(&m_slot);
    m_mode = Mode::kClosed;
    writeClosed();
    errno = error;
}

std::string SafeFileWriter::pieceBuffer(size_t room) {
    return keptBuffers().take(room);
}

void SafeFileWriter::keepPieceBuffer(std::string&& buffer) {
    keptBuffers().keep(std::move(buffer));
}

bool writeFileSafely(const char* path, const std::string& text, std::string* failure, WriteTargets targets,
                     std::string* notice) {
    SafeFileWriter file;
    if (file.open(path, targets) && file.write(text.data(), text.size()) && file.commit()) {
        if (notice) {
            *notice = file.notice();
        }
        return true;
    }
    *failure = file.failure();
    return false;
}
