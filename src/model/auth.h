// Game-session credentials handed to the game.
#pragma once

#include <string>

namespace tarnholt::model {

struct McAuth {
    std::string session;   // the session token given to the game; never logged
    std::string username;  // the player name in the game
    std::string uuid;      // the player's identifier in the game
};

}  // namespace tarnholt::model
