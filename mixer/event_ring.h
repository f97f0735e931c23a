// A bounded ring of plain records between one producer and one consumer, without a lock: the
// producer writes a slot and then publishes it by moving the write count; the consumer reads the
// slot and then frees it by moving the read count. Each count has one writer, so neither side
// ever waits for the other, and a full ring refuses the record instead of waiting. The slots are
// part of the ring itself: nothing is allocated once it exists.
//
// Threads: push on one thread at a time; pop and empty on one thread at a time (another). The
// mixer's thread pushes (its rules: mixer_engine.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename Record, std::size_t kCapacity>
class EventRing {
    static_assert((kCapacity & (kCapacity - 1)) == 0, "the capacity is a power of two");
    static_assert(std::is_trivially_copyable_v<Record>, "records are plain data");

public:
    // False, leaving the ring as it was, when it is full.
    bool push(const Record& record) {
        const std::uint64_t written = writeCount.load(std::memory_order_relaxed);
        if (written - readCount.load(std::memory_order_acquire) == kCapacity) return false;
        slots[written & (kCapacity - 1)] = record;
        writeCount.store(written + 1, std::memory_order_release);
        return true;
    }

    // The oldest record, or null when none waits; valid until pop.
    const Record* front() const {
        const std::uint64_t read = readCount.load(std::memory_order_relaxed);
        if (read == writeCount.load(std::memory_order_acquire)) return nullptr;
        return &slots[read & (kCapacity - 1)];
    }

    // Frees the record front answered.
    void pop() {
        readCount.store(readCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    bool full() const {
        return writeCount.load(std::memory_order_relaxed) -
                   readCount.load(std::memory_order_acquire) ==
               kCapacity;
    }

private:
    Record slots[kCapacity] = {};
    // Apart, so that the two sides do not share a cache line.
    alignas(64) std::atomic<std::uint64_t> writeCount{0};
    alignas(64) std::atomic<std::uint64_t> readCount{0};
};
