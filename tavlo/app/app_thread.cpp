#include "app_thread.h"

#include <pthread.h>

namespace {
thread_local AppThread threadRole = AppThread::Unknown;
}

void setCurrentAppThread(AppThread role) {
    threadRole = role;
}

AppThread currentAppThread() {
    return threadRole;
}

void nameCurrentThread(const char* name) {
    // Longer names are refused with ERANGE; a thread without a name is only less helpful.
    pthread_setname_np(pthread_self(), name);
}
