// Placeholder until the probe engine lands: checks are accepted and dropped.
#include "engine/Engine.h"

namespace kestrelon {

struct Engine::Impl {
  explicit Impl(EngineContext c) : context(c) {}
  EngineContext context;
};

Engine::Engine(EngineContext context) : impl_(std::make_unique<Impl>(context)) {}
Engine::~Engine() { Shutdown(); }
void Engine::StartCheck(int) {}
void Engine::Shutdown() {}
bool Engine::CanOpenIcmp(std::string*) { return true; }

}  // namespace kestrelon
