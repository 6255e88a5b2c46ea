#include "units/OrderSeams.h"

MountSeam::~MountSeam() = default;

int MountSeam::IsMountUnderway(int32_t) {
    return 0;
}

namespace order_seams {
MountSeam sNoMounts;
} // namespace order_seams

OrderSeams gOrderSeams = {&order_seams::sNoMounts};

void ResetOrderSeams() {
    gOrderSeams.m_pMount = &order_seams::sNoMounts;
}
