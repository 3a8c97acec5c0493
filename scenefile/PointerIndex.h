// The index of each body or joint in the document being written, by its
// address: an open-addressing table that keeps its room from one document
// to the next. A std::map took an allocation for each entry and a walk down
// a tree for each lookup, which grew with the world faster than the world
// did (a tenth of writing 10,000 bodies). It takes the 48 bytes of the
// std::map that stood in Sarnex, so that Sarnex keeps the layout that
// programs built against libsarnex.so.1 know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scenefile {

template <typename T>
class PointerIndex {
public:
    // The index under `key`, 0 when it is new (as std::map's operator[]).
    int& operator[](const T* key) {
        if (!key) {
            return m_nullValue;
        }
        if (2 * (m_size + 1) > m_slots.size()) {
            rehash(m_slots.empty() ? 64 : 2 * m_slots.size());
        }
        Slot& slot = m_slots[place(key)];
        if (!slot.key) {
            slot.key = key;
            slot.value = 0;
            ++m_size;
        }
        return slot.value;
    }

    // The index under `key`, or `absent` where it has none.
    int at(const T* key, int absent) const {
        if (!key) {
            return m_nullValue;
        }
        if (m_size == 0) {
            return absent;
        }
        const Slot& slot = m_slots[place(key)];
        return slot.key ? slot.value : absent;
    }

    // Forgets every entry and makes room for `expected` (the room of a far
    // larger document before is let go).
    void clear(size_t expected = 0) {
        size_t room = 64;
        while (room < 2 * expected) {
            room *= 2;
        }
        if (m_slots.size() < room || m_slots.size() > 8 * room) {
            m_slots.assign(room, Slot{nullptr, 0});
        } else if (m_size > 0) {
            m_slots.assign(m_slots.size(), Slot{nullptr, 0});
        }
        m_size = 0;
        m_nullValue = 0;
    }

    size_t size() const { return m_size; }

private:
    struct Slot {
        const T* key;
        int value;
    };

    // The key's slot, or the empty one where it would go. The table is at
    // most half full, so there is always one.
    size_t place(const T* key) const {
        const size_t mask = m_slots.size() - 1;
        // Fibonacci hashing: the high bits of the product mix all of the
        // address's, of which the low ones are the same for every object.
        size_t i = size_t((uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_slots[i].key && m_slots[i].key != key) {
            i = (i + 1) & mask;
        }
        return i;
    }

    void rehash(size_t room) {
        std::vector<Slot> old(room, Slot{nullptr, 0});
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.key) {
                m_slots[place(slot.key)] = slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
    int m_nullValue = 0;
    int m_unused[3] = {0, 0, 0};  // up to the 48 bytes
};

}  // namespace scenefile
