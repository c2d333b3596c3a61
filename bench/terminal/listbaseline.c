/* The floor of `jotterly list`: num, created and title of every record of a
 * notes file read through one mapping of the whole file and printed as
 * `cut` would print them, position, date and title separated by tabs, the
 * fill of spaces left out, the bytes as they are (no code page, no escapes).
 *   jotterly-list-baseline FILE */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 10052, kCreated = 2, kCreatedSize = 10, kTitle = 10012, kTitleSize = 40 };

static size_t trimmed(const char* field, size_t width) {
  while (width > 0 && field[width - 1] == ' ')
    --width;
  return width;
}

int main(int argc, char* argv[]) {
  if (argc != 2)
    return 2;
  const int fd = open(argv[1], O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0)
    return 1;
  const size_t size = (size_t)info.st_size;
  const char* file = size ? mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0) : NULL;
  if (size && file == MAP_FAILED)
    return 1;
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  for (size_t at = 0, position = 1; at + kRecord <= size; at += kRecord, ++position) {
    const char* record = file + at;
    const short num = (short)((unsigned char)record[0] | ((unsigned char)record[1] << 8));
    if (num <= 0)
      continue;
    printf("%zu\t", position);
    fwrite(record + kCreated, 1, trimmed(record + kCreated, kCreatedSize), stdout);
    putchar('\t');
    fwrite(record + kTitle, 1, trimmed(record + kTitle, kTitleSize), stdout);
    putchar('\n');
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
