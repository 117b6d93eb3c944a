#include "support/game/GameDriver.h"

#include "app/HostBridge.h"
#include "app/ScenePointers.h"
#include "app/Util.h"

namespace testing_support {

GameDriver::GameDriver() : GameDriver(Options{}) {}

GameDriver::GameDriver(const Options& options) : TestDriver(options)
{
    forgetGameState();
}

GameDriver::~GameDriver()
{
    forgetGameState();
}

void GameDriver::forgetGameState()
{
    // The game never deletes these in a run; a test run holds many runs.
    delete Util::s_player;
    Util::s_player = nullptr;
    mainScene = nullptr;
    gameScene_ = nullptr;
    HostBridge::install(nullptr);
}

} // namespace testing_support
