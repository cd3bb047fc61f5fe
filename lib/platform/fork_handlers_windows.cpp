// SPDX-License-Identifier: MIT
#include "platform/fork_handlers.h"

namespace tolvex {

bool registerForkHandlers(void (*)(), void (*)(), void (*)()) { return true; }

}  // namespace tolvex
