#pragma once
// The interface's part of a saved game as the file holds it (no markers): the version (100 to
// 102), the display mode (1 the in-game layer hidden over the full view, 2 shown over the reduced
// view, 0 decided by the flag that follows), the flag, from 101 the goal shown (-1 none), and from
// 102 the console's allowed techniques (a bit set of at most 82 bits) and the demolish switch. The
// record keeps what was read; the interface applies it (interface/Interface2D_IO.cpp); the data
// tool dumps and builds it through the same reader and writer.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedPartReader.h"

#include <cstdint>

namespace interface_io {

constexpr int32_t kInterfacePartVersion = 102;
constexpr int32_t kInterfaceOldestVersion = 100;
constexpr uint32_t kInterfaceTechniqueBits = 82; // the console's technique count

struct InterfaceSavedRecord {
    int32_t m_Version = kInterfacePartVersion;
    int32_t m_Mode = 0;
    int32_t m_Flag = 0;
    int32_t m_Goal = -1;
    K_BitArray m_Techniques;
    int32_t m_Demolish = 1;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version) || !out.Word(m_Mode) || !out.Word(m_Flag)) return 0;
        if (m_Version >= 101 && !out.Word(m_Goal)) return 0;
        return m_Version < 102 || (m_Techniques.Write(file) && out.Word(m_Demolish));
    }

    // 1 read and within what the console holds; 0 refused with the refusal line (file, check,
    // offset). What the version leaves out keeps its default (no goal, demolish on).
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "interface part truncated");
        if (!in.Word(m_Version)) return 0;
        if (m_Version < kInterfaceOldestVersion || m_Version > kInterfacePartVersion)
            return in.Refuse("interface part version outside 100..102");
        if (!in.Word(m_Mode) || !in.Word(m_Flag) || (m_Version >= 101 && !in.Word(m_Goal))) return 0;
        if (m_Version < 102) return 1;
        const int64_t at = file.Tell();
        K_RefusalReason why;
        if (!m_Techniques.Read(file, &why)) {
            K_ReportRefusal(file, why.m_Check ? why.m_Check : "interface technique set unreadable",
                            why.m_Offset >= 0 ? why.m_Offset : at);
            return 0;
        }
        if (m_Techniques.GetBitCount() > kInterfaceTechniqueBits) {
            K_ReportRefusal(file, "interface technique set above 82 bits", at);
            return 0;
        }
        return in.Word(m_Demolish);
    }
};

} // namespace interface_io
