// The beam types built from Data_Beams rows (colour order, inverted kind and blend columns),
// rebuilt on Reset, and the fog's fade of visible beams.
#include "WorldMarksFixture.h"

#include "render/BeamManager.h"

namespace beam_manager_test {

// The beam manager is built after the base fixture and destroyed before it, so it exists only
// while the base fixture is set up.
class BeamManagerTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        beam_manager_globals::BuildBeamManager();
    }
    void TearDown() override {
        beam_manager_globals::DestroyBeamManager();
        WorldMarksFixture::TearDown();
    }
};

// Every stored number of the row is its own word index, so each field names where it came
// from: word 17 is the start stage's red, 19 its blue, 18 its green.
Data_Beams NumberedRow(int id, int kind, int blend) {
    Data_Beams row{};
    row.m_Id = id;
    row.m_Open2 = kind;
    // The pointers follow the field order, so entry i receives 13 + i: m_Open9 holds 13, m_Open13
    // holds 17 and m_Open28 holds 32.
    float* floats[] = {&row.m_Open9,  &row.m_Open10, &row.m_Open11, &row.m_Open12, &row.m_Open13,
                       &row.m_Open14, &row.m_Open15, &row.m_Open16, &row.m_Open17, &row.m_Open18,
                       &row.m_Open19, &row.m_Open20, &row.m_Open21, &row.m_Open22, &row.m_Open23,
                       &row.m_Open24, &row.m_Open25, &row.m_Open26, &row.m_Open27, &row.m_Open28};
    for (int i = 0; i < 20; ++i) *floats[i] = float(13 + i); // words 13..32
    row.m_Open7 = 11, row.m_Open8 = 12;
    row.m_Open29 = 33, row.m_Open30 = 34, row.m_Open31 = blend;
    row.m_Open32 = 36.0f;
    return row;
}

TEST_F(BeamManagerTest, TypesComeFromTheRowsWordByWord) {
    std::vector<Data_Beams> rows;
    // Row 1 alone has kind 1 and row 2 alone has blend 0, so each column is varied separately
    // against row 0.
    for (int i = 0; i < 24; ++i) rows.push_back(NumberedRow(i, i == 1 ? 1 : 0, i == 2 ? 0 : 1));
    m_Writer.SetTableRows(kDat_Beams, rows);
    LoadData();
    BeamType type;
    BeamManager::BuildType(rows[0], type);
    // Only the start stage swaps two words, taking 19 before 18; the other stages read four words
    // in sequence. The fifth entry comes from a separate run, words 13 to 16, one for each stage.
    const float start[5] = {17, 19, 18, 20, 13};
    const float a[5] = {21, 22, 23, 24, 14};
    const float b[5] = {25, 26, 27, 28, 15};
    const float end[5] = {29, 30, 31, 32, 16};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(type.m_Start[i], start[i]) << i;
        EXPECT_EQ(type.m_StageA[i], a[i]) << i;
        EXPECT_EQ(type.m_StageB[i], b[i]) << i;
        EXPECT_EQ(type.m_End[i], end[i]) << i;
    }
    EXPECT_EQ(type.m_AgeA, 11);
    EXPECT_EQ(type.m_AgeB, 12);
    EXPECT_EQ(type.m_Sides, 33u);
    EXPECT_EQ(type.m_MaxAge, 34u);
    EXPECT_EQ(type.m_Lifetime, 36.0f);
    // These are the expected results, the opposite of the stored columns: row 0 stores kind 0 and
    // blend 1 and must give kind 1 and blend 0.
    const struct {
        int row;
        uint32_t kind, blend;
    } inverted[] = {{0, 1, 0}, {1, 0, 0}, {2, 1, 1}};
    for (const auto& c : inverted) {
        BeamManager::BuildType(rows[c.row], type);
        EXPECT_EQ(type.m_Kind, c.kind) << c.row;
        EXPECT_EQ(type.m_BlendMode, c.blend) << c.row;
    }

    gBeamManager.SetDatabase(&gDatLoader);
    ASSERT_EQ(gBeamManager.Init(), 1);
    // With 24 rows, 23 is the last valid type and 24 the first one refused.
    EXPECT_NE(gBeamManager.AddBeam(23, K_Vector3(4, 4, 1), nullptr, nullptr, 0, 1.0f), nullptr);
    EXPECT_EQ(gBeamManager.AddBeam(24, K_Vector3(4, 4, 1), nullptr, nullptr, 0, 1.0f), nullptr);
    // The beam added above is still in the pool, so the count of 0 shows that Reset empties it.
    gBeamManager.Reset();
    EXPECT_EQ(gBeamManager.GetPool().GetActiveCount(), 0u);
    EXPECT_NE(gBeamManager.AddBeam(2, K_Vector3(4, 4, 1), nullptr, nullptr, 0, 1.0f), nullptr)
        << "the types are rebuilt from the data";
}

} // namespace beam_manager_test
