/*
 * Implements the allocation and lock watch in one of three variants chosen at compile time. In the
 * counting variant, definitions of the malloc family and the pthread lock calls stand in for the
 * library's, raise thread-local counters while counting is on, and forward to the real functions.
 * begin and end switch counting for the calling thread alone, so both must run on the thread that
 * does the watched work. The two sanitizer variants return zero counts whatever happens, so
 * callers need probe() to know what a zero means.
 */
#include "RealtimeProbe.h"

#if defined(VORNEL_REALTIME_SANITIZER)

namespace rt
{
namespace
{
// RTSan treats the body of a nonblocking function as real-time code.
void processNonBlocking (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                         juce::MidiBuffer& midi) [[clang::nonblocking]]
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
    // processBlock is not declared nonblocking, so the compile-time effect check would warn here;
    // the runtime check still applies to whatever it calls.
    processor.processBlock (buffer, midi);
#pragma clang diagnostic pop
}
} // namespace

Probe probe() { return Probe::realtimeSanitizer; }
void begin() {}
Counts end() { return {}; }

Counts processWatched (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processNonBlocking (processor, buffer, midi);
    return {};
}
} // namespace rt

#elif defined(VORNEL_SANITIZER)

namespace rt
{
Probe probe() { return Probe::none; }
void begin() {}
Counts end() { return {}; }

Counts processWatched (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
    return {};
}
} // namespace rt

#else

#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// glibc's own allocator entry points, which the replacements below forward to.
extern "C" void* __libc_malloc (size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
// Constant-initialised, so touching them inside malloc needs no allocation of its own.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long frees = 0;
thread_local long locks = 0;

inline void noteAllocation() { if (counting) ++allocations; }
inline void noteLock() { if (counting) ++locks; }

// The real lock functions, looked up on first use (static initialisers elsewhere may lock
// before this file's own run).
template <typename Fn>
Fn real (Fn& cached, const char* name)
{
    // RTLD_NEXT searches past the object containing this code. A plain lookup could return the
    // replacement below, which would then call itself without end.
    if (cached == nullptr)
        cached = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    return cached;
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
MutexFn realMutexLock = nullptr, realMutexTryLock = nullptr;
RwFn realReadLock = nullptr, realWriteLock = nullptr;
} // namespace

// C linkage gives the replacements the unmangled names that callers of the library functions link
// against.
extern "C"
{
void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { noteAllocation(); return __libc_calloc (count, size); }
// Counts as one allocation even if the block grows in place, and never as a free.
void* realloc (void* p, size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    // Failure is reported by the return value, and *out is then left untouched.
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (counting && p != nullptr)
        ++frees;
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* m) { noteLock(); return real (realMutexLock, "pthread_mutex_lock") (m); }
// An attempt counts whether or not it gets the lock.
int pthread_mutex_trylock (pthread_mutex_t* m) { noteLock(); return real (realMutexTryLock, "pthread_mutex_trylock") (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { noteLock(); return real (realReadLock, "pthread_rwlock_rdlock") (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { noteLock(); return real (realWriteLock, "pthread_rwlock_wrlock") (l); }
}

namespace rt
{
Probe probe() { return real (realMutexLock, "pthread_mutex_lock") != nullptr ? Probe::counter : Probe::none; }

void begin()
{
    // Clears what an earlier begin and end pair left behind, since end does not reset the
    // counters.
    allocations = frees = locks = 0;
    counting = true;
}

Counts end()
{
    counting = false;
    return { allocations, frees, locks };
}

Counts processWatched (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    begin();
    processor.processBlock (buffer, midi);
    return end();
}
} // namespace rt

#endif
