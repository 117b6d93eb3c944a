// The test driver for game code: the engine driver plus the game's process-wide
// state (the shared services object, the scene pointers, the host) started fresh
// for each test and forgotten after it.
#pragma once

#include "support/TestDriver.h"

namespace testing_support {

class GameDriver : public TestDriver {
public:
    GameDriver();
    explicit GameDriver(const Options& options);
    ~GameDriver();

private:
    static void forgetGameState();
};

} // namespace testing_support
