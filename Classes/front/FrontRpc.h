// The process-wide RPC client as the title scene and its popups reach it: created
// here on first use when nobody has made it yet, never destroyed.
#pragma once

#include "net/CommonRPC.h"

inline CommonRPC* frontRpc()
{
    if (!CommonRPC::_instance) {
        CommonRPC::_instance = new CommonRPC();
    }
    return CommonRPC::_instance;
}
