/* Runs one command and appends what it cost to a report file: "WALL_SECONDS CPU_SECONDS PEAK_RSS_KIB
 * STATUS", the wall time from fork to wait4, the user + system time and the peak resident set from
 * wait4 of the command (its waited-for children included: for xargs, the largest of its processes).
 * A process started from a large one (Python) carries the parent's resident set into its peak;
 * this program is small, and forks the command, so that the peak is the command's own.
 * usage: bcforge_measure_process REPORT COMMAND [ARGUMENT...]
 * exits with 0 when the command succeeded, else 1 (2 for a bad command line). */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s REPORT COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    /* Opened first, so that a report that cannot be written stops the run before the command. */
    int report = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (report < 0) {
        fprintf(stderr, "%s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    double start = now_seconds();
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 1;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        fprintf(stderr, "%s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 1;
        }
    }
    double wall = now_seconds() - start;
    double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                 (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
    char line[128];
    int length = snprintf(line, sizeof line, "%.9f %.9f %ld %d\n", wall, cpu, usage.ru_maxrss, status);
    /* One write of one short line: whole, even when many of these append to one report at once. */
    if (write(report, line, (size_t)length) != length) {
        perror(argv[1]);
        return 1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
