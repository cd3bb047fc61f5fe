// SPDX-License-Identifier: MIT
// What a child process made by fork() needs of the platform: handlers run
// by the thread that calls fork(), around the copy of the process.  Only
// that thread goes on in the child; a lock another thread held at that
// moment would stay held there for ever, so the handlers take such locks
// before the copy and release them after it, on both sides.
#pragma once

namespace tolvex {

// Registers `prepare` to run just before the process is copied, `parent`
// and `child` just after it in the parent and in the child.  They are
// dropped when this library is unloaded.  A system without fork()
// (Windows) needs none: nothing is registered there.  False when the
// system refused.
bool registerForkHandlers(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace tolvex
