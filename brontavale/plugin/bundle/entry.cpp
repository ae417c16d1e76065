// The library's exported entry points; nothing of ours runs at load time.
#include "brontavale/plugin/factory.hpp"

#define BRONTAVALE_EXPORT extern "C" __attribute__((visibility("default")))

BRONTAVALE_EXPORT brontavale::vst::IPluginFactory* GetPluginFactory() { return brontavale::plugin::create_factory(); }

// The module set-up and tear-down calls have nothing to do.
BRONTAVALE_EXPORT bool ModuleEntry(void*) { return true; }
BRONTAVALE_EXPORT bool ModuleExit() { return true; }
BRONTAVALE_EXPORT bool InitDll() { return true; }
BRONTAVALE_EXPORT bool ExitDll() { return true; }
