/*
 * Counts the owners of a heap object in a separately allocated counter: copies raise it,
 * destruction and assignment lower it, and the owner that brings it to zero deletes both. Only the
 * counter is atomic, so a single handle used by several threads needs its own lock.
 */
#pragma once
// The shared handle through which requests and observers are held: the caller that waits and
// the worker thread that answers may drop their copies in any order, so the count is atomic.

#include <atomic>
#include <concepts>
#include <stdexcept>
#include <utility>

namespace yasper {

class NullPointerException : public std::runtime_error {
public:
    NullPointerException() : std::runtime_error("[Yasper Exception] Attempted to dereference null pointer") {}
};

template <typename T>
class ptr {
public:
    ptr() = default;
    // A null pointer gets no counter. Wrap a raw pointer only once: a second handle made from it
    // would start its own count at 1 and delete the object again.
    explicit ptr(T* raw) : _raw(raw), _count(raw != nullptr ? new std::atomic<long>(1) : nullptr) {}
    ptr(const ptr& other) : _raw(other._raw), _count(other._count) { acquire(); }
    ptr(ptr&& other) noexcept
        : _raw(std::exchange(other._raw, nullptr)), _count(std::exchange(other._count, nullptr))
    {
    }
    // Shares the count across a derived-to-base conversion; the last owner may then delete through
    // the base, which needs a virtual destructor.
    template <typename U>
        requires std::convertible_to<U*, T*>
    ptr(const ptr<U>& other) : _raw(other._raw), _count(other._count)
    {
        acquire();
    }
    ~ptr() { release(); }

    // The by-value argument has already been counted; after the swap its destructor releases the
    // old object, which also covers self-assignment.
    ptr& operator=(ptr other) noexcept
    {
        std::swap(_raw, other._raw);
        std::swap(_count, other._count);
        return *this;
    }

    T* operator->() const { return &**this; }
    T& operator*() const
    {
        if (_raw == nullptr) {
            throw NullPointerException();
        }
        return *_raw;
    }
    T* get() const { return _raw; }
    bool isNull() const { return _raw == nullptr; }
    explicit operator bool() const { return _raw != nullptr; }
    long useCount() const { return _count != nullptr ? _count->load() : 0; }

private:
    template <typename U>
    friend class ptr;

    void acquire()
    {
        if (_count != nullptr) {
            _count->fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release()
    {
        // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
        if (_count != nullptr && _count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete _raw;
            delete _count;
        }
        _raw = nullptr;
        _count = nullptr;
    }

    T* _raw = nullptr;
    std::atomic<long>* _count = nullptr;
};

} // namespace yasper
