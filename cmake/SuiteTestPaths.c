/*
 * Joins a relative path to the build or source folder and keeps each result in a locked list, so
 * asking again returns the same pointer.
 */
#include "SuiteTestPaths.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* Written at configure time into the build folder (suite_test_dirs.c). */
extern const char suite_build_dir[];
extern const char suite_source_dir[];

struct joined {
    struct joined* next;
    char path[];
};

static pthread_mutex_t joined_lock = PTHREAD_MUTEX_INITIALIZER;
static struct joined* joined_head;

/* Each path is made once and kept: callers hold the pointers for the whole run. */
static const char* join(const char* base, const char* rel) {
    if (rel == NULL || rel[0] == '\0') return base;
    size_t nb = strlen(base), nr = strlen(rel);
    /* Held over search and insert, so two threads can't add the same path twice. */
    pthread_mutex_lock(&joined_lock);
    for (struct joined* j = joined_head; j; j = j->next) {
        /* The prefix test comes first: once it holds, the path has at least nb characters and
           path[nb] can be read. */
        if (strncmp(j->path, base, nb) == 0 && j->path[nb] == '/' && strcmp(j->path + nb + 1, rel) == 0) {
            pthread_mutex_unlock(&joined_lock);
            return j->path;
        }
    }
    /* The two extra bytes are the slash and the terminator. */
    struct joined* j = (struct joined*)malloc(sizeof(struct joined) + nb + 1 + nr + 1);
    if (j == NULL) abort();
    memcpy(j->path, base, nb);
    j->path[nb] = '/';
    memcpy(j->path + nb + 1, rel, nr + 1);
    j->next = joined_head;
    joined_head = j;
    pthread_mutex_unlock(&joined_lock);
    return j->path;
}

const char* suite_in_build(const char* rel) { return join(suite_build_dir, rel); }
const char* suite_in_source(const char* rel) { return join(suite_source_dir, rel); }
