// Loaded into a fuzz target ahead of glibc: every thread but the main one is
// held, for good, where it frees the attributes it asked for as it started, as
// a machine held busy may hold a thread that has just started; the process's
// end waits until one is held. The leak check at the end then runs while the
// thread still holds what glibc allocated for it.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> g_held{false};

} // namespace

extern "C" int pthread_attr_destroy(pthread_attr_t *attributes) noexcept
{
    if (gettid() != getpid()) {
        std::fputs("a starting thread is held\n", stderr);
        g_held = true;
        for (;;) pause();
    }
    static const auto real = reinterpret_cast<int (*)(pthread_attr_t *)>(dlsym(RTLD_NEXT, "pthread_attr_destroy"));
    return real(attributes);
}

extern "C" void exit(int status) noexcept
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!g_held && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    static const auto real = reinterpret_cast<void (*)(int)>(dlsym(RTLD_NEXT, "exit"));
    real(status);
    __builtin_unreachable();
}
