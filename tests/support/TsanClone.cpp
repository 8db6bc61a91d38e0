// Linked into the ThreadSanitizer build of the tests only.
//
// The sanitizer's hook on clone() takes every child for a forked copy: it resets its own
// bookkeeping in the child. A child that shares its parent's memory (CLONE_VM, as QProcess
// starts its children on Linux) resets the parent's bookkeeping instead, and the parent's
// later reports are false (a race on data its own mutex guards, "mutex already destroyed").
// Such a child is started here with a copy of the memory, as the sanitizer itself does with
// vfork(): it only sets up its descriptors and calls exec, which a copy serves alike.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*run)(void*), void* stack, int flags, void* argument, ...) {
    // The optional arguments are read whatever the flags, as the C library's own clone does.
    va_list more;
    va_start(more, argument);
    pid_t* const parentTid = va_arg(more, pid_t*);
    void* const tls = va_arg(more, void*);
    pid_t* const childTid = va_arg(more, pid_t*);
    va_end(more);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The sanitizer's hook, which calls the C library's.
    static const auto next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_THREAD) == 0)
        flags &= ~CLONE_VM;
    return next(run, stack, flags, argument, parentTid, tls, childTid);
}
