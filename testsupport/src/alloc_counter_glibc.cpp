// On glibc the C allocation functions are counted as well: this executable's
// definitions take the place of the C library's for every caller in the
// process and forward to glibc's own entry points.
#include <cstddef>

#include "kivo_test/alloc_counter.hpp"

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t n) {
    kivo_test::alloc::note();
    return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t m) {
    kivo_test::alloc::note();
    return __libc_calloc(n, m);
}
void *realloc(void *p, std::size_t n) {
    kivo_test::alloc::note();
    return __libc_realloc(p, n);
}
void free(void *p) { __libc_free(p); }
}
