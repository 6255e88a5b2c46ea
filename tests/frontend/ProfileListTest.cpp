// The profile list: what start-up lists from the profile folder, creating, storing, renaming and
// deleting, the combo box, and what shutdown writes.
#include "ProfileFixture.h"
#include "savegame/LocalPlayerName.h"
#include "screens/ScreenComboBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace profile_test;
using frontend_test::Narrow;

class ProfileListTest : public ProfileFolder {
protected:
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        PlayerProfile scratch;
        for (auto e = PlayerProfileList::First(&scratch); e; e = PlayerProfileList::Next(&scratch))
            names.push_back(Narrow(scratch.m_Name) + "#" + std::to_string(scratch.m_Id));
        return names;
    }
    // A version-7 profile file written through a profile of that name.
    void MakeFile(const std::string& name, int32_t colour) {
        PlayerProfile p;
        p.SetDefaults();
        p.m_Name.SetNarrow(name.c_str());
        p.SetColour(colour);
        ASSERT_TRUE(p.Save());
    }
};

TEST_F(ProfileListTest, StartUpListsTheDefaultProfileAndLoadableFiles) {
    PlayerProfileList::Init();
    EXPECT_EQ(Names(), std::vector<std::string>{"T254#1"}) << "no profile folder";
    PlayerProfileList::SaveAll();
    EXPECT_TRUE(ProfileFiles().empty()) << "the default profile is never written";

    MakeFile("Bob", 3);
    MakeFile("Ann", 2);
    m_Dir.WriteFile(Relative("T254"), ReadProfile("Ann"));  // named like the default profile
    m_Dir.WriteFile(Relative("broken"), "not a profile");
    m_Dir.WriteFile(Relative(""), ReadProfile("Ann"));      // ".kmp": no name
    m_Dir.WriteFile("data/PlayerProfiles/Cid.KMP", ReadProfile("Bob"));
    m_Dir.WriteFile("data/PlayerProfiles/Dan.txt", ReadProfile("Bob"));
    PlayerProfileList::Init();
    EXPECT_EQ(Names(), (std::vector<std::string>{"T254#1", "Ann#2", "Bob#3", "Cid#4"}));
    EXPECT_EQ(ProfileFiles().size(), 7u) << "files that are not listed stay on disk";
    PlayerProfile bob;
    ASSERT_TRUE(PlayerProfileList::FindByName(&bob, K_String(u"BOB")));
    EXPECT_EQ(bob.m_Colour, 3);
    EXPECT_TRUE(PlayerProfileList::FindById(&bob, 4));
    EXPECT_EQ(Narrow(bob.m_Name), "Cid");
    EXPECT_FALSE(PlayerProfileList::FindByName(&bob, K_String(u"")));
    EXPECT_FALSE(PlayerProfileList::ExistsId(5));
}

TEST_F(ProfileListTest, CreateStoreRenameAndDelete) {
    PlayerProfileList::Init();
    PlayerProfile a, b, c;
    auto ea = PlayerProfileList::Create(&a);
    auto eb = PlayerProfileList::Create(&b);
    auto ec = PlayerProfileList::Create(&c);
    EXPECT_EQ(Names(), (std::vector<std::string>{"T254#1", "T220#2", "T2201#3", "T2202#4"}));

    // Store refusals: no entry, the default profile's name, an id that is not the entry's.
    EXPECT_FALSE(PlayerProfileList::Store(nullptr, a));
    PlayerProfile renamed = a;
    renamed.m_Name = u"T254";
    EXPECT_FALSE(PlayerProfileList::Store(ea, renamed));
    EXPECT_FALSE(PlayerProfileList::Store(eb, a));
    EXPECT_FALSE(b.SetName(K_String(u"t220"))) << "another profile has that name";

    ASSERT_TRUE(PlayerProfileList::Store(ea, a));
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"T220.kmp"});
    // A rename writes the new file, then removes the old one.
    ASSERT_TRUE(a.SetName(K_String(u"Zed")));
    ASSERT_TRUE(PlayerProfileList::Store(ea, a));
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"Zed.kmp"});
    // A rename whose write fails keeps the old file.
    ASSERT_TRUE(a.SetName(K_String(u"Yan")));
    PlayerProfile::SetWriteLimitForTests(10);
    EXPECT_FALSE(PlayerProfileList::Store(ea, a));
    PlayerProfile::SetWriteLimitForTests(-1);
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"Zed.kmp"});
    ASSERT_TRUE(PlayerProfileList::Store(ea, a));
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"Yan.kmp"});

    // Deleting: the default profile stays first; another goes from the list and the disk.
    PlayerProfile d;
    ASSERT_TRUE(PlayerProfileList::First(&d));
    EXPECT_FALSE(PlayerProfileList::Delete(d));
    EXPECT_TRUE(PlayerProfileList::Delete(a));
    EXPECT_TRUE(ProfileFiles().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"T254#1", "T2201#3", "T2202#4"}));
    (void)ec;

    // Shutdown writes the changed profiles and the name in use; the next start lists them.
    SetLocalPlayerName(K_String(u"T2201"));
    PlayerProfileList::SaveAll();
    K_CloseRegistryKey(); // values are read in the run after the one that wrote them
    K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
    K_String last;
    ASSERT_TRUE(K_RegistryReadString(K_String(u"LastProfileName"), last));
    EXPECT_EQ(Narrow(last), "T2201");
    PlayerProfileList::Init();
    EXPECT_EQ(Names(), (std::vector<std::string>{"T254#1", "T2201#2", "T2202#3"}));
}

TEST_F(ProfileListTest, FillComboBoxDropsUnnamedProfilesAndSelectsTheLocalName) {
    MakeFile("Ann", 1);
    PlayerProfileList::Init();
    PlayerProfile p;
    PlayerProfileList::Create(&p)->m_Name.Clear(); // a profile whose name became empty
    ScreenComboBox combo;
    SetLocalPlayerName(K_String(u"ann"));
    PlayerProfileList::FillComboBox(&combo);
    EXPECT_EQ(combo.GetItemCount(), 2u);
    EXPECT_EQ(combo.GetSelection(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"T254#1", "Ann#2"}));
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"Ann.kmp"}) << "nothing deleted";

    SetLocalPlayerName(K_String(u"Nobody"));
    PlayerProfileList::FillComboBox(&combo);
    EXPECT_EQ(combo.GetSelection(), 0);
    K_String local;
    GetLocalPlayerName(local);
    EXPECT_EQ(Narrow(local), "T254");
}

} // namespace
