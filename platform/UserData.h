#pragma once
// The folder of the player's own data that is not settings (saved games): $XDG_DATA_HOME/kaidomar,
// else ~/.local/share/kaidomar. Paths here are native (UTF-8, '/'); the engine converts them at
// its own boundary. Never the current folder: a relative XDG_DATA_HOME or HOME is ignored, and
// with neither the folder is empty (the caller refuses to save).
#include <string>

namespace platform {

std::string GetUserDataFolder();

// Tests put the player's data in a folder of their own; empty returns to the default. Returns
// the previous folder.
std::string SetUserDataFolder(const std::string& folder);

} // namespace platform
