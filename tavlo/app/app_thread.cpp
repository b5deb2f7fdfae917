/*
 * Keeps the role in thread-local storage, so threads need no lock.
 */
#include "app_thread.h"

namespace {
thread_local AppThread threadRole = AppThread::Unknown;
}

void setCurrentAppThread(AppThread role) {
    threadRole = role;
}

AppThread currentAppThread() {
    return threadRole;
}
