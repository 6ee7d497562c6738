// Checks on the work budget of a reader: that its work grows in proportion to
// its input, and that a stop raised from another thread ends it at once.
// Both measure the budget's counters, never the clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/work.h"

namespace testkit {

// Work done after a stop was seen, at most: one inflate step or one record.
inline constexpr uint64_t kStopSlack = uint64_t(4) << 20;

// spent_at(size) is the work of reading an input of that size; at 2, 4 and 8
// times `n` it grows at most 2.2, 4.5 and 9 times.
template <class F>
void expect_linear_work(F spent_at, uint64_t n) {
    const double base = static_cast<double>(spent_at(n));
    ASSERT_GT(base, 0);
    const double most[] = {2.2, 4.5, 9};
    for (int i = 0; i < 3; ++i) {
        const uint64_t k = uint64_t(2) << i;
        EXPECT_LE(static_cast<double>(spent_at(n * k)) / base, most[i]) << "input x" << k;
    }
}

// read(work) runs while a second thread raises the stop flag a moment after
// it starts: the reading ends well short of the work a whole read takes, and
// little is charged once the flag is up. The file must take far longer than
// that moment to read.
template <class F>
void expect_stop_lands(F read) {
    Work whole;
    read(whole);
    std::atomic<bool> stop{false};
    Work work(&stop);
    std::thread raiser([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    read(work);
    raiser.join();
    EXPECT_LT(work.spent, whole.spent / 2) << "read before the stop";
    EXPECT_LE(work.after_stop, kStopSlack);
}

}  // namespace testkit
