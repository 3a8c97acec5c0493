// Work split into a few independent parts, run on threads of their own.
#pragma once

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace scenefile {

// How many parts of about `part` bytes each `bytes` make, at most `most`
// and no more than the machine has cores; at least 1.
inline unsigned partsFor(size_t bytes, size_t part, unsigned most) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(
        std::max<size_t>(1, std::min<size_t>({size_t(most), size_t(cores), (bytes + part - 1) / part})));
}

// How many parts a pass over a text of `bytes` (a copy, a count) runs in:
// one below 4 MB, where starting threads costs more than it spares, else
// about 2 MB a part on up to eight threads.
inline unsigned textParts(size_t bytes) {
    return bytes < (size_t(4) << 20) ? 1 : partsFor(bytes, size_t(2) << 20, 8);
}

// f(i) for i in [0, n), each on a thread of its own but the first, which
// runs on the caller's; on the caller's also the parts no thread could be
// started for.
template <typename F>
void onThreads(unsigned n, F f) {
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        threads.reserve(n);
        for (; started < n; ++started) {
            threads.emplace_back([&f, started] { f(started); });
        }
    } catch (const std::system_error&) {
        // The rest run here.
    } catch (const std::bad_alloc&) {
    }
    for (unsigned i = started; i < n; ++i) {
        f(i);
    }
    f(0);
    for (std::thread& t : threads) {
        t.join();
    }
}

}  // namespace scenefile
