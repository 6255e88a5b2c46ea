// The 3-D text and the 3-D label on the null rasterizer: glyph quads laid out by alignment, a
// Hangul syllable at one pen, draws in batches of 100 with the text colour on the page's
// material, and the label's press shift, focus, hit box, riding on a bone and layout record.
#include "Screen3DFixture.h"

#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "formats/LayoutWriter.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenLabel3D.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenModel.h"
#include "screens/UiText3D.h"

#include <string>
#include <vector>

namespace screen_label3d_test {

using namespace screen3d_fixture;

void ExpectVector(const K_Vector3& a, const K_Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

std::vector<uint32_t> g_Batches;     // vertex counts of the triangle lists drawn
std::vector<uint32_t> g_Diffuse;     // the applied material's diffuse colour at each apply

RasterResult Draw(const void*, uint32_t vertexCount, uint32_t fvf, const uint16_t*, uint32_t indexCount) {
    if (fvf != RasterFvf::kNormalTex1) return kRasterOk; // not text
    EXPECT_EQ(indexCount, vertexCount / 4 * 6);
    g_Batches.push_back(vertexCount);
    return kRasterOk;
}
RasterResult Apply(K_Material* material) {
    g_Diffuse.push_back(material->m_Diffuse.packed);
    return kRasterOk;
}

class Label3DTest : public Screen3DTest {
protected:
    void SetUp() override {
        Screen3DTest::SetUp();
        RasterizerFuncTable.DrawIndexedTriangleList = Draw;
        RasterizerFuncTable.ApplyMaterial = Apply;
        g_Batches.clear();
        g_Diffuse.clear();
    }
    void TearDown() override {
        SetFontCodePage(0);
        Screen3DTest::TearDown();
    }
    static K_String Wide(const char16_t* text) {
        K_String out;
        out.SetWide(text);
        return out;
    }
    // Left x of every quad.
    static std::vector<float> Lefts(const UiText3D& text) {
        std::vector<float> out;
        for (auto* node = text.m_Glyphs.GetHeadNode(); node; node = node->m_pNext)
            out.push_back(node->m_Data.m_Vertices[0].x);
        return out;
    }
    void ScreenPoint(const K_Vector3& world, float* fx, float* fy) {
        int x = 0, y = 0;
        ASSERT_EQ(Rasterizer::WorldToScreen(&world, &x, &y), 1);
        *fx = (float(x) + 0.5f) / 1024.0f;
        *fy = (float(y) + 0.5f) / 768.0f;
    }
};

TEST_F(Label3DTest, QuadsFollowTheAlignments) {
    UiText3D text;
    text.SetFontSet(m_Font);
    EXPECT_EQ(text.SetText(K_String()), 1);
    EXPECT_EQ(text.GetQuadCount(), 0u);
    EXPECT_EQ(text.Draw(), 0u);
    // "AW" at the default height 0.5: s = 0.5 / 12, width = s x (7 + 30).
    text.SetText(K_String("AW"));
    const float s = 0.5f / 12.0f, width = s * 37.0f;
    EXPECT_FLOAT_EQ(text.m_Width, width);
    const struct {
        uint32_t h, v;
        float firstLeft, top;
    } cases[] = {{0, 0, -width / 2.0f, 0.25f}, {1, 1, 0.0f, 0.0f}, {2, 2, -width, 0.5f},
                 {7, 2, -width, 0.5f}}; // an unknown code leaves the quads
    for (const auto& c : cases) {
        text.SetHorizontalAlign(c.h);
        text.SetVerticalAlign(c.v);
        const UiGlyph3D& first = text.m_Glyphs.GetHeadNode()->m_Data;
        EXPECT_FLOAT_EQ(first.m_Vertices[0].x, c.firstLeft) << c.h;
        EXPECT_FLOAT_EQ(first.m_Vertices[1].x, c.firstLeft + 7.0f * s) << c.h;
        EXPECT_FLOAT_EQ(first.m_Vertices[0].z, c.top) << c.v;
        EXPECT_FLOAT_EQ(first.m_Vertices[2].z, c.top - 0.5f) << c.v;
        EXPECT_EQ(first.m_Vertices[0].ny, -1.0f);
    }
    // A space moves the pen by a fifth of the height; a character the font lacks takes none.
    text.SetHorizontalAlign(1);
    text.SetText(K_String("A AZW"));
    EXPECT_EQ(text.GetQuadCount(), 5u);
    EXPECT_EQ(Lefts(text), (std::vector<float>{0.0f, 7 * s, 7 * s + 0.1f, 7 * s + 0.1f + 7 * s,
                                               7 * s + 0.1f + 7 * s}));
    // Without a font nothing is built.
    UiText3D bare;
    bare.m_FontSet = nullptr;
    bare.SetFontSize(0.5f);
    EXPECT_EQ(bare.SetText(K_String("A")), 0);
    EXPECT_EQ(bare.GetQuadCount(), 0u);
}

TEST_F(Label3DTest, HangulSyllableIsThreeQuadsAtOnePen) {
    SetFontCodePage(949);
    FontSource source = FixtureSet();
    source.fonts[0].pageNames[0] = FontWriter::StoredName("DezeZivurev611_0.tga");
    source.fonts[0].pixelHeight = 11;
    const std::vector<uint8_t> bytes = FontWriter::Build(source);
    m_Dir.WriteFile("korean.kfr", std::string(bytes.begin(), bytes.end()));
    FontSetHandle korean = LoadFontSet(Path("korean.kfr"));
    ASSERT_NE(korean, nullptr);
    UiText3D text;
    text.SetFontSet(korean);
    text.SetHorizontalAlign(1);
    text.SetText(Wide(u"A\uD55CA"));
    ASSERT_EQ(text.GetQuadCount(), 5u);
    const float s = 0.5f / 11.0f;
    EXPECT_EQ(Lefts(text), (std::vector<float>{0.0f, 7 * s, 7 * s, 7 * s, 7 * s + 10 * s}));
    EXPECT_FLOAT_EQ(text.m_Width, (7 + 10 + 7) * s);
}

TEST_F(Label3DTest, DrawsInBatchesWithTheTextColour) {
    UiText3D text;
    text.SetFontSet(m_Font);
    text.m_Color = K_Color(0xFF336699u);
    text.SetText(K_String(std::string(250, 'A').c_str()));
    K_Material* material = MaterialCache::GetMaterial(text.m_Glyphs.GetHeadNode()->m_Data.m_pGlyph->m_pFontMaterial);
    ASSERT_NE(material, nullptr);
    const uint32_t before = material->m_Diffuse.packed;
    EXPECT_EQ(text.Draw(), 3u);
    EXPECT_EQ(g_Batches, (std::vector<uint32_t>{400, 400, 200}));
    ASSERT_EQ(g_Diffuse.size(), 1u);
    EXPECT_EQ(g_Diffuse[0], 0xFF336699u);
    EXPECT_EQ(material->m_Diffuse.packed, before); // put back
}

TEST_F(Label3DTest, PressFocusAndShift) {
    ScreenLabel3D label;
    label.SetFontSet(m_Font);
    label.SetPosition3D(K_Vector3(1, 10, 2));
    label.OnFocusGained();
    EXPECT_TRUE(label.IsPressed());
    ExpectVector(label.m_Element.m_Position, K_Vector3(1.01f, 10, 1.99f));
    label.Press(); // while focused: nothing more
    ExpectVector(label.m_Element.m_Position, K_Vector3(1.01f, 10, 1.99f));
    label.OnFocusLost();
    EXPECT_FALSE(label.IsPressed());
    ExpectVector(label.m_Element.m_Position, K_Vector3(1, 10, 2));
    label.m_ShiftWhenPressed = 0;
    label.Press();
    EXPECT_TRUE(label.IsPressed());
    ExpectVector(label.m_Element.m_Position, K_Vector3(1, 10, 2));

    // The same text again keeps the quads.
    label.SetText(K_String("AA"));
    const auto* head = label.m_Element.m_Glyphs.GetHeadNode();
    label.SetText(K_String("AA"));
    EXPECT_EQ(label.m_Element.m_Glyphs.GetHeadNode(), head);
    // Hover and highlight colours.
    label.ShowHoverLook();
    EXPECT_EQ(label.m_Element.m_Color.packed, K_Color(0.0f, 1.0f, 0.0f).packed);
    label.HideHoverLook();
    EXPECT_EQ(label.m_Element.m_Color.packed, label.m_Color.packed);
}

TEST_F(Label3DTest, HitBoxOrTextExtent) {
    ScreenLabel3D label;
    label.SetFontSet(m_Font);
    label.SetTextHeight(0.1f);
    label.SetText(K_String("A"));
    label.SetPosition3D(K_Vector3(0, 10, 0)); // centred on the world origin
    float fx = 0, fy = 0;
    ScreenPoint(K_Vector3(0.4f, 0, 0.1f), &fx, &fy); // inside 1.0 x 0.3, beside the text
    EXPECT_TRUE(label.HitTest(fx, fy));
    EXPECT_TRUE(label.HitTest(0.5f, 0.5f));
    label.m_UseHitBox = 0;
    EXPECT_FALSE(label.HitTest(fx, fy));
    EXPECT_TRUE(label.HitTest(0.5f, 0.5f));
    EXPECT_TRUE(label.IsInFrustum(Rasterizer::GetViewVolume()));
}

TEST_F(Label3DTest, RidesOnABoneAndReadFromLayout) {
    m_Models.Shutdown();
    ASSERT_TRUE(InitUi(m_Folder));
    auto base = [](const char* name, const char* x, int id) {
        return std::string("record\ns \"") + name + "\"\nf " + x +
               "\nf 10\nf 0\nf 1\nf 0\nf 0\nf 0\nf 0\nf 0\nu " + std::to_string(id) +
               "\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n";
    };
    auto label = [](const char* target, const char* bone) {
        return std::string("u 5\nf 0.2\nf 0.05\nc 0xFF00FF00\nu 1\nf 1\nf 0.3\nu 1\ni 1\ni 0\n"
                           "f 0\nf 0\nf 0.5\nu 1\ns \"") + target + "\"\ns \"" + bone +
               "\"\ns \"Fixture.kfr\"\n";
    };
    const std::string source = "version 2\nlist 0\n" + base("Picture", "0", 1) + "u 0\ns \"\"\n" +
                               "list 11\n" + base("Figure", "0", 2) + "f 1\nf 1\nf 1\nu 1\ns \"hit.mdf\"\n" +
                               "list 12\n" + base("OnHand", "1", 3) + label("Figure", "hand") +
                               base("OnPicture", "2", 4) + label("Picture", "hand");
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    K_Screen screen;
    ASSERT_EQ(screen.Load(file, Path("Menu.ksr")), 1);
    auto* figure = dynamic_cast<ScreenModel*>(screen.FindControl(2));
    auto* onHand = dynamic_cast<ScreenLabel3D*>(screen.FindControl(3));
    auto* onPicture = dynamic_cast<ScreenLabel3D*>(screen.FindControl(4));
    ASSERT_TRUE(figure && onHand && onPicture);
    EXPECT_EQ(onHand->m_pTarget, figure);
    EXPECT_EQ(onPicture->m_pTarget, nullptr);
    EXPECT_EQ(onHand->m_TextId, 5u);
    EXPECT_FLOAT_EQ(onHand->m_Element.m_Height, 0.2f);
    EXPECT_EQ(onHand->m_Element.m_HorizontalAlign, 1u);
    EXPECT_EQ(onHand->m_HoverColor.packed, 0xFF00FF00u);
    EXPECT_EQ(onHand->m_Text, K_String("Aa")); // no text table
    EXPECT_NE(onHand->m_Element.GetQuadCount(), 0u);

    // Riding on the hand: the bone plus offset turned by the model's rotation, the press
    // shift in the model's space; the other stays where its own position puts it.
    const K_Quaternion quarter(0, 0, 1, 1.5707964f);
    figure->SetRotation(quarter);
    onHand->Press();
    screen.ShowAllControls();
    screen.Update(100, 0);
    K_Vector3 bone;
    ASSERT_EQ(figure->GetBonePosition(2, &bone), 1);
    K_Vector3 b = bone + K_Vector3(0, 0, 0.5f), p = b + K_Vector3(0.01f, 0, -0.01f);
    quarter.RotateVector(b);
    quarter.RotateVector(p);
    ExpectVector(K_Vector3(onHand->m_X, onHand->m_Y, onHand->m_Depth), K_Vector3(0, 10, 0) + b);
    ExpectVector(onHand->m_Element.m_Position, K_Vector3(0, 10, 0) + p);
    ExpectVector(onPicture->m_Element.m_Position, K_Vector3(2, 10, 0));
    onHand->Detach();
    ExpectVector(onHand->m_Element.m_Position, K_Vector3(0, 10, 0) + p); // stays where it stands
    onHand->Release(); // back to the control's place, which is now where the text stood
    ExpectVector(onHand->m_Element.m_Position, K_Vector3(0, 10, 0) + p);
    screen.Clear();
    ShutdownUi();
}

} // namespace screen_label3d_test
