#pragma once
// Buffers that start all zero without being written: a large calloc is served
// with fresh pages that the system zeroes when each is first touched, so a
// picture that starts black costs its pages only once it is drawn into, on
// whichever thread draws it, instead of a fill where it is made.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

struct FREE_DELETER
{
    void operator()(void* p) const noexcept { std::free(p); }
};

template <typename T>
using ZeroedBuffer = std::unique_ptr<T[], FREE_DELETER>;

template <typename T>
ZeroedBuffer<T> MakeZeroedBuffer(size_t count)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr)
        throw std::bad_alloc();
    return ZeroedBuffer<T>(static_cast<T*>(p));
}
