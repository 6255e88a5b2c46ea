#include "net/NetSeams.h"

CommandSessionSeam::~CommandSessionSeam() = default;
int CommandSessionSeam::IsInGame() {
    return 0;
}
int CommandSessionSeam::SendTurn() {
    return 0;
}

CommandUnitSeam::~CommandUnitSeam() = default;
int CommandUnitSeam::GetUnitTypeCategory(WorldObject*) {
    return 0;
}
