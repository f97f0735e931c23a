// How the threads that must never wait for standard output (the mixer's, a capture's writer)
// have the main thread print for them: they leave what is to be said where the main thread's
// loop looks, and wake it.
#pragma once

// The wake, called on whichever thread calls wakeMainThread: so it must return at once and never
// wait for a lock (the console's, a write to its pipe), as the mixer's thread's rules ask
// (mixer_engine.h). Null for none. Before the mixer opens.
void setMainThreadWake(void (*wake)());

// Calls the wake given, if any. Any thread.
void wakeMainThread();
