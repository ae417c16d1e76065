// The library's exported entry points; nothing of ours runs at load time.
#include "brontavale/plugin/factory.hpp"

#define BRONTAVALE_EXPORT extern "C" __attribute__((visibility("default")))

// The editor the bundle links: filled in the first time a host asks.
void bundle_editor_setup();

BRONTAVALE_EXPORT brontavale::vst::IPluginFactory* GetPluginFactory() {
    bundle_editor_setup();
    return brontavale::plugin::create_factory();
}

// The module set-up and tear-down calls have nothing to do.
BRONTAVALE_EXPORT bool ModuleEntry(void*) { return true; }
BRONTAVALE_EXPORT bool ModuleExit() { return true; }
BRONTAVALE_EXPORT bool InitDll() { return true; }
BRONTAVALE_EXPORT bool ExitDll() { return true; }
