#pragma once
// What the order queues ask of subsystems that are not built yet, one operation each, with what
// the queues rely on. Until an owner installs its implementation a seam answers as a world
// without that subsystem does.
//
// Still seams (answered here until their owners land):
//   MountSeam::IsMountUnderway   horses and riders: the horse exists, a unit claims it and that
//                                unit plays one of the mounting animation states 30, 31, 32
#include <cstdint>

class MountSeam {
public:
    virtual ~MountSeam();
    // The mount order on this horse can no longer be broken off. No horses yet: 0.
    virtual int IsMountUnderway(int32_t horseHandle);
};

struct OrderSeams {
    MountSeam* m_pMount;
};

extern OrderSeams gOrderSeams;

void ResetOrderSeams(); // puts back the answers of a world without those subsystems

inline MountSeam& GetMountSeam() {
    return *gOrderSeams.m_pMount;
}
