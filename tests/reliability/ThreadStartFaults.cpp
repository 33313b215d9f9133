// Loaded into the installer with LD_PRELOAD: once CG_THREADS_THAT_START threads have been
// started, pthread_create fails with EAGAIN, as at a process's or a container's limit of
// threads.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    static const long allowed = [] {
        const char* value = std::getenv("CG_THREADS_THAT_START");
        return value == nullptr ? -1L : std::atol(value);
    }();
    static std::atomic<long> started{0};
    if (allowed >= 0 && started.fetch_add(1) >= allowed) {
        return EAGAIN;
    }
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, start, argument);
}
