/*
 * Plays clips on two layers, blends each new clip in from a stored pose of the previous one, and
 * turns key poses into joint matrices. Starting a clip and advancing a layer both end in Pose,
 * which fills the matrices and the root pose, followed by RootMotion, which compares that root
 * pose with the one saved beforehand. Logic calls overwrite the display layer with the logic
 * layer, while display calls leave the logic layer alone. An instance must be bound before its
 * clips can be started or advanced, and binding starts clip 0 when the data has one.
 */
#include "models/JointAnimInstance.h"

#include <cmath>

namespace jointinstance_internal {

// M^n by squaring; n is a wrap count, so it can be large.
K_Matrix Power(const K_Matrix& m, int64_t n) {
    // With n = 5, binary 101, the loop multiplies in m, squares to m^2 and then m^4, and
    // multiplies that in, giving m^5. Factors are powers of one matrix, so their order does not
    // matter.
    K_Matrix result, base = m;
    while (n > 0) {
        if (n & 1) result.Multiply(base);
        // Squares a copy, so that base is not changed while it also serves as the argument.
        K_Matrix square = base;
        square.Multiply(base);
        base = square;
        n >>= 1;
    }
    return result;
}

K_Quaternion Product(const K_Quaternion& a, const K_Quaternion& b) {
    K_Quaternion out = a;
    out.Multiply(b);
    return out;
}

K_Quaternion Conjugate(const K_Quaternion& q) {
    K_Quaternion out = q;
    out.Conjugate();
    return out;
}

} // namespace jointinstance_internal

using namespace jointinstance_internal;

int JointAnimInstance::Bound(JointAnimData* pData, JointAnimCache& cache) {
    // The Bind methods release first, so returning here leaves the instance empty.
    if (!pData) return 0;
    m_pCache = &cache;
    m_pData = pData;
    const size_t joints = size_t(pData->GetJointCount());
    for (JointAnimLayer* pLayer : {&m_Logic, &m_Display}) {
        *pLayer = JointAnimLayer();
        pLayer->matrices.assign(joints, K_Matrix());
        pLayer->oldPositions.assign(joints, K_Vector3());
        pLayer->oldRotations.assign(joints, K_Quaternion());
        // A fresh layer has clip 0, which StartClip would take for already playing and skip. The
        // -1 makes the start below take effect, and also keeps the first clip from fading in from
        // nothing.
        pLayer->clip = -1;
        pLayer->playback.SetSpeed(1.0f);
        pLayer->old.SetSpeed(1.0f);
    }
    // Without clips there is nothing to start: the skeleton keeps its identity matrices.
    if (pData->GetClipCount() > 0) PlayClip(0, 0, 0, 0, 0);
    return 1;
}

int JointAnimInstance::Bind(const K_String& name, JointAnimCache& cache) {
    // The old reference is given up before the new one is requested, even when the name is the
    // same.
    Release();
    return Bound(cache.Get(name), cache);
}

int JointAnimInstance::BindFromArchive(const K_String& name, K_ArchiveNode* pArchive,
                                       JointAnimCache& cache) {
    Release();
    return Bound(cache.GetFromArchive(name, pArchive), cache);
}

int JointAnimInstance::BindFromArchives(const K_String& name,
                                        const K_List<K_ArchiveNode*>* pArchives,
                                        JointAnimCache& cache) {
    Release();
    return Bound(cache.GetFromArchives(name, pArchives), cache);
}

// Can be called repeatedly, since the pointers are nulled after the reference is returned. The
// blending, fade length and root lock settings are kept for the next bind.
void JointAnimInstance::Release() {
    if (m_pData && m_pCache) m_pCache->Release(m_pData);
    m_pData = nullptr;
    m_pCache = nullptr;
    m_Logic = JointAnimLayer();
    m_Display = JointAnimLayer();
}

void JointAnimInstance::EvaluateJoint(int clip, float position, int joint, K_Vector3& outPosition,
                                      K_Quaternion& outRotation) const {
    // Needs bound data; the methods here that call it test m_pData first or are reached only after
    // such a test.
    m_pData->EvaluateJoint(clip, position, joint, outPosition, outRotation);
}

