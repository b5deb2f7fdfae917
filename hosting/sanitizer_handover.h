#pragma once
// Tells ThreadSanitizer about hand-overs it cannot see. An effect released on the audio
// thread is destroyed on the main thread after deleteLater(); the event that carries it
// passes through Qt's own (uninstrumented) locks, so without these marks TSan reports the
// effect's last block and its destruction as a race. Without TSan they compile to nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
// The thread handing object over: everything it did to object happens before...
#define ORVANE_HANDOVER_RELEASE(object) __tsan_release(static_cast<void*>(object))
// ...what the thread taking it over does next.
#define ORVANE_HANDOVER_ACQUIRE(object) __tsan_acquire(static_cast<void*>(object))
#else
#define ORVANE_HANDOVER_RELEASE(object) ((void)0)
#define ORVANE_HANDOVER_ACQUIRE(object) ((void)0)
#endif
