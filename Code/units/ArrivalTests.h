#pragma once

// The move registry's arrival tests (OrderManager slots 0..6): water a field 0, harvest 1, a
// load gone 2, place a building 3, near an entrance 4, a horse on approach 5, catch a horse 6.
// A move keeps only its slot, so every program registers them all before a game's first turn:
// a walk loaded from a saved game finds its test whether or not this program has started such
// a walk before.

namespace unit_water {
void RegisterArrivalTests();
}
namespace unit_rice {
void RegisterArrivalTests();
}
namespace unit_build {
void RegisterArrivalTests();
}
namespace unit_enter {
void RegisterArrivalTests();
}
namespace unit_catch {
void RegisterArrivalTests();
}

void RegisterUnitArrivalTests();