int JointAnimInstance::GetRootPosition(int clip, float position, K_Vector3& out) const {
    if (!m_pData || !m_pData->GetClip(clip)) return 0;
    K_Quaternion rotation;
    EvaluateJoint(clip, position, 0, out, rotation);
    return 1;
}

// Walks the joints in index order, so a parent's matrix already belongs to this pose when its
// children use it. While a fade runs, each joint's local pose is blended before the matrices are
// built, so children follow the blended parent.
void JointAnimInstance::Pose(JointAnimLayer& layer, float position, int rootOnly) {
    const int joints = m_pData->GetJointCount();
    const bool fading = m_Blending && layer.remaining > 0.0f;
    const JointClip* pOldClip = m_pData->GetClip(layer.oldClip);
    K_Matrix root;
    for (int j = 0; j < joints; ++j) {
        const int parent = m_pData->GetParent(j);
        // A root-only pose covers joint 0 and the parentless joints directly after it, and stops
        // at the first joint with a parent. With parents -1, -1, 0, -1 it poses joints 0 and 1;
        // joints 2 and 3 keep their earlier matrices.
        if (rootOnly && j > 0 && parent != -1) break;
        K_Vector3 p;
        K_Quaternion r;
        EvaluateJoint(layer.clip, position, j, p, r);
        if (fading) {
            K_Vector3 oldPosition = layer.oldPositions[size_t(j)];
            if (j == 0 && pOldClip) {
                // The old clip's travel is not pulled back: on the axes it moves along, the old
                // pose takes the new root position.
                if (pOldClip->rootDisplacement.x != 0.0f) oldPosition.x = p.x;
                if (pOldClip->rootDisplacement.y != 0.0f) oldPosition.y = p.y;
                if (pOldClip->rootDisplacement.z != 0.0f) oldPosition.z = p.z;
                if (layer.old.GetSpeed() < 0.0f) oldPosition.Negate();
            }
            K_Vector3 blended;
            // A weight of 0 shows the old pose and 1 the new one.
            blended.Lerp(oldPosition, p, layer.weight);
            K_Quaternion blendedRotation;
            blendedRotation.Slerp(layer.oldRotations[size_t(j)], r, layer.weight);
            p = blended;
            r = blendedRotation;
        }
        K_Matrix local;
        // The root lock removes the translation from the matrix only. The root position stored
        // below keeps it, so root motion is still measured on a locked skeleton.
        local.SetRotationTranslation(r, j == 0 && m_RootLock ? K_Vector3() : p);
        if (j == 0) {
            layer.rootPosition = p;
            layer.rootRotation = r;
            root = local;
            layer.matrices[0] = local;
        } else {
            local.Multiply(parent == -1 ? root : layer.matrices[size_t(parent)]);
            layer.matrices[size_t(j)] = local;
        }
    }
}

// The clip must exist, because the pointer is used unchecked; StartClip has tested it.
void JointAnimInstance::SetLayerClip(JointAnimLayer& layer, int clip) {
    const JointClip& c = *m_pData->GetClip(clip);
    layer.clip = clip;
    layer.clipMotion = c.rootMotion;
    layer.clipMotionInverse = c.rootMotionInverse;
    layer.playback.SetClip(0, c.duration, nullptr);
}

