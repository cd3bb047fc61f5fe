// SPDX-License-Identifier: MIT
#include "platform/library_lock.h"

#include <pthread.h>

#include <cstdlib>

namespace tolvex {

bool LibraryLock::create() {
    auto *mutex = static_cast<pthread_mutex_t *>(std::malloc(sizeof(pthread_mutex_t)));
    if (!mutex) return false;
    // Null attributes give a default mutex, not a recursive one: a second enter() by the holding
    // thread may deadlock.
    if (pthread_mutex_init(mutex, nullptr) != 0) {
        std::free(mutex);
        return false;
    }
    // Stored only after initialisation succeeds, so enter() and leave() never see a half-made
    // mutex.
    mutex_ = mutex;
    return true;
}

void LibraryLock::enter() {
    if (mutex_) pthread_mutex_lock(static_cast<pthread_mutex_t *>(mutex_));
}

void LibraryLock::leave() {
    if (mutex_) pthread_mutex_unlock(static_cast<pthread_mutex_t *>(mutex_));
}

void LibraryLock::destroy() {
    if (!mutex_) return;
    pthread_mutex_destroy(static_cast<pthread_mutex_t *>(mutex_));
    std::free(mutex_);
    // Turns a repeated destroy() into a no-op.
    mutex_ = nullptr;
}

}  // namespace tolvex
