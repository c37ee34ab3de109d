#pragma once

// Lock rules the compiler checks. clang's -Wthread-safety reads these attributes (scripts/test.sh
// --lint builds the tree that way); g++ sees empty macros, so the annotated types cost nothing.
//
//   class Queue {
//       qev::Mutex mutex_;
//       std::deque<int> items_ QEV_GUARDED_BY(mutex_);
//       void pushLocked(int v) QEV_REQUIRES(mutex_);
//   public:
//       void push(int v) QEV_EXCLUDES(mutex_) { qev::MutexLock lock(mutex_); pushLocked(v); }
//   };
//
// A deliberate call out of a class made while one of its locks is held is marked with
// QEV_CALLS_OUT_UNDER_LOCK and a comment saying why it cannot deadlock.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define QEV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QEV_THREAD_ANNOTATION(x)
#endif

#define QEV_CAPABILITY(x) QEV_THREAD_ANNOTATION(capability(x))
#define QEV_SCOPED_CAPABILITY QEV_THREAD_ANNOTATION(scoped_lockable)
#define QEV_GUARDED_BY(x) QEV_THREAD_ANNOTATION(guarded_by(x))
#define QEV_PT_GUARDED_BY(x) QEV_THREAD_ANNOTATION(pt_guarded_by(x))
#define QEV_ACQUIRED_BEFORE(...) QEV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define QEV_ACQUIRED_AFTER(...) QEV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define QEV_REQUIRES(...) QEV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QEV_REQUIRES_SHARED(...) QEV_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define QEV_ACQUIRE(...) QEV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QEV_ACQUIRE_SHARED(...) QEV_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define QEV_RELEASE(...) QEV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QEV_RELEASE_SHARED(...) QEV_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define QEV_RELEASE_GENERIC(...) QEV_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
#define QEV_TRY_ACQUIRE(...) QEV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define QEV_EXCLUDES(...) QEV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QEV_ASSERT_CAPABILITY(x) QEV_THREAD_ANNOTATION(assert_capability(x))
#define QEV_RETURN_CAPABILITY(x) QEV_THREAD_ANNOTATION(lock_returned(x))
#define QEV_NO_THREAD_SAFETY_ANALYSIS QEV_THREAD_ANNOTATION(no_thread_safety_analysis)
/// Marks a function that calls out of its class under a lock on purpose (the comment beside it
/// says why that cannot deadlock); the analysis is switched off for it alone.
#define QEV_CALLS_OUT_UNDER_LOCK QEV_NO_THREAD_SAFETY_ANALYSIS

namespace qev {

/// std::mutex with its capability declared, so guarded members are checked.
class QEV_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() QEV_ACQUIRE() { mutex_.lock(); }
    void unlock() QEV_RELEASE() { mutex_.unlock(); }
    bool try_lock() QEV_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

    /// For a std::condition_variable wait through MutexLock; not for locking by hand.
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

/// Scoped lock of a Mutex that can also wait on a condition variable and be released early.
class QEV_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) QEV_ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~MutexLock() QEV_RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    /// Releases before the scope ends, e.g. to call a listener with no lock held.
    void unlock() QEV_RELEASE() { lock_.unlock(); }
    void lock() QEV_ACQUIRE() { lock_.lock(); }

    /// Waits with the lock released meanwhile; holds it again on return.
    template <typename Predicate>
    void wait(std::condition_variable& condition, Predicate done) {
        condition.wait(lock_, done);
    }
    template <typename Clock, typename Duration, typename Predicate>
    bool waitUntil(std::condition_variable& condition,
                   const std::chrono::time_point<Clock, Duration>& deadline, Predicate done) {
        return condition.wait_until(lock_, deadline, done);
    }
    template <typename Rep, typename Period, typename Predicate>
    bool waitFor(std::condition_variable& condition, const std::chrono::duration<Rep, Period>& timeout,
                 Predicate done) {
        return condition.wait_for(lock_, timeout, done);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

/// std::shared_mutex with its capability declared: many readers or one writer.
class QEV_CAPABILITY("shared mutex") SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock() QEV_ACQUIRE() { mutex_.lock(); }
    void unlock() QEV_RELEASE() { mutex_.unlock(); }
    void lock_shared() QEV_ACQUIRE_SHARED() { mutex_.lock_shared(); }
    void unlock_shared() QEV_RELEASE_SHARED() { mutex_.unlock_shared(); }

private:
    std::shared_mutex mutex_;
};

class QEV_SCOPED_CAPABILITY WriterLock {
public:
    explicit WriterLock(SharedMutex& mutex) QEV_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~WriterLock() QEV_RELEASE() { mutex_.unlock(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    SharedMutex& mutex_;
};

class QEV_SCOPED_CAPABILITY ReaderLock {
public:
    explicit ReaderLock(SharedMutex& mutex) QEV_ACQUIRE_SHARED(mutex) : mutex_(mutex) {
        mutex_.lock_shared();
    }
    ~ReaderLock() QEV_RELEASE() { mutex_.unlock_shared(); }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;

private:
    SharedMutex& mutex_;
};

}  // namespace qev