// Starts a clip on one layer and, when pOther is given, makes the other layer an exact copy at the
// end. The position and root pose of the outgoing clip are saved first, because SetLayerClip and
// Pose replace them.
int JointAnimInstance::StartClip(JointAnimLayer& layer, JointAnimLayer* pOther, int clip,
                                 uint32_t time, int freezeAtEnd, int carryPosition, int rootOnly) {
    if (!m_pData || !m_pData->GetClip(clip)) return 0;
    // Only the leading layer is compared. PlayClip therefore does nothing when the logic layer
    // already has the clip, even if the display layer was given a different one.
    if (clip == layer.clip) return 1;
    layer.accumulatedTranslation = K_Vector3();
    if (pOther) pOther->accumulatedTranslation = K_Vector3();
    const float x = layer.playback.PositionAt(time);
    const K_Vector3 oldRootPosition = layer.rootPosition;
    const K_Quaternion oldRootRotation = layer.rootRotation;
    // The test for a zero fade length also protects the division that computes the weight.
    if (m_Blending && m_BlendDuration != 0.0f && layer.clip >= 0) {
        float remaining = m_BlendDuration;
        if (carryPosition) {
            // Time already played in the old clip counts against the fade. With a 0.5 s fade and a
            // 2 s clip at 0.1, 0.2 s are gone, 0.3 s remain and the weight starts at 0.4; at 0.5
            // the result would be negative and is held to 0, so there is no fade.
            remaining = m_BlendDuration - m_pData->GetClipDuration(layer.clip) * x;
            remaining = remaining >= 0.0f ? (remaining <= m_BlendDuration ? remaining
                                                                          : m_BlendDuration)
                                          : 0.0f;
        }
        const float oldPosition = freezeAtEnd ? 1.0f : x;
        const int oldClip = layer.clip;
        const AnimPlayback old = layer.playback;
        // Both layers fade from the leading layer's clip. The old pose is sampled from that clip's
        // keys once, here, and not again during the fade; if an earlier fade was still running,
        // its blended pose is not what the new fade starts from.
        for (JointAnimLayer* pLayer : {&layer, pOther}) {
            if (!pLayer) continue;
            pLayer->remaining = remaining;
            pLayer->blendStart = time;
            pLayer->oldClip = oldClip;
            pLayer->old = old;
            if (!m_KeepOldPlaying) pLayer->old.Pause();
            pLayer->oldLooping = old.IsLooping();
            pLayer->weight = 1.0f - remaining / m_BlendDuration;
            for (int j = 0; j < m_pData->GetJointCount(); ++j)
                EvaluateJoint(oldClip, oldPosition, j, pLayer->oldPositions[size_t(j)],
                              pLayer->oldRotations[size_t(j)]);
        }
    }
    SetLayerClip(layer, clip);
    if (pOther) SetLayerClip(*pOther, clip);
    if (carryPosition) {
        Pose(layer, x, rootOnly);
        layer.playback.SetPosition(x, 0);
        if (pOther) pOther->playback.SetPosition(x, 0);
    } else {
        Pose(layer, 0.0f, rootOnly);
    }
    // The same position is passed as old and new with no wraps, so this counts as a plain step
    // from the old clip's root pose to the new one's. It becomes the first part of the accumulated
    // translation, which was reset above.
    RootMotion(layer, layer.playback.GetPosition(), oldRootPosition, oldRootRotation, 0);
    if (pOther) *pOther = layer;
    return 1;
}

int JointAnimInstance::PlayClip(int clip, uint32_t time, int freezeAtEnd, int carryPosition,
                                int rootOnly) {
    return StartClip(m_Logic, &m_Display, clip, time, freezeAtEnd, carryPosition, rootOnly);
}

int JointAnimInstance::PlayDisplayClip(int clip, uint32_t time, int freezeAtEnd,
                                       int carryPosition) {
    // Without a second layer the logic layer stays untouched. The display clip lasts until
    // AdvanceLogic or a newly started PlayClip copies the logic layer over it.
    return StartClip(m_Display, nullptr, clip, time, freezeAtEnd, carryPosition, 0);
}

void JointAnimInstance::Play(uint32_t time, int looping) {
    m_Logic.playback.Play(time, looping);
    m_Display.playback.Play(time, looping);
}

void JointAnimInstance::PlayDisplay(uint32_t time, int looping) {
    m_Display.playback.Play(time, looping);
}

