#pragma once
// The logo screens' answers in the running program: the logo projection and light around the
// logos, their render states, the logo model's parts and alpha, the partner logo's texture, and
// a quit request ending them. Installed by start-up just before the logos run, removed after.
void InstallLogoWiring();
void RemoveLogoWiring();
