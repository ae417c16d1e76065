#pragma once
// Caller errors on the audio path. Debug builds (BV_DEBUG_CHECKS) stop on
// them; release builds keep their other assertions, but an abort on the audio
// thread would take the host down with it, so there the call goes on with its
// documented pinning instead.
#include <cassert>

#ifdef BV_DEBUG_CHECKS
#define BV_AUDIO_CHECK(condition, message) assert((condition) && message)
#else
#define BV_AUDIO_CHECK(condition, message) ((void)0)
#endif
