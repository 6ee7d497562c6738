// Checks on the work budget of a reader: that its work grows in proportion to
// its input, and that a stop raised from another thread ends it at once.
// Both measure the budget's counters, never the clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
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

// read(work) is held a quarter of the way through its input, a second thread
// raises the stop flag, and the read goes on: it must end with little more
// work charged after the flag than one step of the reader. The point and the
// count come from the budget, so the check holds on a machine of any speed.
template <class F>
void expect_stop_lands(F read) {
    Work whole;
    read(whole);
    ASSERT_GT(whole.spent, 2 * kStopSlack) << "the input must take far more than a step to read";

    struct Hold {
        std::atomic<bool> stop{false}, held{false};
        const Work* work = nullptr;
        uint64_t spent = 0;  // when the reader was held
    } hold;
    Work work(&hold.stop);
    hold.work = &work;
    work.pause_at = whole.spent / 4;
    work.pause_arg = &hold;
    work.on_pause = [](void* arg) {
        Hold* h = static_cast<Hold*>(arg);
        h->spent = h->work->spent;
        h->held = true;
        while (!h->stop) std::this_thread::yield();
    };
    std::thread raiser([&hold] {
        while (!hold.held) std::this_thread::yield();
        hold.stop = true;
    });
    read(work);
    raiser.join();
    // The reader waited for the flag where it was held, so the work charged
    // to the caller's budget since is the work it did after the flag.
    EXPECT_TRUE(hold.held.load()) << "the read never reached a quarter of its work";
    EXPECT_TRUE(work.stopped());
    EXPECT_LE(work.spent - hold.spent, kStopSlack) << "work after the flag";
}

}  // namespace testkit
