/*
 * Holds one string in a function-local static, built when either function first needs it.
 */
#include "savegame/LocalPlayerName.h"

#include "k_standard/K_String.h"

namespace {

K_String& Name() {
    static K_String s_Name;
    return s_Name;
}

} // namespace

void GetLocalPlayerName(K_String& out) {
    out = Name();
}

void SetLocalPlayerName(const K_String& name) {
    Name() = name;
}