// The order matters: the old root pose is saved before Pose overwrites it, and the fade weight is
// updated before Pose uses it.
void JointAnimInstance::Advance(JointAnimLayer& layer, uint32_t time, int rootOnly) {
    const float oldPosition = layer.playback.GetPosition();
    const K_Vector3 oldRootPosition = layer.rootPosition;
    const K_Quaternion oldRootRotation = layer.rootRotation;
    layer.playback.Advance(time);
    // The blending switch is not tested here, so a fade switched off midway still counts down
    // while Pose already shows the new clip alone.
    if (layer.remaining > 0.0f && m_BlendDuration > 0.0f) {
        // The fade runs on the old clip's clock whichever way that clock ran.
        const float elapsed = float(time >= layer.blendStart ? time - layer.blendStart : 0) *
                              std::fabs(layer.old.GetSpeed()) * 0.001f;
        // Times are in milliseconds and the fade in seconds. With a 0.5 s fade just begun, 100 ms
        // at speed 1 leave 0.4 s and a weight of 0.2. A time before the last step counts as 0
        // instead of wrapping round as an unsigned value.
        layer.remaining = layer.remaining > elapsed ? layer.remaining - elapsed : 0.0f;
        layer.weight = 1.0f - layer.remaining / m_BlendDuration;
        layer.blendStart = time;
    }
    Pose(layer, layer.playback.GetPosition(), rootOnly);
    RootMotion(layer, oldPosition, oldRootPosition, oldRootRotation,
               layer.playback.GetWrapCount());
}

void JointAnimInstance::AdvanceLogic(uint32_t time, int rootOnly) {
    if (!m_pData || m_Logic.clip < 0) return;
    Advance(m_Logic, time, rootOnly);
    // Replaces everything the display layer did since the last logic step, including its own clip
    // and fade, so the display starts again from the logic state.
    m_Display = m_Logic;
}

void JointAnimInstance::AdvanceDisplay(uint32_t time) {
    if (!m_pData || m_Display.clip < 0) return;
    Advance(m_Display, time, 0);
}

void JointAnimInstance::HoldLogic(uint32_t time) {
    HoldDisplay(time);
    m_Logic.playback.Hold(time);
    // Moving the start of the next fade step keeps the held time out of the fade.
    m_Logic.blendStart = time;
}

void JointAnimInstance::HoldDisplay(uint32_t time) {
    m_Display.playback.Hold(time);
    m_Display.blendStart = time;
}

// The root's travel in the last advance. A looping clip that wrapped travelled through its end
// (or, backwards, through its start), not straight back across the clip.
void JointAnimInstance::RootMotion(JointAnimLayer& layer, float oldPosition,
                                   const K_Vector3& oldRootPosition,
                                   const K_Quaternion& oldRootRotation, int wraps) {
    layer.wrap.SetIdentity();
    // Each completed round adds the clip's whole root motion: with a displacement of (0,0,3) and
    // no turn, two wraps move the root by 6 along z.
    if (wraps > 0) layer.wrap = Power(layer.clipMotion, wraps);
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart.
    if (wraps < 0) layer.wrap = Power(layer.clipMotionInverse, -int64_t(wraps));
    layer.rootTransform.SetIdentity();
    layer.rootTransform.SetRotationTranslation(layer.rootRotation, layer.rootPosition);
    layer.rootTransform.Multiply(layer.wrap);

    const AnimPlayback& p = layer.playback;
    const float newPosition = p.GetPosition();
    const bool forward = p.GetSpeed() >= 0.0f;
    // Wrapping shows as a position that moved against the playing direction, such as 0.9 to 0.2
    // while playing forwards.
    const bool wrapped = p.IsLooping() && (forward ? newPosition < oldPosition
                                                   : newPosition > oldPosition);
    const K_Vector3& now = layer.rootPosition;
    const K_Quaternion& nowRotation = layer.rootRotation;
    if (wrapped) {
        K_Vector3 start, end;
        K_Quaternion startRotation, endRotation;
        EvaluateJoint(layer.clip, 0.0f, 0, start, startRotation);
        EvaluateJoint(layer.clip, 1.0f, 0, end, endRotation);
        if (forward) {
            // Two legs are added: old position to the end, then start to the new position. If x
            // runs evenly from 0 to 10, going from 0.9 to 0.2 gives (10 - 9) + (2 - 0) = 3, where
            // a plain difference would give -7.
            layer.deltaTranslation.Set((end.x - oldRootPosition.x) + (now.x - start.x),
                                       (end.y - oldRootPosition.y) + (now.y - start.y),
                                       (end.z - oldRootPosition.z) + (now.z - start.z));
            layer.deltaRotation = Product(Product(endRotation, Conjugate(oldRootRotation)),
                                          Product(nowRotation, Conjugate(startRotation)));
        } else {
            // Backwards through the start: the same sign as a backward step that does not wrap.
            layer.deltaTranslation.Set((start.x - oldRootPosition.x) + (now.x - end.x),
                                       (start.y - oldRootPosition.y) + (now.y - end.y),
                                       (start.z - oldRootPosition.z) + (now.z - end.z));
            layer.deltaRotation = Product(Product(startRotation, Conjugate(oldRootRotation)),
                                          Product(nowRotation, Conjugate(endRotation)));
        }
    } else {
        layer.deltaTranslation.Set(now.x - oldRootPosition.x, now.y - oldRootPosition.y,
                                   now.z - oldRootPosition.z);
        layer.deltaRotation = Product(nowRotation, Conjugate(oldRootRotation));
    }
    layer.accumulatedTranslation.Set(layer.accumulatedTranslation.x + layer.deltaTranslation.x,
                                     layer.accumulatedTranslation.y + layer.deltaTranslation.y,
                                     layer.accumulatedTranslation.z + layer.deltaTranslation.z);
}

