#pragma once
// What the script events read of presentation, answered by the drawn game: the script camera's
// cinematic bars and path (both decided by game time), the view volume for a place on screen,
// the players' selections and the local selected building; and the console's tool-tip texts of
// a countdown named by tip id. A headless game installs nothing.
void InstallScriptEventWiring();
void RemoveScriptEventWiring();
