#include "net/SimulationManagers.h"

#include "buildings/BuildingManager.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/UnitManager.h"
#include "world/ObjectManager.h"

int StartSimulationManagers() {
    return gOrderManager.Init() && gUnitManager.Init() && gBuildingManager.Init() && gObjectManager.Init() &&
           gMagicObjectManager.Init() && gMagicAbilityManager.Init() && gProjectileManager.Init() &&
           gRiziruGearManager.Init();
}

void StopSimulationManagers() {
    gProjectileManager.Shutdown();
    // Before the units and magic objects: freeing an ability tells its owner and holder.
    gMagicAbilityManager.Shutdown();
    gMagicObjectManager.Shutdown();
    gObjectManager.Shutdown();
    gUnitManager.Shutdown();
    gBuildingManager.Shutdown();
    // After the units: a unit released on the way gives its gear item back to the pool.
    gRiziruGearManager.Shutdown();
    gOrderManager.Shutdown();
}
