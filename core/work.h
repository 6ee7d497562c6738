// One budget of work for reading one document. Every stage of a reader
// charges what it costs (bytes inflated, objects, tokens, glyphs, records,
// cells, strings, table entries) to the same counter, and the same call
// carries the stop flag, so one check bounds the whole read and ends it on a
// stop, as SQLite's progress handler does for a statement. Tests read `spent`
// to measure the work a read did, not the clock.
#pragma once

#include <atomic>
#include <cstdint>

struct Work {
    // Units are roughly "one byte touched": an object or record charges its
    // size, a table entry or glyph a small constant.
    static constexpr uint64_t kDefaultLimit = 4ull << 30;

    uint64_t limit = kDefaultLimit;
    uint64_t spent = 0;
    // Work charged after the stop flag was first seen raised; a stop test
    // asserts it stays small.
    uint64_t after_stop = 0;
    const std::atomic<bool>* cancel = nullptr;

    Work() = default;
    explicit Work(const std::atomic<bool>* stop, uint64_t max = kDefaultLimit) : limit(max), cancel(stop) {}

    bool stop_raised() const { return cancel && cancel->load(std::memory_order_relaxed); }

    // For tests: the first charge that brings `spent` to `pause_at` calls
    // on_pause(pause_arg) on the reading thread before it looks at the stop
    // flag, so a test can hold a reader at a known point of a file, raise the
    // flag from another thread, and count the work done after it.
    uint64_t pause_at = UINT64_MAX;
    void (*on_pause)(void*) = nullptr;
    void* pause_arg = nullptr;

    // Charges n units; false once the budget is spent or a stop is raised,
    // and the caller then ends its loop keeping what it has.
    bool charge(uint64_t n) {
        spent += n;
        if (spent >= pause_at && on_pause) {
            void (*f)(void*) = on_pause;
            on_pause = nullptr;
            f(pause_arg);
        }
        if (stop_raised()) {
            stopped_ = true;
            after_stop += n;
            return false;
        }
        return spent <= limit;
    }

    bool exhausted() const { return spent > limit; }
    bool stopped() const { return stopped_ || stop_raised(); }
    // Neither spent nor stopped: the loop may go on.
    bool ok() const { return !exhausted() && !stopped(); }
    uint64_t left() const { return spent >= limit ? 0 : limit - spent; }

private:
    bool stopped_ = false;
};
