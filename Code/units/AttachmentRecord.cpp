#include "units/AttachmentRecord.h"

#include "units/Unit.h"

#include "k_standard/K_Matrix.h"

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
        // The bone's whole current transform: the point turns with the bone as well as moving
        // with it.
        K_Matrix bone;
        if (m_pUnit->m_Model.GetPosedBoneMatrix(m_Bone, bone)) p.Transform(bone);
    }
    m_pUnit->m_Orientation.RotateVector(p);
    out = p + m_pUnit->m_Position;
}
