#include "k_standard/K_Array.h"

// The plain 32-bit instance is compiled once here rather than in every user.
template class K_Array<uint32_t>;
