#pragma once
// A named pipe (FIFO) standing where a level file is expected, and a guard
// that runs code which must not wait on it. Opening a FIFO for reading waits
// for a writer, and reading one waits for data, so code that treats it as a
// file hangs; the guard then plays the writer so that the test fails instead
// of hanging with it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace qe {
namespace fixture {

// Creates a FIFO at `path`; false when the file system cannot hold one.
inline bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

// Runs `work` on a thread and returns true when it finishes within a few
// seconds without anybody writing to `fifo`. Otherwise opens and closes
// `fifo` for writing until `work` returns (a reader blocked in open goes on,
// one blocked in read sees the end of the file), and returns false.
inline bool FinishesWithoutWaitingOn(const std::string& fifo, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  const bool finished = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  thread.join();
  return finished;
}

}  // namespace fixture
}  // namespace qe
