// SPDX-License-Identifier: MIT
#include "support/refused_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <cstddef>
#include <limits>

namespace tolvex::testing {

// glibc maps each new thread's stack at its start; a default stack of half
// the address space cannot be mapped, and pthread_create fails with EAGAIN
// as it does when memory or the thread quota runs out.
RefusedThreads::RefusedThreads() {
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) != 0) return;
    std::size_t stackSize = 0;
    const bool known = pthread_attr_getstacksize(&defaults, &stackSize) == 0;
    const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t huge = (std::numeric_limits<std::size_t>::max() / 2) & ~(pageSize - 1);
    if (known && pthread_attr_setstacksize(&defaults, huge) == 0 &&
        pthread_setattr_default_np(&defaults) == 0) {
        previousStackSize_ = stackSize;
        active_ = true;
    }
    pthread_attr_destroy(&defaults);
}

RefusedThreads::~RefusedThreads() {
    if (!active_) return;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) != 0) return;
    pthread_attr_setstacksize(&defaults, static_cast<std::size_t>(previousStackSize_));
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&defaults);
}

}  // namespace tolvex::testing
