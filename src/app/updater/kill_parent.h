// The first step of every launcher process: a launcher started by a
// self-update ends the one that started it and removes its old file.
#pragma once

namespace tarnholt::updater {

// Set only by an updating launcher for the launcher it starts; the value is
// the restart counter.
inline constexpr const char* kUpdateDoneVariable = "RAREDOZADU_UPDATE_DONE";

// Reads the counter, kills and waits for the parent (10 s at most), removes
// the old executable, and clears the variable from our environment.
void KillParent();

// How many self-updates led to this process along one chain; 0 for a
// launcher the player started.
int RestartCounter();

}  // namespace tarnholt::updater
