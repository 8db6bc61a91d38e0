#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace morvanex::platform {

// A static object that is made on first use and never destroyed. A function-local static made
// after the program's exit hook was registered is destroyed before that hook runs, while the
// reading threads may still use it (a lost display ends the process by exit() from inside the
// event loop); and a thread abandoned in a read that never returns may use it after every
// destructor has run. What such a static holds stays reachable from its storage, so no leak is
// reported at exit.
//
//     Table& table() {
//         static NeverDestroyed<Table> instance;
//         return *instance;
//     }
template <typename T> class NeverDestroyed {
public:
    template <typename... Args> explicit NeverDestroyed(Args&&... args) {
        std::construct_at(pointer(), std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    ~NeverDestroyed() = default; // on purpose: the object lives to the end of the process

    T& operator*() { return *pointer(); }
    const T& operator*() const { return *pointer(); }
    T* operator->() { return pointer(); }
    const T* operator->() const { return pointer(); }

private:
    T* pointer() { return std::launder(reinterpret_cast<T*>(storage_)); }
    const T* pointer() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

    alignas(T) std::byte storage_[sizeof(T)];
};

} // namespace morvanex::platform
