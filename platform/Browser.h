#pragma once
// Hands a web address to the desktop's opener (xdg-open), which starts the user's browser.
// The opener is started with an argument vector, never through a shell. Tests install a
// recorder that receives the argument vector instead of a process being started.
#include <string>
#include <vector>

namespace platform {

// 1 when the opener was started with the address as its one argument, else 0. The opener
// runs on its own with its standard streams on /dev/null; it is not waited for, and a
// background thread collects its exit so that it leaves no zombie.
int OpenWithDesktop(const std::string& address);

// The recorder returns what OpenWithDesktop is to return. Null removes it; returns the previous.
using SpawnRecorder = int (*)(const std::vector<std::string>& arguments);
SpawnRecorder SetSpawnRecorder(SpawnRecorder recorder);

} // namespace platform
