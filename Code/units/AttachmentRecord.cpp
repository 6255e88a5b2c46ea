#include "units/AttachmentRecord.h"

#include "units/Unit.h"

void AttachmentRecord::Reset() {
    m_Mode = kNone;
    m_pUnit = nullptr;
    m_Bone = 0;
    m_Offset = K_Vector3();
}

void AttachmentRecord::Attach(const K_Vector3& point, Unit* pUnit) {
    Reset();
    if (!pUnit) return;
    // The inverse of the unit's transform: back by its position, then by the conjugate rotation.
    K_Quaternion inverse = pUnit->m_Orientation;
    inverse.Conjugate();
    K_Vector3 local = point - pUnit->m_Position;
    inverse.RotateVector(local);
    m_Offset = local;
    m_Mode = kUnit;
    m_pUnit = pUnit;
}

void AttachmentRecord::GetPoint(K_Vector3& out) const {
    if (m_Mode == kNone || !m_pUnit) return;
    K_Vector3 p = m_Offset;
    if (m_Mode == kBone) {
        // The unit model's bones are placed without a rotation of their own: the bone's
        // matrix is its current position in the model's frame.
        K_Vector3 bone;
        if (m_pUnit->m_Model.GetBonePosition(m_Bone, bone)) p = p + bone;
    }
    m_pUnit->m_Orientation.RotateVector(p);
    out = p + m_pUnit->m_Position;
}
