/* The floor of `jotterly add`: one record of 10052 bytes appended to a notes
 * file and flushed to disk, nothing checked.
 *   jotterly-append-baseline FILE */

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 10052 };

int main(int argc, char* argv[]) {
  if (argc != 2)
    return 2;
  const int fd = open(argv[1], O_RDWR);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0)
    return 1;
  static char record[kRecord];
  memset(record, ' ', sizeof record);
  const short num = (short)(info.st_size / kRecord + 1);
  record[0] = (char)(num & 0xFF);
  record[1] = (char)((num >> 8) & 0xFF);
  if (pwrite(fd, record, sizeof record, info.st_size) != (ssize_t)sizeof record || fdatasync(fd) != 0)
    return 1;
  return close(fd) == 0 ? 0 : 1;
}
