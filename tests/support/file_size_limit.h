#pragma once
// Runs a piece of a test with the process's file size limit lowered, so that
// a write past it fails with EFBIG (SIGXFSZ is ignored meanwhile), and puts
// the limit and the signal's handling back afterwards.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace qe {

template <typename F>
auto WithFileSizeLimit(uint64_t limit, F run) -> decltype(run()) {
  struct FileSizeLimit {
    explicit FileSizeLimit(uint64_t bytes) {
      EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      struct rlimit limited = before;
      limited.rlim_cur = bytes;
      oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() {
      EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
      std::signal(SIGXFSZ, oldHandler);
    }
    struct rlimit before {};
    void (*oldHandler)(int) = nullptr;
  } scope(limit);
  return run();
}

}  // namespace qe
