// bench_read_files FILE...: reads each file whole into freshly allocated
// memory with one read, as the reference a fresh process that loads a level
// is compared with. Exits 1 when a file cannot be read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  unsigned long sum = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    const size_t size = static_cast<size_t>(st.st_size);
    auto* buffer = static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1));
    size_t done = 0;
    while (done < size) {
      const ssize_t n = read(fd, buffer + done, size - done);
      if (n <= 0) return 1;
      done += static_cast<size_t>(n);
    }
    close(fd);
    for (size_t k = 0; k < size; k += 4096) sum += buffer[k];
    std::free(buffer);
  }
  // The sum keeps the reads from being optimised away.
  return sum == 0xFFFFFFFFFFFFFFFFul ? 2 : 0;
}
