// Where a frame between two game turns shows a unit: the turn's state carried on by what the
// next motion step will do with it, computed afresh for each frame from that state alone. Nothing
// here writes the unit, so frames at any rate, or none, leave the simulation as it is.
#include "units/Unit.h"

#include "units/UnitOrder.h"
#include "world/WorldSeams.h"

namespace unitdrawnmovement_internal {

constexpr uint32_t kTurnLength = 100; // ms

// The unit's own drawn transform, a rider's seat aside.
void OwnTransform(const Unit& unit, uint32_t frameTime, uint32_t gameTime, K_Vector3& position,
                  K_Quaternion& rotation) {
    // A frame behind the turn shows the turn's start; one past the next turn's time, that time.
    const int32_t ahead = int32_t(frameTime - gameTime);
    const uint32_t reached = ahead <= 0 ? 0 : (uint32_t(ahead) > kTurnLength ? kTurnLength : uint32_t(ahead));
    rotation.Slerp(unit.m_TurnStartRotation, unit.m_Orientation, float(reached) / float(kTurnLength));
    position = unit.m_Position;
    if (reached == 0) return;
    const uint32_t time = gameTime + reached;
    K_Vector3 displacement = unit.m_Displacement.PeekForDrawing(time);
    if (!unit.IsDeadOrDying()) displacement = displacement + unit.m_Knockback.PeekForDrawing(time);
    unit.ApplyDrawnMovement(unit.m_Model.GetRootMotionUntil(time), displacement, position);
}

} // namespace unitdrawnmovement_internal

void Unit::ApplyDrawnMovement(const K_Vector3& localMove, const K_Vector3& displacement,
                              K_Vector3& position) const {
    K_Vector3 move = localMove;
    if (m_AnimationState == 12) move.x = move.y = 0.0f;
    m_Orientation.RotateVector(move);
    move = move + displacement;
    if (move.x == 0.0f && move.y == 0.0f) return;
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
    float x = position.x + move.x, y = position.y + move.y;
    x = x < 0.0f ? 0.0f : (x > width ? width : x);
    y = y < 0.0f ? 0.0f : (y > height ? height : y);
    if (!CarriesOwnHeight(GetCurrentOrderType()))
        position.z += terrain.GetHeight(x, y) - terrain.GetHeight(position.x, position.y);
    position.x = x;
    position.y = y;
}

void Unit::GetSeatOnHorse(const Unit& horse, const K_Vector3& horsePosition,
                          const K_Quaternion& horseRotation, K_Vector3& position,
                          K_Quaternion& rotation) const {
    K_Vector3 root, attach;
    if (!horse.m_Model.GetBonePosition(0, root)) root = K_Vector3();
    const int bone = m_Model.FindBoneWithFlag(kBoneFlagRider);
    if (bone < 0 || !m_Model.GetBonePosition(uint32_t(bone), attach)) attach = K_Vector3();
    K_Vector3 offset = root - attach;
    horseRotation.RotateVector(offset);
    position = horsePosition + offset;
    rotation = horseRotation;
}

void Unit::GetDrawnTransform(uint32_t frameTime, uint32_t gameTime, K_Vector3& position,
                             K_Quaternion& rotation) const {
    using unitdrawnmovement_internal::OwnTransform;
    if (m_pMount && m_Riding) {
        K_Vector3 horsePosition;
        K_Quaternion horseRotation;
        OwnTransform(*m_pMount, frameTime, gameTime, horsePosition, horseRotation);
        GetSeatOnHorse(*m_pMount, horsePosition, horseRotation, position, rotation);
        return;
    }
    OwnTransform(*this, frameTime, gameTime, position, rotation);
}
