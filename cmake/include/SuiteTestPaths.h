/* Where a test program finds the files of its build and of the source tree.
 * The two folders are linked into each program rather than compiled into its units, so
 * no object holds a clone's path and another clone (a second work tree, CI's) finds
 * this one's objects in the compiler cache. A compile definition that names a path
 * under either folder becomes a call of these (cmake/SuiteHelpers.cmake). */
#ifndef SUITE_TEST_PATHS_H
#define SUITE_TEST_PATHS_H
#ifdef __cplusplus
extern "C" {
#endif
/* The folder joined with rel ("" for the folder itself); the text lives as long as the
 * process. */
const char* suite_in_build(const char* rel);
const char* suite_in_source(const char* rel);
#ifdef __cplusplus
}
#endif
#endif
