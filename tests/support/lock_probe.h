// Whether another thread can take a lock at once, tried on a thread of its own.
// A plain thread, not std::async: the future's state is set through
// std::call_once, whose thread-local variables the Windows build's libstdc++
// keeps emulated while clang's code there uses the system's thread-local storage.
#pragma once

#include <thread>

namespace pxtest {

template <class Lock>
bool freeForAnotherThread(Lock& lock) {
    bool free = false;
    std::thread([&] {
        if (lock.try_lock()) {
            lock.unlock();
            free = true;
        }
    }).join();
    return free;
}

}  // namespace pxtest
