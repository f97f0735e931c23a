// The library of failing calls (failing_calls.cpp) that end-to-end tests preload into the
// program with LD_PRELOAD. It is built only where no sanitizer intercepts the calls first; a test
// that needs it skips where kCanFailCalls is false.
#pragma once

#ifdef QUELLVAR_FAILING_CALLS
constexpr bool kCanFailCalls = true;
constexpr char kFailingCalls[] = QUELLVAR_FAILING_CALLS;
#else
constexpr bool kCanFailCalls = false;
constexpr char kFailingCalls[] = "";
#endif
