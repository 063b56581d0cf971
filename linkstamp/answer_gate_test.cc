#include "answer_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace linkstamp {
namespace {

TEST(AnswerGate, AnAnswerRunsWhileTheGateIsOpen) {
  AnswerGate gate;
  int runs = 0;
  EXPECT_TRUE(gate.pass([&] { ++runs; }));
  EXPECT_TRUE(gate.pass([&] { ++runs; }));
  EXPECT_EQ(runs, 2);
}

TEST(AnswerGate, NoAnswerRunsOnceTheGateIsClosed) {
  AnswerGate gate;
  gate.close();
  bool ran = false;
  EXPECT_FALSE(gate.pass([&] { ran = true; }));
  gate.close();  // closing again changes nothing
  EXPECT_FALSE(gate.pass([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

// An answer under way on another thread when the gate closes: close waits
// for it. The answer gives close a short real time to return early, which
// it would only do without waiting; with the wait, it cannot, and the
// answer goes on by itself.
TEST(AnswerGate, CloseWaitsOutAnAnswerUnderWay) {
  AnswerGate gate;
  std::mutex mutex;
  std::condition_variable changed;
  bool closeReturned = false;
  bool closeReturnedBeforeTheAnswerEnded = true;
  std::promise<void> inside;

  std::thread answer([&] {
    gate.pass([&] {
      inside.set_value();
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return closeReturned; });
      closeReturnedBeforeTheAnswerEnded = closeReturned;
    });
  });
  inside.get_future().wait();
  std::thread closer([&] {
    gate.close();
    std::lock_guard lock(mutex);
    closeReturned = true;
    changed.notify_all();
  });
  closer.join();
  answer.join();
  EXPECT_FALSE(closeReturnedBeforeTheAnswerEnded);
  EXPECT_FALSE(gate.pass([] {}));
}

}  // namespace
}  // namespace linkstamp
