#pragma once
// Caller errors on the audio path. Debug builds (BV_DEBUG_CHECKS) stop on
// them; release builds keep their other assertions, but an abort on the audio
// thread would take the host down with it, so there the call goes on with its
// documented pinning instead.
//
// BV_SETUP_CHECK is the assertion of set-up code (constructors, prepare and
// compile steps) in the files the audio thread runs: it stops every build
// that keeps assertions. The test run rejects a plain assert in those files,
// so each check there says which of the two it is.
#include <cassert>

#ifdef BV_DEBUG_CHECKS
#define BV_AUDIO_CHECK(condition, message) assert((condition) && message)
#else
#define BV_AUDIO_CHECK(condition, message) ((void)0)
#endif

#define BV_SETUP_CHECK(condition, message) assert((condition) && message)
