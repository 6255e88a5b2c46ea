// Game materials by Data_Materials id: one load per id, shared records, reloading after a
// release, ids outside the table.
#include "WorldMarksFixture.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "formats/TgaWriter.h"
#include "render/MaterialManager.h"

namespace material_manager_test {

// Writes one small texture and a two-row material table, loads them, and checks which records the
// global material manager hands out for an id. The manager is built on top of the base fixture and
// is cleared and destroyed before that fixture is torn down. Texture counts taken around the calls
// tell a real load from a repeated request.
class MaterialManagerTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        material_manager_globals::BuildMaterialManager();
        TgaImage image;
        image.width = 2, image.height = 2, image.bitsPerPixel = 32;
        image.rgba = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
        const std::vector<uint8_t> bytes = TgaWriter::Build(image);
        m_Dir.WriteFile("Textures/Marks/Scorch.tga", std::string(bytes.begin(), bytes.end()));
        std::vector<Data_Materials> rows(2);
        rows[0] = Data_Materials{};
        rows[0].m_Id = 2;
        rows[0].m_Folder.SetNarrow("Marks");
        rows[0].m_FileName.SetNarrow("Scorch.tga");
        // The copy keeps the folder, so id 3 differs only in naming a file that was never written:
        // a valid row whose texture is missing.
        rows[1] = rows[0];
        rows[1].m_Id = 3;
        rows[1].m_FileName.SetNarrow("Missing.tga");
        m_Writer.SetTableRows(kDat_Materials, rows);
        LoadData();
        gMaterialManager.SetDatabase(&gDatLoader);
    }
    void TearDown() override {
        gMaterialManager.Clear();
        material_manager_globals::DestroyMaterialManager();
        WorldMarksFixture::TearDown();
    }
};

TEST_F(MaterialManagerTest, OneLoadPerIdUntilReleased) {
    // A baseline, so textures already held do not affect the checks.
    const uint32_t textures = K_TextureMgr::GetCount();
    K_Material* pFirst = gMaterialManager.GetMaterialData(2);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(gMaterialManager.IsLoaded(2));
    const uint32_t loaded = K_TextureMgr::GetCount();
    EXPECT_EQ(loaded, textures + 1);
    EXPECT_EQ(gMaterialManager.GetMaterialData(2), pFirst);
    EXPECT_EQ(K_TextureMgr::GetCount(), loaded) << "the second request loads nothing";

    // One release undoes both requests above: they share a record and do not add up to two holds.
    gMaterialManager.ReleaseMaterial(pFirst);
    EXPECT_FALSE(gMaterialManager.IsLoaded(2));
    EXPECT_EQ(K_TextureMgr::GetCount(), textures);
    EXPECT_NE(gMaterialManager.GetMaterialData(2), nullptr);
    EXPECT_TRUE(gMaterialManager.IsLoaded(2));

    EXPECT_NE(gMaterialManager.GetMaterialData(3), nullptr) << "a missing texture still gives a material";
    // None of these ids has a row, as the table holds only 2 and 3.
    for (int32_t id : {-1, 224, 100}) EXPECT_EQ(gMaterialManager.GetMaterialData(id), nullptr) << id;
    gMaterialManager.ReleaseMaterial(nullptr);
}

} // namespace material_manager_test
