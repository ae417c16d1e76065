/*
 * Defines the pthread lock, condition and semaphore waits and syscall() in the program itself, so
 * that calls bound to these names arrive here first. Each wrapper adds to a per-thread count while
 * a LockWindow is open on that thread, then hands its arguments to the next definition and returns
 * its answer. What is counted is calls, not time blocked: a free lock counts like a contended one.
 */
#include "test_support/lock_counter.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>

namespace {
thread_local std::size_t g_count = 0;
thread_local bool g_armed = false;

inline void count_wait() noexcept {
    if (g_armed) ++g_count;
}

// The definition after this program's: libc's, or a sanitizer's interceptor,
// which must still see every lock. Looked up once; a race only looks it up
// twice.
template <class F>
F next(std::atomic<void*>& cache, const char* name) noexcept {
    void* f = cache.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = dlsym(RTLD_NEXT, name);
        if (f == nullptr) std::abort();
        cache.store(f, std::memory_order_release);
    }
    return reinterpret_cast<F>(f);
}

// The cache is found by pasting the name: BV_NEXT(sem_wait) becomes
// next<decltype(&sem_wait)>(sem_wait_next, "sem_wait"), so a new wrapper needs its own name_next
// variable below.
#define BV_NEXT(name) next<decltype(&name)>(name##_next, #name)
std::atomic<void*> pthread_mutex_lock_next{nullptr};
std::atomic<void*> pthread_mutex_timedlock_next{nullptr};
std::atomic<void*> pthread_rwlock_rdlock_next{nullptr};
std::atomic<void*> pthread_rwlock_wrlock_next{nullptr};
std::atomic<void*> pthread_cond_wait_next{nullptr};
std::atomic<void*> pthread_cond_timedwait_next{nullptr};
std::atomic<void*> sem_wait_next{nullptr};
std::atomic<void*> sem_timedwait_next{nullptr};
std::atomic<void*> syscall_next{nullptr};
}  // namespace

namespace test_support {
// Opening a window does not reset the count; it notes where the count stood. Nested windows so
// both see a lock: opened at 4 and 6, they report 3 and 1 once the count is 7. Restoring the outer
// flag keeps the outer window counting, so windows must end in reverse order.
LockWindow::LockWindow() : start_(g_count), outer_armed_(g_armed) { g_armed = true; }
LockWindow::~LockWindow() { g_armed = outer_armed_; }
std::size_t LockWindow::count() const { return g_count - start_; }
}  // namespace test_support

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
    count_wait();
    return BV_NEXT(pthread_mutex_lock)(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) noexcept {
    count_wait();
    return BV_NEXT(pthread_mutex_timedlock)(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
    count_wait();
    return BV_NEXT(pthread_rwlock_rdlock)(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
    count_wait();
    return BV_NEXT(pthread_rwlock_wrlock)(l);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    count_wait();
    return BV_NEXT(pthread_cond_wait)(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    count_wait();
    return BV_NEXT(pthread_cond_timedwait)(c, m, t);
}
int sem_wait(sem_t* s) {
    count_wait();
    return BV_NEXT(sem_wait)(s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
    count_wait();
    return BV_NEXT(sem_timedwait)(s, t);
}
// Every system call made through syscall() passes here; futex is counted.
long syscall(long number, ...) noexcept {
    va_list args;
    va_start(args, number);
    long a[6];
    // How many arguments were passed is not known here, so six are read, the most a Linux system
    // call takes.
    for (long& v : a) v = va_arg(args, long);
    va_end(args);
    if (number == SYS_futex) count_wait();
    return BV_NEXT(syscall)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
}

#undef BV_NEXT
