// The data tool's text of a real save, for the parts of objects in the world: a skirmish with
// shots in the air, gear switched on and a magic object about is saved, and `kdata save dump`
// gives the projectiles', the gear's, the ability objects', the magic objects', the world,
// static and visual objects' and the visual buildings' parts field by field (none as bytes),
// which `kdata save build` makes the same bytes again; a changed field is in the rebuilt file,
// and a spoilt line is refused with its line and field.
#include "SkirmishFixture.h"

#include "platform/UserData.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <sstream>
#include <string>
#include <vector>

using namespace skirmish_test;

namespace {

std::string Kdata(const std::string& arguments, int& status) {
    std::string out;
    status = RunCommand(Quote(std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata") + " " +
                            arguments + " 2>&1",
                        &out);
    return out;
}

// The text with the first line that starts with `start` replaced.
std::string Replaced(const std::string& text, const std::string& start, const std::string& line) {
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return std::string();
    return text.substr(0, at + 1) + line + text.substr(text.find('\n', at + 1));
}

} // namespace

TEST_F(Skirmish, TheObjectPartsOfASaveAreDumpedFieldByFieldAndBuiltBack) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    ASSERT_EQ(gRiziruGearManager.Init(), 1);
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    K_Quaternion identity;
    identity.SetIdentity();
    std::vector<uint32_t> values;
    for (uint32_t t = 1; t <= 60 && gInGameMarker.IsSet(); ++t) {
        if (t == 2) AttackFirstStanding();
        if (t == 20) {
            for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
                if (n->m_Data->GetRiziruGear(0) && n->m_Data->CanToggleRiziruGear())
                    n->m_Data->ToggleRiziruGear(1);
            K_List<Unit*>::Node* cursor = nullptr;
            if (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor)) {
                const K_Vector3 at(p->m_Position.x + 3.0f, p->m_Position.y + 3.0f, 0.0f);
                EXPECT_NE(gMagicObjectManager.CreateMagicObject(1, 1, identity, at, -1), nullptr);
            }
        }
        // An arrow shot up into the air, still flying when the game is saved.
        if (t == 58) {
            K_List<Unit*>::Node* cursor = nullptr;
            if (Unit* p = gUnitManager.GetFirstPlayerUnit(1, cursor)) {
                Projectile* pArrow = gProjectileManager.CreateProjectile(0, 1, 0xFFFF, -1, 0.0f);
                ASSERT_NE(pArrow, nullptr);
                pArrow->m_Attack.m_Damage = 20.0f;
                pArrow->Launch(p->m_Position + K_Vector3(0.0f, 0.0f, 2.0f),
                               K_Vector3(1.0f, 0.0f, 25.0f));
            }
        }
        values = Play(t, {20}, values);
    }
    ASSERT_TRUE(gInGameMarker.IsSet());
    const uint32_t shots = gProjectileManager.GetActiveCount();
    const uint32_t gear = gRiziruGearManager.GetActiveList().GetCount();
    const uint32_t objects = gMagicObjectManager.GetActiveList().GetCount();
    uint32_t abilities = 0; // the running ones, which the part holds
    for (auto* n = gMagicAbilityManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        abilities += n->m_Data->GetAbilityId() != -1;
    ASSERT_EQ(WriteSavedGame(K_String(u"Objects")), 1) << K_GetLastRefusal();
    const std::string saved = s_pGame->ReadFile("Saved Games/Objects.km1");

    int status = 0;
    const std::string text =
        Kdata("save dump " + Quote(s_pGame->Native("Saved Games/Objects.km1")) + " " +
                  Quote(s_pGame->Native("Kaidomar.Dat")),
              status);
    ASSERT_EQ(status, 0) << text;
    struct Case {
        const char* m_Part;
        uint32_t m_Count;
        const char* m_Field; // a field of the first entry, when there is one
    } cases[] = {
        {"Projectiles", shots, "Projectile0.FirerHandle "},
        {"RiziruGear", gear, "Gear0.StoredUnit "},
        {"MagicAbilities", abilities, "Ability0.Caster "},
        {"MagicObjects", objects, "MagicObject0.HitPoints "},
        {"Objects", gObjectManager.GetObjectCount(), "Object0.Position "},
        {"StaticObjects", uint32_t(gStaticObjectManager.GetActiveCount()), "Static0.HitPoints "},
        {"VisualObjects", 0, ""},
        {"VisualBuildings", 0, "Copy0.State "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Part);
        const std::string part = DumpPartOf(text, c.m_Part);
        ASSERT_FALSE(part.empty());
        EXPECT_EQ(part.find("\nBytes "), std::string::npos) << part.substr(0, 400);
        EXPECT_NE(part.find("\nCount "), std::string::npos) << part.substr(0, 400);
        if (c.m_Count) {
            EXPECT_NE(part.find("\nCount " + std::to_string(c.m_Count) + "\n"), std::string::npos);
            EXPECT_NE(part.find(std::string("\n") + c.m_Field), std::string::npos);
        }
    }
    EXPECT_GT(shots, 0u);
    EXPECT_GT(gear, 0u);
    EXPECT_GT(objects, 0u);
    EXPECT_GT(abilities, 0u);

    // The text builds the same bytes; a changed field is in the rebuilt file.
    s_pGame->WriteFile("objects.txt", text);
    std::string out = Kdata("save build " + Quote(s_pGame->Native("objects.txt")) + " " +
                                Quote(s_pGame->Native("objects.km1")),
                            status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(s_pGame->ReadFile("objects.km1") == saved)
        << "the text did not build back to the save";
    const std::string changed =
        Replaced(text, "MagicObject0.HitPoints ", "MagicObject0.HitPoints 4321");
    ASSERT_FALSE(changed.empty());
    s_pGame->WriteFile("changed.txt", changed);
    out = Kdata("save build " + Quote(s_pGame->Native("changed.txt")) + " " +
                    Quote(s_pGame->Native("changed.km1")),
                status);
    ASSERT_EQ(status, 0) << out;
    const std::string rebuilt = s_pGame->ReadFile("changed.km1");
    EXPECT_EQ(rebuilt.size(), saved.size());
    EXPECT_FALSE(rebuilt == saved);
    const std::string again = Kdata("save dump " + Quote(s_pGame->Native("changed.km1")) + " " +
                                        Quote(s_pGame->Native("Kaidomar.Dat")),
                                    status);
    EXPECT_NE(again.find("\nMagicObject0.HitPoints 4321\n"), std::string::npos);

    // Spoilt lines are refused with the part's line and the field.
    const struct Spoilt {
        const char* m_Start;
        const char* m_Line;
        const char* m_Why;
    } spoilt[] = {
        {"Projectile0.State ", "Projectile0.State x", "field Projectile0.State: bad value \"x\""},
        {"Gear0.Type ", "Gear0.Type 1 2", "field Gear0.Type needs 1 value"},
        {"MagicObject0.Player ", "MagicObject0.Nothing 3", "missing field MagicObject0.Player"},
    };
    for (const Spoilt& s : spoilt) {
        SCOPED_TRACE(s.m_Line);
        const std::string source = Replaced(text, s.m_Start, s.m_Line);
        ASSERT_FALSE(source.empty());
        s_pGame->WriteFile("spoilt.txt", source);
        out = Kdata("save build " + Quote(s_pGame->Native("spoilt.txt")) + " " +
                        Quote(s_pGame->Native("spoilt.km1")),
                    status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find(s.m_Why), std::string::npos) << out;
    }
    // Older records lack their later fields, and remembered images, which this build never
    // writes, are given by hand: the file built from such a text dumps to the same lines and
    // builds to the same bytes again.
    std::string old = Replaced(text, "Static0.Version ", "Static0.Version 100");
    old = Replaced(old, "Ability0.Version ", "Ability0.Version 100");
    for (const char* start : {"Static0.WaterRegion ", "Ability0.OwnerDead "}) {
        const size_t at = old.find(std::string("\n") + start);
        ASSERT_NE(at, std::string::npos) << start;
        old.erase(at + 1, old.find('\n', at + 1) - at);
    }
    const std::string images =
        "Count 1\nImage0.Entry -1 65535 3 0 1\nImage0.Version 100\nImage0.BaseVersion 100\n"
        "Image0.Orientation 1 0 0 0\nImage0.Position 10 20 3\nImage0.Motion 0 0 0\n"
        "Image0.HalfExtents 1 1 1\nImage0.BaseHalfExtents 1 1 1\n"
        "Image0.Words 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7\n"
        "FirstBitCount 40\nFirstBits 3 39\nSecondBitCount 0\n";
    // The part's "Count 0" and the bit arrays after it replaced by entries and arrays.
    auto withEntries = [](const std::string& all, const std::string& part,
                          const std::string& entries) {
        const size_t at = all.find("\nPart " + part + " ");
        const size_t count = all.find("\nCount 0\n", at);
        const size_t next = all.find("\nPart ", at + 1);
        if (at == std::string::npos || count > next) return std::string();
        return all.substr(0, count + 1) + entries + all.substr(next + 1);
    };
    old = withEntries(old, "VisualObjects", images);
    ASSERT_FALSE(old.empty());
    s_pGame->WriteFile("old.txt", old);
    out = Kdata("save build " + Quote(s_pGame->Native("old.txt")) + " " +
                    Quote(s_pGame->Native("Saved Games/Old.km1")),
                status);
    ASSERT_EQ(status, 0) << out;
    const std::string oldText = Kdata("save dump " + Quote(s_pGame->Native("Saved Games/Old.km1")) +
                                          " " + Quote(s_pGame->Native("Kaidomar.Dat")),
                                      status);
    ASSERT_EQ(status, 0) << oldText;
    EXPECT_EQ(oldText.find("# the walk stopped"), std::string::npos)
        << oldText.substr(oldText.find("# the walk stopped"), 300);
    // The fields come back as written; the part lines' offsets follow the older records' sizes.
    auto fields = [](const std::string& part) { return part.substr(std::min(part.find('\n'), part.size())); };
    for (const char* part : {"StaticObjects", "MagicAbilities", "VisualObjects"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(fields(DumpPartOf(oldText, part)), fields(DumpPartOf(old, part)));
    }
    s_pGame->WriteFile("old-again.txt", oldText);
    out = Kdata("save build " + Quote(s_pGame->Native("old-again.txt")) + " " +
                    Quote(s_pGame->Native("old-again.km1")),
                status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(s_pGame->ReadFile("old-again.km1") == s_pGame->ReadFile("Saved Games/Old.km1"));

    EndGame();
    gRiziruGearManager.Shutdown();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}
