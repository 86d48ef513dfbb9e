/* measure: runs one command and reports its wall time, CPU time and peak
 * resident memory.
 *
 *   measure OUT ERR COMMAND [ARG...]
 *
 * Standard input comes from /dev/null; standard output goes to the file OUT
 * and standard error to the file ERR (either may be /dev/null). Prints
 * "WALL_S CPU_S MAXRSS_KB EXIT" on its own standard output.
 *
 * A small process of its own, because the peak resident size the kernel
 * reports for a child includes the memory of the process it was forked from
 * (a Python interpreter would add more than ten megabytes).
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: measure OUT ERR COMMAND [ARG...]\n");
    return 2;
  }
  int in = open("/dev/null", O_RDONLY);
  int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) {
    perror("measure: open");
    return 2;
  }
  double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) {
    perror("measure");
    return 2;
  }
  double wall = now() - start;
  double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
               usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  printf("%.6f %.6f %ld %d\n", wall, cpu, usage.ru_maxrss,
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
