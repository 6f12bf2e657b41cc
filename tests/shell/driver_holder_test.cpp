// The published driver: the clock it gives, the references it hands out,
// and replacements while other threads read the clock.

#include "shell/CDriverHolder.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace shelltest;

TEST(DriverHolder, ClockOfTheRunningDriverElseTheSystem)
{
    ManualDrvClock clock(0, COleDateTime(2020, 1, 2, 3, 4, 5));
    CDriverHolder holder;
    auto* driver = new FakeDriver(QStringLiteral("A"), 0, &clock);
    holder.Set(driver);
    EXPECT_TRUE(holder.IsDeviceReady());
    EXPECT_EQ(holder.GetTime().Format(QStringLiteral("%Y-%m-%d %H:%M:%S")), QStringLiteral("2020-01-02 03:04:05"));

    driver->SetState(DRV_NO_LINK);
    EXPECT_FALSE(holder.IsDeviceReady());
    const COleDateTime before = COleDateTime::GetCurrentTime();
    EXPECT_GE(DATE(holder.GetTime()), DATE(before)) << "a driver that does not run has no say";

    // A reference handed out keeps the driver beyond its replacement.
    {
        CDrvPtr held = holder.Acquire();
        holder.Set(nullptr);
        EXPECT_EQ(FakeDriver::alive.load(), 1);
        EXPECT_EQ(held->GetRefCount(), 1);
    }
    EXPECT_EQ(FakeDriver::alive.load(), 0);
}

TEST(DriverHolder, ReplacementsWhileWorkersReadTheClock)
{
    CDriverHolder holder;
    holder.Set(new FakeDriver);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (holder.GetTime().GetStatus() == COleDateTime::valid)
                    ++reads;
                if (CDrvPtr held = holder.Acquire())
                    held->GetDeviceName();
            }
        });
    }
    // Swaps go on until the readers have been inside many times.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; (i < 500 || reads.load() < 1000) && std::chrono::steady_clock::now() < deadline; ++i)
        holder.Set(i % 7 == 0 ? nullptr : new FakeDriver);
    stop = true;
    for (std::thread& w : workers)
        w.join();
    holder.Set(nullptr);
    EXPECT_GE(reads.load(), 1000);
    EXPECT_EQ(FakeDriver::alive.load(), 0) << "every driver released once";
}
