// `kdata save dump` on saves of the demo skirmish, the normal game's and the expansion's: every
// part the load walks comes out as fields (none as bytes) under a part line with its offset,
// and the text builds back to the save's bytes.
#include "SkirmishFixture.h"

#include "platform/UserData.h"

#include <sstream>

using namespace skirmish_test;

TEST_F(Skirmish, KdataSaveGivesEveryPartAsFieldsAndBuildsTheSaveBack) {
    for (int expansion = 0; expansion < 2; ++expansion) {
        SCOPED_TRACE(expansion ? "expansion" : "normal");
        const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
        gAIPlayerProfileManager.Load();
        StartSkirmish(0);
        Play(30, {20});
        gGameSetup.m_bExpansion = expansion; // the expansion's file holds three parts more
        ASSERT_EQ(WriteSavedGame(K_String(u"Every")), 1) << K_GetLastRefusal();
        EndGame();
        gRiziruGearManager.Shutdown();
        gAIPlayerProfileManager.Reset();
        platform::SetUserDataFolder(previousFolder);

        const std::string saved = s_pGame->ReadFile("Saved Games/Every.km1");
        std::string text, out;
        ASSERT_EQ(RunCommand(KdataCommand() + " save dump " +
                                 Quote(s_pGame->Native("Saved Games/Every.km1")) + " " +
                                 Quote(s_pGame->Native("Kaidomar.Dat")) + " 2>&1",
                             &text),
                  0)
            << text.substr(0, 2000);
        std::istringstream lines(text);
        std::string part;
        int parts = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Part ", 0) == 0) {
                part = line;
                ++parts;
                EXPECT_NE(line.find(" Offset "), std::string::npos) << line;
            }
            EXPECT_NE(line.rfind("Bytes ", 0), 0u) << "given as bytes: " << part;
            EXPECT_NE(line.rfind("PartBytes ", 0), 0u) << "bytes after the parts walked";
        }
        EXPECT_GE(parts, expansion ? 32 : 29);

        s_pGame->WriteFile("every.txt", text);
        ASSERT_EQ(RunCommand(KdataCommand() + " save build " + Quote(s_pGame->Native("every.txt")) +
                                 " " + Quote(s_pGame->Native("every.km1")) + " 2>&1",
                             &out),
                  0)
            << out;
        EXPECT_TRUE(s_pGame->ReadFile("every.km1") == saved) << "the text did not build back";
    }
}
