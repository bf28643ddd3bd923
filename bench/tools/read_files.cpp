// bench_read_files [--huge] FILE...: reads each file whole into freshly
// allocated memory with one read, as the reference a fresh process that
// loads a level is compared with. Exits 1 when a file cannot be read.
//
// With --huge the memory is mapped on a 2 MiB boundary and marked for
// transparent huge pages, as the level load maps its block data: the
// reference a load using huge pages is compared with when asking whether
// it gains over the read by the memory it reads into alone.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

unsigned char* HugeBuffer(size_t size, void** base, size_t* span) {
  *span = size + kHugePage;
  *base = mmap(nullptr, *span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (*base == MAP_FAILED) return nullptr;
  const uintptr_t start =
      (reinterpret_cast<uintptr_t>(*base) + kHugePage - 1) / kHugePage * kHugePage;
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<unsigned char*>(start);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long sum = 0;
  bool huge = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--huge") == 0) {
      huge = true;
      continue;
    }
    const int fd = open(argv[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    const size_t size = static_cast<size_t>(st.st_size);
    void* base = nullptr;
    size_t span = 0;
    const bool mapped = huge && size >= kHugePage;
    auto* buffer = mapped ? HugeBuffer(size, &base, &span)
                          : static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1));
    if (buffer == nullptr) return 1;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = read(fd, buffer + done, size - done);
      if (n <= 0) return 1;
      done += static_cast<size_t>(n);
    }
    close(fd);
    for (size_t k = 0; k < size; k += 4096) sum += buffer[k];
    if (mapped) {
      munmap(base, span);
    } else {
      std::free(buffer);
    }
  }
  // The sum keeps the reads from being optimised away.
  return sum == 0xFFFFFFFFFFFFFFFFul ? 2 : 0;
}
