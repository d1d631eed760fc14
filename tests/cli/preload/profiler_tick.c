// Preloaded as a sampling profiler is: before the program's main it handles SIGPROF and starts a
// timer that ticks every millisecond of processor time. A short run may use too little of it for a
// tick, so at the end, as the program exits, it raises one SIGPROF itself: a program that took the
// signal over ends by it there. Then it writes how many ticks it took to the file WBT_TICKS_FILE
// names, so a test knows its handler ran and stayed.
#define _GNU_SOURCE
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

static atomic_long ticks;

static void tick(int signal)
{
    (void)signal;
    atomic_fetch_add(&ticks, 1);
}

__attribute__((constructor)) static void startProfiling(void)
{
    struct sigaction handler = {0};
    handler.sa_handler = tick;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGPROF, &handler, NULL);
    const struct itimerval every = {{0, 1000}, {0, 1000}};
    setitimer(ITIMER_PROF, &every, NULL);
}

__attribute__((destructor)) static void reportTicks(void)
{
    const struct itimerval off = {{0, 0}, {0, 0}};
    setitimer(ITIMER_PROF, &off, NULL);
    raise(SIGPROF);
    const char* name = getenv("WBT_TICKS_FILE");
    FILE* file = name ? fopen(name, "w") : NULL;
    if (file)
    {
        fprintf(file, "%ld\n", atomic_load(&ticks));
        fclose(file);
    }
}