void JointAnimInstance::SetPosition(float position, int evaluate) {
    if (!m_pData || m_Logic.clip < 0) return;
    m_Logic.playback.SetPosition(position, 1);
    m_Display.playback.SetPosition(position, 1);
    // RootMotion is not called, so the jump is not counted as travel. When evaluating, the stored
    // root pose moves along and the next advance measures from there; otherwise it still measures
    // from the pose before the jump.
    if (evaluate) {
        Pose(m_Logic, m_Logic.playback.GetPosition(), 0);
        m_Display.rootPosition = m_Logic.rootPosition;
        m_Display.rootRotation = m_Logic.rootRotation;
        m_Display.matrices = m_Logic.matrices;
    }
}

void JointAnimInstance::PlayTo(uint32_t time, float target) {
    m_Logic.playback.PlayTo(time, target, 1);
    m_Display.playback.PlayTo(time, target, 1);
}

void JointAnimInstance::Stop() {
    m_Logic.playback.Stop();
    m_Display.playback.Stop();
}

void JointAnimInstance::SetSpeed(float speed) {
    for (JointAnimLayer* pLayer : {&m_Logic, &m_Display}) {
        pLayer->playback.SetSpeed(speed);
        // The old clip's speed also drives the fade, so it has to change too: at speed 2 a 0.5 s
        // fade is over after 250 ms.
        pLayer->old.SetSpeed(speed);
    }
}

void JointAnimInstance::SetLooping(int looping, uint32_t time) {
    for (JointAnimLayer* pLayer : {&m_Logic, &m_Display}) {
        // Turning looping off changes only the flag and does not restart or stop the playback.
        pLayer->playback.m_Looping = looping;
        if (looping) pLayer->playback.Play(time, 1);
    }
}

// Works from the keys alone: a running fade has no influence and no layer is changed. The root
// lock applies as it does in Pose.
int JointAnimInstance::GetParentlessJointMatrix(int joint, float position, K_Matrix& out) const {
    out.SetIdentity();
    if (!m_pData || joint < 0 || joint >= m_pData->GetJointCount() || m_Logic.clip < 0) return 0;
    if (joint > 0 && m_pData->GetParent(joint) != -1) return 0;
    K_Vector3 p;
    K_Quaternion r;
    EvaluateJoint(m_Logic.clip, position, 0, p, r);
    K_Matrix root;
    root.SetRotationTranslation(r, m_RootLock ? K_Vector3() : p);
    if (joint == 0) {
        out = root;
        return 1;
    }
    EvaluateJoint(m_Logic.clip, position, joint, p, r);
    out.SetRotationTranslation(r, p);
    out.Multiply(root);
    return 1;
}

int JointAnimInstance::GetRootMotionFlags(int clip, int& translates, int& rotates) const {
    const JointClip* pClip = m_pData ? m_pData->GetClip(clip) : nullptr;
    // Both outputs are written even when the clip does not exist, so a caller that ignores the
    // result reads zeros.
    translates = pClip ? pClip->rootTranslation : 0;
    rotates = pClip ? pClip->rootRotation : 0;
    return pClip != nullptr;
}
