// SPDX-License-Identifier: MIT
#include "platform/fork_handlers.h"

#include <pthread.h>

namespace tolvex {

// glibc ties handlers registered with pthread_atfork to the object that
// registered them and drops them when it is unloaded with dlclose.
bool registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)()) {
    return pthread_atfork(prepare, parent, child) == 0;
}

}  // namespace tolvex
