// A headless player of a network game for process tests: the game's own start-up pieces, game
// session, turns and simulation on a demo game folder, over real UDP sockets on 127.0.0.1. The
// host opens the game, waits for the joiner, starts it; each side orders its army against the
// other's first unit; every game turn's sync value is logged, so two peers that agree log the
// same lines.
//
//   game_peer --game DIR --setup NAME --log FILE [--join] [--port P] [--host-port H] [--turns N] [--fast]
//             [--timeout S] [--players N] [--frames none|10|60|random:SEED]
//             [--scenario skirmish|battle|town|economy|computers|gear]
//   game_peer --game DIR --pages direct|lan|internet --name NAME --map LEVEL --log FILE [--join [--cancel]]
//             [--turns N] [--fast] [--timeout S]
// NAME is a set-up record in DIR (kdata record build gamesetup); slots 1 to N-1 (N 2..4,
// default 2) become the joiners' human slots, each side attacking the next. With --players 1
// the set-up is played as a single-player game against its computer players: a fixed stream of
// commands is written at fixed game turns, and besides each game turn's sync value the log
// holds each net turn's dispatch game turn and a hash of each packet's commands (the commands
// themselves in FILE.packetN for net turn N, as kdata commands dump reads them). --frames sets
// the frame rate between turns (frames a second of the game's clock; random: 1 to 120 ms a
// frame from the seed), so runs can differ in everything but the game. --scenario (single
// player only) chooses the game and its commands: skirmish (the stream above), battle (20
// against 20 close-combat units, one attack order, fought to the end; every blow on a unit logged
// with its game turn, the attacker, the victim and the victim's health after it), town (starting towns and a
// computer player: training at a hall, rally points of every kind, a hut placed, a
// transformation), economy (peasants at rice, water and a burning hut) or computers (every side
// a computer player with its starting town, no command at all); town, economy and computers end
// at game turn N (computers sooner when a side wins), and each scenario logs what the game
// left when it ended (computers: all four
// sides, the computer players' draws and their snapshot's hash). --scenario gear (network games
// only) plays the network game with gear: each program's side, once ordered into battle, aims
// every gear that takes a target at the other side's first unit and switches every other gear
// on, through game commands, so each program runs its own side's gear as the local player's and
// the other's as a remote player's; at the end each unit's gear is logged ("gear player P unit H
// type T on O charges C of N"). The host opens the game port H (7175 unless given); --join joins
// it there from port P. --fast runs every clock ten times
// faster; the time-out counts real seconds. Exit code 0 when N game turns were logged, 1 on a
// failure (named on stderr).
//
// With --pages the program starts as the game does (start-up, front end) and goes the player's
// way through the front end's pages, clicking their controls: main menu -> multiplayer -> direct
// IP (host, or join 127.0.0.1), the local-network lobby (host, or join the game its list
// shows) or the online name menu and the internet lobby (the match server of the game folder's
// INI file: host a reported game, or, once the list shows it, log its row ("listed ..."), say a
// line in the lobby room and join it). On the staging page each side chooses its row's clan,
// colour and team; the joiner says a line in the staging chat until the host's settings reach
// it; the host, once it heard the line ("heard the joiner"), chooses LEVEL (a file of the
// levels folder), army size and resources on its settings page; the joiner then sets ready and
// the host starts once it is. Each side logs its staging page's labels ("labels ...") and the
// set-up it leaves the front end with ("setup ..."), then the game turns as above. A
// joiner logs its dialogs' texts, and ends when it is back at the main menu (a failed join, or
// --cancel pressing the search dialog's button). --fast speeds the clocks up only once the game
// runs.
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "units/GameModelFiles.h"
#include "frame/Startup.h"
#include "frontend/DirectIpScreen.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/InternetLobbyPage.h"
#include "frontend/LobbyPage.h"
#include "frontend/MainMenu.h"
#include "frontend/MultiplayerMenu.h"
#include "frontend/OnlineLobby.h"
#include "frontend/OnlineNameMenu.h"
#include "frontend/SetupText.h"
#include "frontend/StagingPage.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "K_Network/NetAddress.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "models/ModelSystem.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenManager.h"
#include "support/FastClock.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    std::string m_Game;
    std::string m_Setup;
    std::string m_Log;
    int m_Join = 0;
    uint16_t m_Port = 23176;
    uint16_t m_HostPort = 7175;
    uint32_t m_Turns = 300;
    int m_Fast = 0;
    uint32_t m_TimeoutSeconds = 120;
    int m_Players = 2; // human slots 0..m_Players-1
    std::string m_Pages; // "direct" or "lan": through the front end's pages
    std::string m_Name;  // the local player's name on the pages
    std::string m_Map;   // the level file the host chooses on its settings page
    int m_Cancel = 0;    // the joiner cancels its search dialog
    int m_FrameMs = -1; // -1: 1 ms of real time a frame; 0: none; else game-clock ms
    uint32_t m_FrameSeed = 0; // non-zero: random frame lengths from this seed
    std::string m_Scenario = "skirmish"; // the single-player game's set-up and command stream
};

int ParseFrames(const std::string& v, Options& o) {
    if (v == "none") o.m_FrameMs = 0;
    else if (v == "10") o.m_FrameMs = 100;
    else if (v == "60") o.m_FrameMs = 16;
    else if (v.compare(0, 7, "random:") == 0 && std::atoi(v.c_str() + 7) > 0) {
        o.m_FrameMs = 1;
        o.m_FrameSeed = uint32_t(std::atoi(v.c_str() + 7));
    } else
        return 0;
    return 1;
}

int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast") {
            o.m_Fast = 1;
            continue;
        }
        if (a == "--join") {
            o.m_Join = 1;
            continue;
        }
        if (a == "--cancel") {
            o.m_Cancel = 1;
            continue;
        }
        if (i + 1 >= argc) return 0;
        const char* next = argv[++i];
        if (a == "--game") o.m_Game = next;
        else if (a == "--setup") o.m_Setup = next;
        else if (a == "--log") o.m_Log = next;
        else if (a == "--port") o.m_Port = uint16_t(std::atoi(next));
        else if (a == "--host-port") o.m_HostPort = uint16_t(std::atoi(next));
        else if (a == "--turns") o.m_Turns = uint32_t(std::atoi(next));
        else if (a == "--timeout") o.m_TimeoutSeconds = uint32_t(std::atoi(next));
        else if (a == "--players") o.m_Players = std::atoi(next);
        else if (a == "--pages") o.m_Pages = next;
        else if (a == "--name") o.m_Name = next;
        else if (a == "--map") o.m_Map = next;
        else if (a == "--scenario") o.m_Scenario = next;
        else if (a == "--frames") {
            if (!ParseFrames(next, o)) return 0;
        } else return 0;
    }
    if (!o.m_Pages.empty())
        return !o.m_Game.empty() && !o.m_Log.empty() &&
               (o.m_Pages == "direct" || o.m_Pages == "lan" || o.m_Pages == "internet");
    const std::string& sc = o.m_Scenario;
    const int knownScenario =
        sc == "skirmish" || sc == "battle" || sc == "town" || sc == "economy" || sc == "computers" || sc == "gear";
    return !o.m_Game.empty() && !o.m_Setup.empty() && !o.m_Log.empty() && o.m_Players >= 1 &&
           o.m_Players <= 4 && !(o.m_Players == 1 && o.m_Join) && knownScenario &&
           (o.m_Players == 1 ? sc != "gear" : sc == "skirmish" || sc == "gear");
}

// The game's own start-up answers, in a network game's session mode.
class NetworkGameSeam : public GameStartSeam {
public:
    int32_t GetSessionMode() override { return 3; }
};

int Fail(const char* what) {
    std::fprintf(stderr, "game_peer: %s\n", what);
    return 1;
}

uint32_t CountLiving(int32_t player) {
    uint32_t n = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        n += !p->IsDeadOrDying();
    return n;
}

// The local side's living units sent at the other side's first living unit, as a player would
// by selecting them and right-clicking the enemy.
void OrderAttack(int32_t local, int players) {
    const int32_t enemy = (local + 1) % players;
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pTarget = gUnitManager.GetFirstPlayerUnit(enemy, cursor);
    while (pTarget && pTarget->IsDeadOrDying()) pTarget = gUnitManager.GetNextPlayerUnit(enemy, cursor);
    if (!pTarget) return;
    gNetCommands.WriteClearUnitSelection();
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying()) gNetCommands.WriteSelectUnit(p->GetHandle());
    gNetCommands.WriteUnitTargetCommand(0, pTarget);
}

// The local side's gear through game commands: aimed at the other side's first living unit when
// it takes a target, else switched on.
void UseGear(int32_t local, int players) {
    const int32_t enemy = (local + 1) % players;
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pTarget = gUnitManager.GetFirstPlayerUnit(enemy, cursor);
    while (pTarget && pTarget->IsDeadOrDying()) pTarget = gUnitManager.GetNextPlayerUnit(enemy, cursor);
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor)) {
        if (p->IsDeadOrDying() || !p->GetRiziruGear(0)) continue;
        if (p->HasGearTargetSpec()) {
            if (pTarget) gNetCommands.WriteUseRiziruGear(p, pTarget, 0, nullptr, nullptr, 0.0f, 0.0f);
        } else if (!p->m_RiziruGearOn) {
            gNetCommands.WriteToggleRiziruGear(p);
        }
    }
}

// Each unit's gear as the game left it.
void LogGear(FILE* log, int players) {
    for (int32_t player = 0; player < players; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
            const RiziruGear* pGear = p->GetRiziruGear(0);
            if (!pGear) continue;
            const Data_RiziruGear* pGearRow = gDatLoader.FindRiziruGearRecord(pGear->m_GearType);
            const Data_Abilities* pRow = pGearRow ? gDatLoader.FindAbilitiesRecord(pGearRow->m_Ability) : nullptr;
            std::fprintf(log, "gear player %d unit %04x type %d on %d charges %d of %d\n", player, p->GetHandle(),
                         pGear->m_GearType, p->m_RiziruGearOn, p->GetGearAbilityCharges(), pRow ? pRow->m_Charges : 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Through the front end's pages

K_Screen* Top() {
    return gInterface2D.GetTopScreen();
}

// A click on a control of a screen, as the screen's own input handling makes it.
int Click(K_Screen* screen, uint32_t id) {
    ScreenControl* control = screen ? screen->FindControl(id) : nullptr;
    if (!control || !screen->m_Callbacks[kScreenClicked].control) return 0;
    screen->m_Callbacks[kScreenClicked].control(control, screen);
    return 1;
}

int SetEditText(K_Screen* screen, uint32_t id, const char* text) {
    auto* box = screen ? dynamic_cast<ScreenEditBox*>(screen->FindControl(id)) : nullptr;
    if (!box) return 0;
    K_String typed;
    typed.SetNarrow(text);
    box->SetText(typed);
    return 1;
}

std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

// Everything of the set-up that both sides must play alike, on one line.
void LogSetup(FILE* log) {
    const GameSetup& s = gGameSetup;
    std::fprintf(log, "setup level %s name %s type %u speed %u army %u town %u resources %u horses %u peasants %u rice %u "
                      "yinyang %u limit %u options %u %u %u %u slots %u",
                 Narrow(s.m_LevelFile).c_str(), Narrow(s.m_GameName).c_str(), s.m_GameType, s.m_GameSpeed,
                 s.m_ArmySize, s.m_TownSize, s.m_Resources, s.m_Horses, s.m_PeasantCap, s.m_RiceRegrowth, s.m_YinYang,
                 s.m_TimeLimit, s.m_Options[0], s.m_Options[1], s.m_Options[2], s.m_Options[3], s.m_PlayerSlots);
    for (const GameSetupSlot& slot : s.m_Slots)
        std::fprintf(log, " | %u %u %s %u %u %u %u %u", slot.m_InUse, slot.m_State, Narrow(slot.m_Name).c_str(),
                     slot.m_Clan, slot.m_Colour, slot.m_Team, slot.m_Difficulty, slot.m_AIProfile);
    std::fprintf(log, "\n");
    std::fflush(log);
}

// The player's way from the main menu to the staging page and the game's start: each step waits
// for its screen to be on top and settled (its fade-in and the multiplayer menu's network check
// done), then acts as the player would.
class PagesDriver {
public:
    PagesDriver(const Options& o, FILE* log) : m_Options(o), m_Log(log) {}

    // 0 while on the way, 1 when a joiner is back at the main menu, -1 after a failure
    // (m_Failure says which).
    int Step() {
        const uint32_t now = K_GetTickCount();
        K_Screen* top = Top();
        if (top != m_Seen) {
            m_Seen = top;
            m_SeenAt = now;
        }
        const uint32_t shown = now - m_SeenAt;
        const int join = m_Options.m_Join;
        switch (m_Stage) {
        case kMainMenu:
            if (top && top == GetScreen(MainMenu::GetScreen()) && shown > 300) {
                if (MainMenu::IsIntroRunning()) top->m_Callbacks[kScreenEscape].screen(top);
                if (!Click(top, 424)) return Failed("the main menu has no multiplayer entry");
                m_Clicked = now;
                Next(kMultiplayer);
            }
            break;
        case kMultiplayer:
            if (top && top == GetScreen(MultiplayerMenu::GetScreen()) && shown > 1800) {
                Click(top, NetworkEntry());
                m_Clicked = now;
                Next(kNetworkScreen);
            }
            // A click the screen did not take (a loaded machine can leave it fading in longer
            // than the wait above) leaves it on top: the player clicks again.
            else if (top && top == GetScreen(MainMenu::GetScreen()) && now - m_Clicked > 1800) {
                Click(top, 424);
                m_Clicked = now;
            }
            break;
        case kNetworkScreen:
            if (top && top == GetScreen(MultiplayerMenu::GetScreen()) && now - m_Clicked > 1800) {
                Click(top, NetworkEntry());
                m_Clicked = now;
                break;
            }
            if (m_Options.m_Pages == "direct" && top && top == GetScreen(DirectIpScreen::GetScreen()) && shown > 600) {
                if (join) {
                    if (!SetEditText(top, DirectIpScreen::kAddress, "127.0.0.1"))
                        return Failed("the direct-IP screen has no address box");
                    m_Typed = now;
                    Next(kJoinClick);
                } else {
                    Click(top, DirectIpScreen::kHostBase);
                    Next(kStaging);
                }
            }
            if (m_Options.m_Pages == "internet" && top && top == GetScreen(OnlineNameMenu::GetScreen()) &&
                shown > 600) {
                Click(top, OnlineNameMenu::kLobby);
                break;
            }
            if (m_Options.m_Pages == "internet") {
                LobbyPage* online = OnlineLobby::GetInternetPage();
                auto* internet = dynamic_cast<InternetLobbyPage*>(online);
                if (internet && internet->IsFailed()) return Failed("the internet lobby failed");
                if (online && top && top == GetScreen(online->GetScreen()) && shown > 600 && !online->IsFadingIn()) {
                    if (!join) {
                        SetEditText(top, LobbyPage::kGameName, "Peer game");
                        Click(top, LobbyPage::kHost);
                        Next(kStaging);
                    } else if (!online->GetDisplayed().empty()) {
                        // The reported game as the list shows it, a line to the lobby room, then
                        // its row selected and Join.
                        const GameListEntry& e = online->GetDisplayed()[0];
                        std::fprintf(m_Log, "listed %s | %s | %s | %s | %s | speed %d\n", Narrow(e.m_HostName).c_str(),
                                     Narrow(e.m_Address).c_str(), Narrow(e.m_PlayersText).c_str(),
                                     Narrow(e.m_LevelFile).c_str(), Narrow(e.m_Version).c_str(), int(e.m_GameSpeed));
                        SetEditText(top, InternetLobbyPage::kRoomInput, "hello from the joiner");
                        Click(top, InternetLobbyPage::kRoomSend);
                        auto* list = dynamic_cast<ScreenListBox*>(top->FindControl(LobbyPage::kHiddenList));
                        if (!list || !top->m_Callbacks[kScreenSelectionChanged].control)
                            return Failed("the lobby has no game list");
                        list->SetSelection(0);
                        top->m_Callbacks[kScreenSelectionChanged].control(list, top);
                        Click(top, LobbyPage::kJoin);
                        Next(kStaging);
                    }
                }
            }
            if (m_Options.m_Pages == "lan") {
                LanLobbyPage* lan = OnlineLobby::GetLanLobbyPage();
                if (lan && top && top == GetScreen(lan->GetScreen()) && shown > 600 && !lan->IsFadingIn()) {
                    // The lobby's discovery aimed at this machine (no broadcast leaves it),
                    // again every half second until a game is listed.
                    if (join && lan->GetDisplayed().empty() && now - m_Aimed > 500 && gGameSession.IsStarted()) {
                        m_Aimed = now;
                        const uint8_t kLoopback[4] = {127, 0, 0, 1};
                        NetAddress host;
                        host.SetIpv4(kNetTransportUDP, kLoopback, uint16_t(GetGamePort()));
                        gGameSession.GetSession().StartBrowsingAt(host);
                    }
                    if (!join) {
                        SetEditText(top, LobbyPage::kGameName, "Peer game");
                        Click(top, LobbyPage::kHost);
                        Next(kStaging);
                    } else if (!lan->GetDisplayed().empty()) {
                        // The game the list shows: its row selected, then Join.
                        auto* list = dynamic_cast<ScreenListBox*>(top->FindControl(LobbyPage::kHiddenList));
                        if (!list || !top->m_Callbacks[kScreenSelectionChanged].control)
                            return Failed("the lobby has no game list");
                        list->SetSelection(0);
                        top->m_Callbacks[kScreenSelectionChanged].control(list, top);
                        Click(top, LobbyPage::kJoin);
                        Next(kStaging);
                    }
                }
            }
            break;
        case kJoinClick:
            if (now - m_Typed > 100) { // the join button follows the address box
                Click(top, DirectIpScreen::kJoin);
                Next(kStaging);
            }
            break;
        case kStaging: {
            if (join && top && top == GetScreen(MainMenu::GetScreen())) {
                // The join failed or was cancelled: the front end starts over.
                std::fprintf(m_Log, "back at the main menu\n");
                return 1;
            }
            const MessageDialog::State& dialog = MessageDialog::GetState();
            if (join && m_Options.m_Cancel && dialog.m_bOpen && dialog.m_pfnResult) {
                // The search dialog's one button, as the player presses it.
                K_String text;
                MessageDialog::GetText(text);
                if (!text.IsEmpty()) {
                    std::fprintf(m_Log, "cancel\n");
                    dialog.m_pfnResult(1, dialog.m_pResultData);
                }
                break;
            }
            // A host click the screen did not take yet (still fading in): the player clicks again.
            if (!join && m_Options.m_Pages == "direct" && top && top == GetScreen(DirectIpScreen::GetScreen()) &&
                shown > 1500 && !gGameSession.IsStarted()) {
                m_SeenAt = now;
                Click(top, DirectIpScreen::kHostBase);
                break;
            }
            StagingPage* page = OnlineLobby::GetStagingPage();
            if (!page || !top || top != GetScreen(page->GetScreen()) || shown < 600) break;
            if (!m_OnStaging) {
                m_OnStaging = 1;
                std::fprintf(m_Log, "staging\n");
                std::fflush(m_Log); // a test starting the joiner after the host watches for it
            }
            return StepStaging(top, page, now);
        }
        case kSettingsPage:
            return StepSettings(top, now);
        default:
            break;
        }
        return 0;
    }
    const char* GetFailure() const { return m_Failure; }
    int GetStage() const { return m_Stage; }

    // The staging page's labels the players read (rows 0 and 1, the settings, the map), on one
    // line: both sides must show the same.
    void LogLabels() {
        StagingPage* page = OnlineLobby::GetStagingPage();
        K_Screen* screen = page ? GetScreen(page->GetScreen()) : nullptr;
        if (!screen) return;
        std::string line = "labels";
        auto label = [&](uint32_t id, int colour) {
            auto* l = dynamic_cast<ScreenLabel*>(screen->FindControl(id));
            line += " |";
            if (!l) return;
            // Appended piece by piece: " " + a string makes GCC 12 at -O3 warn of an overlap
            // that cannot happen.
            line += " ";
            line += Narrow(l->m_Text);
            if (colour) line.append(" #").append(std::to_string(l->m_TextColor.packed));
        };
        for (uint32_t row = 0; row < 2; ++row) {
            label(StagingPage::kNameLabel + row, 0);
            label(StagingPage::kClanLabel + row, 0);
            label(StagingPage::kColourLabel + row, 1);
            label(StagingPage::kTeamLabel + row, 0);
        }
        for (uint32_t id : {uint32_t(StagingPage::kArmyLabel), uint32_t(StagingPage::kResourcesLabel),
                            uint32_t(StagingPage::kMapName), uint32_t(StagingPage::kMapInfo)})
            label(id, 0);
        std::fprintf(m_Log, "%s\n", line.c_str());
        std::fflush(m_Log);
    }

private:
    enum Stage { kMainMenu, kMultiplayer, kNetworkScreen, kJoinClick, kStaging, kSettingsPage, kWaitStart };

    // What each side chooses for its own row: the host clan 5, colour 4, team 2; the joiner clan
    // 3, colour 6, team 1. The host's settings: the other map, army size 3, resources 2.
    static constexpr uint32_t kHostClan = 5, kHostColour = 4, kHostTeam = 2;
    static constexpr uint32_t kJoinClan = 3, kJoinColour = 6, kJoinTeam = 1;
    static constexpr uint32_t kArmy = 3, kResources = 2;
    static constexpr const char* kJoinerLine = "hello from the joiner";

    // A choice in a drop-down, as the player's click on an item makes it (the screen calls its
    // hook when the drop-down closes).
    static int Choose(K_Screen* screen, uint32_t id, int32_t index) {
        auto* combo = screen ? dynamic_cast<ScreenComboBox*>(screen->FindControl(id)) : nullptr;
        if (!combo || index < 0 || uint32_t(index) >= combo->GetItemCount() ||
            !screen->m_Callbacks[kScreenDropDownClosed].control)
            return 0;
        combo->SetSelection(index);
        screen->m_Callbacks[kScreenDropDownClosed].control(combo, screen);
        return 1;
    }
    static int ChooseValue(K_Screen* screen, uint32_t id, SetupText::Setting setting, int32_t value) {
        auto* combo = screen ? dynamic_cast<ScreenComboBox*>(screen->FindControl(id)) : nullptr;
        if (!combo || !SetupText::SelectValue(setting, value, combo)) return 0;
        return Choose(screen, id, combo->GetSelection());
    }
    static int ChooseColour(K_Screen* screen, uint32_t id, int32_t colour) {
        auto* combo = screen ? dynamic_cast<ScreenComboBox*>(screen->FindControl(id)) : nullptr;
        for (uint32_t i = 0; combo && i < combo->GetItemCount(); ++i) {
            int32_t value = -1;
            if (combo->m_List.GetItemValue(i, value) && value == colour) return Choose(screen, id, int32_t(i));
        }
        return 0;
    }
    static int ListHolds(K_Screen* screen, uint32_t id, const std::string& text) {
        auto* list = screen ? dynamic_cast<ScreenListBox*>(screen->FindControl(id)) : nullptr;
        for (uint32_t i = 0; list && i < list->GetItemCount(); ++i) {
            K_String item;
            if (list->GetItemText(i, item) && Narrow(item).find(text) != std::string::npos) return 1;
        }
        return 0;
    }
    // The page's chat entry with a line, then Enter as the player presses it.
    static void Say(K_Screen* screen, uint32_t entryId, const char* line) {
        auto* entry = dynamic_cast<ScreenEditBox*>(screen->FindControl(entryId));
        if (!entry || !screen->m_Callbacks[kScreenEnterDown].screen) return;
        screen->SetFocus(entry);
        SetEditText(screen, entryId, line);
        screen->m_Callbacks[kScreenEnterDown].screen(screen);
    }

    int OwnRowShows(int row, uint32_t clan, uint32_t colour, uint32_t team) const {
        const GameSetupSlot& s = gGameSetup.m_Slots[row];
        return s.m_InUse && s.m_Clan == clan && s.m_Colour == colour && s.m_Team == team;
    }
    int HostSettingsShow() const {
        return !m_Options.m_Map.empty() && Narrow(gGameSetup.m_LevelFile) == m_Options.m_Map &&
               gGameSetup.m_ArmySize == kArmy && gGameSetup.m_Resources == kResources;
    }

    // On the staging page: each side chooses its row's clan, colour and team again until its
    // set-up shows them (the host's welcome and the answer to its introduction send the
    // profile's row after the joiner is in). The joiner then says its line until the host's
    // settings reach it, then sets ready. The host waits for that line in its chat, changes the
    // map and options on its settings page, and starts once every other player is ready.
    int StepStaging(K_Screen* top, StagingPage* page, uint32_t now) {
        const int join = m_Options.m_Join;
        const int row = page->GetLocalPlayer();
        if (row < 0) return 0;
        const uint32_t clan = join ? kJoinClan : kHostClan, colour = join ? kJoinColour : kHostColour,
                       team = join ? kJoinTeam : kHostTeam;
        if (!OwnRowShows(row, clan, colour, team)) {
            if (now - m_LastChoice > 1500) {
                m_LastChoice = now;
                const int a = ChooseValue(top, StagingPage::kClanCombo + uint32_t(row), SetupText::kClan, int32_t(clan));
                const int b = ChooseColour(top, StagingPage::kColourCombo + uint32_t(row), int32_t(colour));
                const int c = ChooseValue(top, StagingPage::kTeamCombo + uint32_t(row), SetupText::kTeam, int32_t(team));
                if (std::getenv("GAME_PEER_DEBUG")) {
                    const GameSetupSlot& s = gGameSetup.m_Slots[row];
                    std::fprintf(stderr, "game_peer: row %d in use %u clan %u colour %u team %u state %u; chosen %d %d %d\n",
                                 row, s.m_InUse, s.m_Clan, s.m_Colour, s.m_Team, s.m_State, a, b, c);
                }
            }
            return 0;
        }
        if (join) {
            if (!HostSettingsShow()) {
                if (now - m_LastLine > 2000) {
                    m_LastLine = now;
                    Say(top, StagingPage::kChatEntry, kJoinerLine);
                }
                return 0;
            }
            if (!page->IsLocalReady()) Click(top, StagingPage::kReady);
            Next(kWaitStart);
            return 0;
        }
        if (!m_SettingsDone) {
            if (ListHolds(top, StagingPage::kChatList, kJoinerLine)) {
                std::fprintf(m_Log, "heard the joiner\n");
                Click(top, StagingPage::kSettings);
                Next(kSettingsPage);
            }
            return 0;
        }
        // The host starts once every other player in the set-up is ready.
        int others = 0, ready = 1;
        for (int slot = 1; slot < 8; ++slot) {
            const GameSetupSlot& s = gGameSetup.m_Slots[slot];
            if (!s.m_InUse || s.m_State != kSlotHuman) continue;
            ++others;
            ready &= s.m_Word0 != 0;
        }
        if (others && ready && HostSettingsShow() && now - m_LastStart > 1000) {
            m_LastStart = now;
            Click(top, StagingPage::kStart);
        }
        return 0;
    }

    // The host's settings page: the other map, army size and resources, then OK.
    int StepSettings(K_Screen* top, uint32_t now) {
        GameSettingsPage* settings = OnlineLobby::GetSettingsPage();
        if (!settings || !top || top != GetScreen(settings->GetScreen()) || settings->IsFading()) {
            // The staging page back on top: the change is sent.
            StagingPage* page = OnlineLobby::GetStagingPage();
            if (m_SettingsDone && page && top == GetScreen(page->GetScreen())) Next(kStaging);
            return 0;
        }
        if (m_SettingsDone || now - m_SeenAt < 600) return 0;
        auto* maps = dynamic_cast<ScreenListBox*>(top->FindControl(GameSettingsPage::kMaps));
        if (!maps || !top->m_Callbacks[kScreenSelectionChanged].control) return Failed("the settings page has no map list");
        for (uint32_t i = 0; i < maps->GetItemCount(); ++i) {
            K_String file;
            if (OnlineLobby::GetLevelFile(int32_t(i), file) && Narrow(file) == m_Options.m_Map) {
                maps->SetSelection(int32_t(i));
                top->m_Callbacks[kScreenSelectionChanged].control(maps, top);
            }
        }
        if (Narrow(settings->GetMapFile()) != m_Options.m_Map) return Failed("the settings page does not list the map");
        ChooseValue(top, GameSettingsPage::kArmySize, SetupText::kArmySize, int32_t(kArmy));
        ChooseValue(top, GameSettingsPage::kResources, SetupText::kResources, int32_t(kResources));
        Click(top, GameSettingsPage::kOk);
        m_SettingsDone = 1;
        return 0;
    }

    // The multiplayer menu's entry to the pages of --pages.
    uint32_t NetworkEntry() const {
        return m_Options.m_Pages == "lan"        ? MultiplayerMenu::kLocal
               : m_Options.m_Pages == "internet" ? MultiplayerMenu::kOnline
                                                  : MultiplayerMenu::kDirect;
    }
    void Next(Stage stage) {
        m_Stage = stage;
        if (std::getenv("GAME_PEER_DEBUG")) std::fprintf(stderr, "game_peer: stage %d\n", int(stage));
    }
    int Failed(const char* what) {
        m_Failure = what;
        return -1;
    }

    const Options& m_Options;
    Stage m_Stage = kMainMenu;
    K_Screen* m_Seen = nullptr;
    uint32_t m_SeenAt = 0, m_Typed = 0, m_LastStart = 0, m_Aimed = 0, m_Clicked = 0;
    const char* m_Failure = "";
    FILE* m_Log;
    int m_OnStaging = 0;
    int m_SettingsDone = 0;
    uint32_t m_LastChoice = 0, m_LastLine = 0;
};

// Real milliseconds until Engage, ten times faster from then on, without a jump: the pages and
// the session's search and lobby time-outs run at the player's pace, the game's turns fast.
class GameFastClock : public platform::ClockSource {
public:
    GameFastClock() : m_Base(Now()) {}
    void Engage() {
        if (m_Engaged) return;
        m_EngagedAt = Now();
        m_Engaged = 1;
    }
    uint32_t ReadMilliseconds() override {
        const uint64_t now = Now();
        if (!m_Engaged) return uint32_t(now - m_Base) + 1000;
        return uint32_t((m_EngagedAt - m_Base) + 10 * (now - m_EngagedAt)) + 1000;
    }
    uint64_t ReadPerformanceFrequency() override { return 1000; }
    uint64_t ReadPerformanceCounter() override { return ReadMilliseconds(); }
    uint64_t ReadWallTime() override { return platform::kFileTimeUnixEpoch; }

private:
    static uint64_t Now() {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    uint64_t m_Base, m_EngagedAt = 0;
    int m_Engaged = 0;
};

// Every refusal of a packet, file or message, on stderr beside the program's own log: a test
// that fails shows why a peer's message was not taken.
std::string sRefusalTag;
void PrintRefusal(const char* line) {
    std::fprintf(stderr, "game_peer %s: refused: %s\n", sRefusalTag.c_str(), line);
}

// The game as the program runs it: start-up, the front end, the pages, the game.
int RunThroughPages(const Options& o) {
    sRefusalTag = o.m_Join ? "joiner" : "host";
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(o.m_Game.c_str()) != 0) return Fail("the game folder cannot be entered");
    RefreshProgramDirectory();
    GameFastClock fast;
    if (o.m_Fast) platform::SetClockSource(&fast);
    FILE* log = std::fopen(o.m_Log.c_str(), "w");
    if (!log) return Fail("the log cannot be written");

    ConstructGlobalObjects();
    if (!platform::StartVideo()) return Fail("no video system");
    PlatformWindow* pWindow = CreateGameWindow(nullptr);
    platform::StopVideo();
    if (!pWindow) return Fail("no window");
    platform::ShowGameWindow(pWindow);
    const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
    platform::SendWindowMessage(pWindow, activate);
    if (!AppStartUp(nullptr, pWindow)) return Fail("start-up failed");
    K_SetRefusalSink(PrintRefusal);
    if (!o.m_Name.empty()) {
        K_String name;
        name.SetNarrow(o.m_Name.c_str());
        SetLocalPlayerName(name);
    }
    EnterFrontEnd();

    PagesDriver driver(o, log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.m_TimeoutSeconds);
    int started = 0, running = 0, ordered = 0, failed = 0;
    uint32_t logged = 0;
    std::string lastDialog;
    while (std::chrono::steady_clock::now() < deadline && logged < o.m_Turns && !failed) {
        MainLoopStep();
        const int state = gGameApp.GetState();
        if (state == kAppStateQuit) {
            Fail("the program closed");
            failed = 1;
            break;
        }
        if (state == kAppStateFrontEnd && !started) {
            const int step = driver.Step();
            if (step < 0) Fail(driver.GetFailure());
            if (step != 0) {
                failed = 1;
                break;
            }
        }
        if (state == kAppStateStartGame && !started) {
            started = 1;
            driver.LogLabels();
            LogSetup(log);
        }
        if (!started && MessageDialog::GetState().m_bOpen) {
            // Each text the session's dialogs show on the way, once.
            K_String text;
            MessageDialog::GetText(text);
            if (Narrow(text) != lastDialog) {
                lastDialog = Narrow(text);
                std::fprintf(log, "dialog %s\n", lastDialog.c_str());
            }
        }
        if (started && state == kAppStateGameRunning) {
            if (!running) {
                running = 1;
                fast.Engage();
                std::fprintf(log, "start %u local %d\n", gGameSetup.m_StartNetTurn, gGameSession.GetLocalPlayerIndex());
                std::fflush(log);
            }
            if (!ordered && gTurns.GetGameTurn() >= 5) {
                OrderAttack(gGameSession.GetLocalPlayerIndex(), 2);
                ordered = 1;
            }
            while (logged < o.m_Turns && logged + 1 <= gSyncChecksumRing.GetLastTurn()) {
                ++logged;
                std::fprintf(log, "turn %u sync %08x\n", logged, gSyncChecksumRing.Get(logged));
            }
        } else if (started && state == kAppStateFrontEnd) {
            Fail("the game went back to the front end");
            failed = 1;
        }
        static uint32_t s_Report = 0;
        if (std::getenv("GAME_PEER_DEBUG") && K_GetTickCount() - s_Report > 5000) {
            s_Report = K_GetTickCount();
            K_String dialog;
            if (MessageDialog::GetState().m_bOpen) MessageDialog::GetText(dialog);
            std::fprintf(stderr,
                         "game_peer: state %d stage %d session %d players %d net turn %d local %d join state %d "
                         "game turn %u staging %d menu %d dialog \"%s\"\n",
                         state, driver.GetStage(), gGameSession.IsStarted(), gGameSession.GetPlayersInSession(),
                         gGameSession.GetNetTurn(), gGameSession.GetLocalPlayerIndex(), gGameSession.GetJoinState(),
                         gTurns.GetGameTurn(), OnlineLobby::GetStagingPage() && Top() == GetScreen(OnlineLobby::GetStagingPage()->GetScreen()) ? 1 : 0,
                         Top() && Top() == GetScreen(MainMenu::GetScreen()) ? 1 : 0, Narrow(dialog).c_str());
            for (int slot = 0; slot < 2; ++slot) {
                const GameSetupSlot& s = gGameSetup.m_Slots[slot];
                std::fprintf(stderr, "game_peer: slot %d in use %u state %u name %s clan %u colour %u team %u ready %u\n", slot,
                             s.m_InUse, s.m_State, Narrow(s.m_Name).c_str(), s.m_Clan, s.m_Colour, s.m_Team, s.m_Word0);
            }
            StagingPage* page = OnlineLobby::GetStagingPage();
            K_Screen* screen = page ? GetScreen(page->GetScreen()) : nullptr;
            auto* chat = screen ? dynamic_cast<ScreenListBox*>(screen->FindControl(StagingPage::kChatList)) : nullptr;
            for (uint32_t i = 0; chat && i < chat->GetItemCount(); ++i) {
                K_String item;
                chat->GetItemText(i, item);
                std::fprintf(stderr, "game_peer: chat %u %s\n", i, Narrow(item).c_str());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int32_t player = 0; player < 2 && started; ++player)
        std::fprintf(log, "player %d living %u\n", player, CountLiving(player));
    std::fclose(log);
    if (!failed && logged < o.m_Turns)
        std::fprintf(stderr, "game_peer: %u of %u game turns before the time ran out (stage %d)\n", logged, o.m_Turns,
                     driver.GetStage());
    if (gGameApp.GetState() == kAppStateGameRunning) EndGame();
    gGameSession.Leave();
    gGameSession.Close();
    AppShutdown();
    DestroyGameWindow();
    DestroyGlobalObjects();
    platform::SetClockSource(nullptr);
    return logged < o.m_Turns ? 1 : 0;
}

// Everything main started, stopped in reverse.
void ShutDown(ModelSystem& models, K_List<K_ArchiveNode*>& archives, K_ArchiveNode* pArchive) {
    gProjectileManager.Shutdown();
    gBuildingManager.Shutdown();
    gObjectManager.Shutdown();
    gUnitManager.Shutdown();
    gOrderManager.Shutdown();
    models.Shutdown();
    archives.Release();
    K_ArchiveRegistry::Release(pArchive);
    UnitModel::ClearDefinitions();
    BuildingModel::ClearDefinitions();
    gDatLoader.Clear();
    DestroyGameWindow();
    DestroyGlobalObjects();
    platform::SetClockSource(nullptr);
}

// FNV-1a over a packet's command bytes.
uint32_t HashBytes(const uint8_t* p, uint32_t n) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

Unit* FirstLiving(int32_t player) {
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor);
    while (p && p->IsDeadOrDying()) p = gUnitManager.GetNextPlayerUnit(player, cursor);
    return p;
}

void SelectArmy(int32_t player) {
    gNetCommands.WriteClearUnitSelection();
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying()) gNetCommands.WriteSelectUnit(p->GetHandle());
}

// The single-player run's commands for game turn `turn`, as the local player (0) would give
// them: selections and a group, moves with a Shift-queued one, guards, hold, stop, an attack on
// a point, stale handles, a turn that overflows the command buffer, smart orders on the enemy.
// Points are taken from the game's own state, which both runs share.
void WriteScriptedCommands(uint32_t turn) {
    const uint16_t kShift = 4;
    Unit* pOwn = FirstLiving(0);
    Unit* pEnemy = FirstLiving(1);
    if (!pOwn) return;
    const float x = pOwn->m_Position.x, y = pOwn->m_Position.y;
    switch (turn) {
    case 10:
        SelectArmy(0);
        gNetCommands.WriteDefineGroup(1);
        break;
    case 20:
        gNetCommands.WriteMoveCommand(0, x + 6.0f, y);
        gNetCommands.WriteMoveCommand(kShift, x + 6.0f, y + 6.0f);
        break;
    case 60:
        gNetCommands.WriteGuardPositionCommand(0, x - 3.0f, y);
        break;
    case 80:
        gNetCommands.WriteHoldCommand();
        break;
    case 90:
        gNetCommands.WriteStopCommand();
        break;
    case 100:
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectGroup(1);
        gNetCommands.WriteAttackPositionCommand(0, x + 2.0f, y - 4.0f);
        break;
    case 130:
        // Handles that name nobody, then far more commands than one packet holds.
        gNetCommands.WriteSelectUnit(0x7FF1);
        gNetCommands.WriteDeselectUnit(0x7FF2);
        for (int i = 0; i < 120; ++i) {
            gNetCommands.WriteDeselectUnit(pOwn->GetHandle());
            gNetCommands.WriteSelectUnit(pOwn->GetHandle());
        }
        break;
    case 150:
        SelectArmy(0);
        if (pEnemy) gNetCommands.WriteUnitTargetCommand(0, pEnemy);
        if (pEnemy) gNetCommands.WriteGuardTargetCommand(kShift, pEnemy);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Scenarios of the single-player game. Their set-up acts on the game directly, before the
// first game turn runs (the same point in every process); everything later goes through game
// commands, which reach the simulation at the same net turn however the frames fall.

// What a scenario's set-up made, by handle: later commands name them.
struct ScenarioState {
    std::vector<uint32_t> m_Peasants; // player 0's peasants
    uint32_t m_Hall = kNoHandle;      // player 0's training hall
    uint32_t m_Hut = kNoHandle;       // player 0's hut that burns at half fire
    uint32_t m_Keep = kNoHandle;      // another of player 0's buildings, for rally points
    uint32_t m_Field = kNoHandle;     // a rice field near player 0
    uint32_t m_SourceX = 0, m_SourceY = 0; // a water source's position bits
};
ScenarioState s_Scenario;

uint32_t Bits(float v) {
    uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

float FromBits(uint32_t u) {
    float v = 0.0f;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

std::vector<Unit*> LivingUnits(int32_t player, int peasants) {
    std::vector<Unit*> out;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && (peasants < 0 || p->IsPeasant() == peasants)) out.push_back(p);
    return out;
}

K_Vector3 Ground(float x, float y) {
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

// A complete building of `player`'s `dx`, `dy` from its start, or null.
Building* MakeCompleteBuilding(int32_t player, int32_t type, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
    Building* b = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
    if (!b) return nullptr;
    const K_Vector3 at = Ground(start.x + dx, start.y + dy);
    b->SetPosition(at.x, at.y, at.z);
    b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
    return b->IsComplete() ? b : nullptr;
}

// Room for `room` more of each stock, `amount` of each in store.
void GiveStocks(int32_t player, uint32_t room, uint32_t amount) {
    Player* pPlayer = gPlayerManager.GetPlayer(player);
    pPlayer->RaiseRiceLimit(room);
    pPlayer->RaiseWaterLimit(room);
    pPlayer->SetRice(amount);
    pPlayer->SetWater(amount);
}

// The battle: the peasants leave, each side's fighters made up to 20 close-combat units in
// ranks beside its own.
const char* SetUpBattle() {
    for (int32_t player = 0; player < 2; ++player) {
        for (Unit* p : LivingUnits(player, 1)) gUnitManager.FreeUnit(p);
        std::vector<Unit*> army = LivingUnits(player, 0);
        Unit* pModel = nullptr;
        for (Unit* p : army)
            if (!pModel && p->IsMeleeAttacker()) pModel = p;
        if (!pModel) return "a side has no close-combat unit";
        std::vector<Unit*> ranged;
        for (Unit* p : army)
            if (!p->IsMeleeAttacker()) ranged.push_back(p);
        for (Unit* p : ranged) gUnitManager.FreeUnit(p);
        const K_Vector3 at = pModel->m_Position;
        for (int i = int(army.size() - ranged.size()); i < 20; ++i) {
            const K_Vector3 rank = Ground(at.x + float(i % 5) * 1.5f, at.y + float(i / 5) * 1.5f);
            if (!gUnitManager.CreateUnit(pModel->m_Type, player, rank, K_Quaternion(), -1))
                return "a fighter cannot be made";
        }
    }
    return nullptr;
}

// The towns: player 0 with stocks, its hall, another building for rally points, its peasants.
const char* SetUpTown() {
    GiveStocks(0, 3000, 3000);
    s_Scenario.m_Peasants.clear();
    for (Unit* p : LivingUnits(0, 1)) s_Scenario.m_Peasants.push_back(p->GetHandle());
    if (s_Scenario.m_Peasants.empty()) return "player 0 has no peasant";
    const Unit* pPeasant = GetUnitByHandle(s_Scenario.m_Peasants[0], 0);
    K_List<Building*>::Node* at = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at)) {
        if (!b->IsComplete()) continue;
        if (s_Scenario.m_Hall == kNoHandle && b->GetTrainingResult(pPeasant->m_Type) != -1)
            s_Scenario.m_Hall = b->GetHandle();
        else if (s_Scenario.m_Keep == kNoHandle)
            s_Scenario.m_Keep = b->GetHandle();
    }
    if (s_Scenario.m_Hall == kNoHandle) return "player 0 has no training hall";
    const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
    if (Object* pField = gPeasantManager.FindRiceFieldWithRiceAnywhere(0, start.x, start.y, 3))
        s_Scenario.m_Field = pField->GetHandle();
    if (StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(start.x, start.y, 3)) {
        s_Scenario.m_SourceX = Bits(pSource->m_Position.x);
        s_Scenario.m_SourceY = Bits(pSource->m_Position.y);
    }
    return nullptr;
}

// The economy: a hut and six idle peasants made by it, a well, a second hut; both huts on fire
// (one at half fire, one at full fire), room in the stores; four peasants at work. The other side's units leave, so
// no fight takes the peasants away.
const char* SetUpEconomy() {
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    GiveStocks(0, 3000, 500);
    for (Unit* p : LivingUnits(1, -1)) gUnitManager.FreeUnit(p);
    Building* pHut = MakeCompleteBuilding(0, AIHutType(clan), 10.0f, 0.0f);
    Building* pWell = MakeCompleteBuilding(0, AIWellType(clan), 10.0f, -12.0f);
    Building* pOther = MakeCompleteBuilding(0, AIHutType(clan), -14.0f, 0.0f);
    if (!pHut || !pWell || !pOther) return "the town cannot be built";
    s_Scenario.m_Peasants.clear();
    for (int i = 0; i < 6; ++i) {
        Unit* p = pHut->SpawnUnit(AIBasicPeasantType(clan), 0);
        if (!p) return "no peasant comes out of the hut";
        p->ClearOrders();
        s_Scenario.m_Peasants.push_back(p->GetHandle());
    }
    pHut->SetFireAmount(0.5f);
    pOther->SetFireAmount(1.0f);
    s_Scenario.m_Hut = pHut->GetHandle();
    // Two peasants to the rice field, two to the water source, as their searches send them.
    const K_Vector3 at = pHut->m_Position;
    Object* pField = gPeasantManager.FindRiceFieldWithRiceAnywhere(0, at.x, at.y, 3);
    StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(at.x, at.y, 3);
    if (!pField) return "no rice field on the level";
    if (!pSource) return "no water source on the level";
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Mode = 1;
    order.m_Params[1] = int32_t(kNoHandle);
    for (size_t i = 0; i < 4; ++i) {
        Unit* p = GetUnitByHandle(s_Scenario.m_Peasants[i], 0);
        order.m_Type = i < 2 ? UnitOrders_HarvestRice : UnitOrders_PeasantAI_GatherWater;
        order.m_Params[0] = int32_t(i < 2 ? pField->GetHandle() : pSource->GetHandle());
        order.m_Params[2] = i < 2 ? 0 : 7; // a source, not a well
        if (!p || !p->SetOrder(&order)) return "a peasant refuses its work";
    }
    return nullptr;
}

void SelectPeasant(size_t i) {
    gNetCommands.WriteDeselectBuilding();
    gNetCommands.WriteClearUnitSelection();
    if (i < s_Scenario.m_Peasants.size()) gNetCommands.WriteSelectUnit(s_Scenario.m_Peasants[i]);
}

Building* OwnBuilding(uint32_t handle) {
    return handle == kNoHandle ? nullptr : gBuildingManager.GetBuildingByHandle(handle, 0);
}

// The battle's one command: every fighter of player 0 at player 1's first; acquisition,
// retaliation and help do the rest.
void WriteBattleCommands(uint32_t turn) {
    if (turn == 1) OrderAttack(0, 2);
}

// Training at the hall with every kind of rally point set on it (a point, a unit, a rice field,
// a water source), a hut placed and built, a transformation asked for.
void WriteTownCommands(uint32_t turn) {
    Building* pHall = OwnBuilding(s_Scenario.m_Hall);
    Building* pKeep = OwnBuilding(s_Scenario.m_Keep);
    const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
    switch (turn) {
    case 2: // the first peasant goes in to train; the trained unit leaves for the rally point
        if (!pHall) break;
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectBuilding(pHall->GetHandle());
        gNetCommands.WriteMoveCommand(0, start.x + 6.0f, start.y + 6.0f);
        SelectPeasant(0);
        gNetCommands.WriteBuildingTargetCommand(0, pHall, pHall->m_Position.x, pHall->m_Position.y, 0);
        break;
    case 4: // a hut placed beside the start
        if (s_Scenario.m_Peasants.size() > 1) {
            float width = 0.0f, depth = 0.0f;
            const int32_t type = AIHutType(gPlayerManager.GetPlayer(0)->GetClan());
            if (!Building::GetPlacementFootprint(type, width, depth)) break;
            SelectPeasant(1);
            gNetCommands.WritePlaceBuilding(uint16_t(type), Ground(start.x + 8.0f, start.y - 8.0f), width * 0.5f,
                                            depth * 0.5f, K_Quaternion(), 0, 0);
        }
        break;
    case 40: // the hall's rally point on one of the peasants
        if (!pHall) break;
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectBuilding(pHall->GetHandle());
        if (Unit* p = s_Scenario.m_Peasants.size() > 2 ? GetUnitByHandle(s_Scenario.m_Peasants[2], 0) : nullptr)
            gNetCommands.WriteUnitTargetCommand(0, p);
        break;
    case 50: // a second peasant trains
        if (!pHall) break;
        SelectPeasant(2);
        gNetCommands.WriteBuildingTargetCommand(0, pHall, pHall->m_Position.x, pHall->m_Position.y, 0);
        break;
    case 260: // the rally point on a rice field; a third peasant trains
        if (!pHall) break;
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectBuilding(pHall->GetHandle());
        if (Object* pField = GetObjectByHandle(s_Scenario.m_Field, 0))
            gNetCommands.WriteObjectTargetCommand(0, pField, 0);
        SelectPeasant(3);
        gNetCommands.WriteBuildingTargetCommand(0, pHall, pHall->m_Position.x, pHall->m_Position.y, 0);
        break;
    case 480: // another building's rally point at the water, and its transformation
        if (!pKeep) break;
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectBuilding(pKeep->GetHandle());
        gNetCommands.WriteFetchWaterCommand(0, 7, FromBits(s_Scenario.m_SourceX), FromBits(s_Scenario.m_SourceY));
        gNetCommands.WriteStartTransformation(pKeep);
        break;
    case 490:
        if (pHall) SelectPeasant(4);
        if (pHall) gNetCommands.WriteBuildingTargetCommand(0, pHall, pHall->m_Position.x, pHall->m_Position.y, 0);
        break;
    default:
        break;
    }
}

// A peasant sent at the hut burning at half fire; another one moved off and back to the hut.
void WriteEconomyCommands(uint32_t turn) {
    Building* pHut = OwnBuilding(s_Scenario.m_Hut);
    if (!pHut) return;
    switch (turn) {
    case 100:
        SelectPeasant(4);
        gNetCommands.WriteBuildingTargetCommand(0, pHut, pHut->m_Position.x, pHut->m_Position.y, 0);
        break;
    case 150:
        SelectPeasant(5);
        gNetCommands.WriteMoveCommand(0, pHut->m_Position.x + 12.0f, pHut->m_Position.y + 12.0f);
        break;
    case 400:
        SelectPeasant(5);
        gNetCommands.WriteBuildingTargetCommand(0, pHut, pHut->m_Position.x, pHut->m_Position.y, 0);
        break;
    default:
        break;
    }
}

void WriteScenarioCommands(const std::string& scenario, uint32_t turn) {
    if (scenario == "battle") WriteBattleCommands(turn);
    else if (scenario == "town") WriteTownCommands(turn);
    else if (scenario == "economy") WriteEconomyCommands(turn);
    else if (scenario != "computers") WriteScriptedCommands(turn);
}

// What the game left when it ended, the same in every process that played it alike: each side's
// units (handle, health, position bits), stocks and buildings, and the streams' draw counts.
void LogOutcome(FILE* log, int32_t sides) {
    for (int32_t player = 0; player < sides; ++player) {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        uint32_t buildings = 0;
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, at); b; b = gBuildingManager.GetNextPlayerBuilding(player, at))
            buildings += !b->IsDestroyed();
        const std::vector<Unit*> units = LivingUnits(player, -1);
        std::fprintf(log, "outcome player %d units %zu buildings %u rice %u water %u trained %u lost %u %u\n", player,
                     units.size(), buildings, pPlayer ? pPlayer->GetRice() : 0u, pPlayer ? pPlayer->GetWater() : 0u,
                     gPlayerManager.GetStat(player, kStatUnitsTrained), gPlayerManager.GetStat(player, kStatUnitsLost),
                     gPlayerManager.GetStat(player, kStatBuildingsLost));
        for (const Unit* p : units)
            std::fprintf(log, "survivor %d %08x health %d at %08x %08x\n", player, p->GetHandle(), p->m_Health,
                         Bits(p->m_Position.x), Bits(p->m_Position.y));
    }
    std::fprintf(log, "draws unit %u building %u init %u object %u projectile %u\n", gUnitRand.GetDrawCount(),
                 gBuildingRand.GetDrawCount(), gInitRand.GetDrawCount(), gObjectRand.GetDrawCount(),
                 gProjectileRand.GetDrawCount());
    if (sides > 2) {
        std::vector<uint8_t> snapshot(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(snapshot.data());
        std::fprintf(log, "computers draws %u snapshot %08x\n", gAIRand.GetDrawCount(),
                     HashBytes(snapshot.data(), uint32_t(snapshot.size())));
    }
}

// The blows of a battle as they land: each blow's impact on a unit is noted with the game turn,
// the attacker's and the victim's handles and the victim's health after the blow (16.16), then
// handed on to the presentation it stands in front of. The notes go to the log with the sync
// value of their turn (Flush), so they stand in the same lines whatever turns a frame runs. In
// place while it lives.
class BlowLog : public CombatPresentation {
public:
    explicit BlowLog(FILE* log) : m_pLog(log), m_pNext(gCombatSeams.m_pPresentation) {
        gCombatSeams.m_pPresentation = this;
    }
    ~BlowLog() override {
        if (gCombatSeams.m_pPresentation == this) gCombatSeams.m_pPresentation = m_pNext;
    }
    BlowLog(const BlowLog&) = delete;
    BlowLog& operator=(const BlowLog&) = delete;

    // The notes of game turns up to `turn`, in the order the blows landed.
    void Flush(uint32_t turn) {
        size_t i = 0;
        for (; i < m_Notes.size() && m_Notes[i].m_Turn <= turn; ++i) {
            const Note& n = m_Notes[i];
            std::fprintf(m_pLog, "blow turn %u attacker %04x victim %04x health %08x\n", n.m_Turn, n.m_Attacker,
                         n.m_Victim, n.m_Health);
        }
        m_Notes.erase(m_Notes.begin(), m_Notes.begin() + std::ptrdiff_t(i));
    }

    void PlayHit(Unit* pVictim, int32_t kind, const K_Vector3& at) override { m_pNext->PlayHit(pVictim, kind, at); }
    void PlayImpact(Unit* pAttacker, WorldObject* pTarget, int32_t impact, int32_t armour, int32_t strength,
                    int effect, int32_t bone) override {
        if (pTarget && pTarget->GetKind() == kObjectKindUnit)
            m_Notes.push_back({gTurns.GetGameTurn(), unsigned(pAttacker->GetHandle()), unsigned(pTarget->GetHandle()),
                               uint32_t(static_cast<Unit*>(pTarget)->m_Health)});
        m_pNext->PlayImpact(pAttacker, pTarget, impact, armour, strength, effect, bone);
    }
    void PlaySpeech(Unit* pUnit, int32_t kind) override { m_pNext->PlaySpeech(pUnit, kind); }
    void AlertLocalPlayer(Unit* pUnit, const K_Vector3& at) override { m_pNext->AlertLocalPlayer(pUnit, at); }
    void AlertIdlePeasant(Unit* pUnit, const K_Vector3& at) override { m_pNext->AlertIdlePeasant(pUnit, at); }

private:
    struct Note {
        uint32_t m_Turn;
        unsigned m_Attacker, m_Victim;
        uint32_t m_Health;
    };
    FILE* m_pLog;
    CombatPresentation* m_pNext;
    std::vector<Note> m_Notes;
};

// The commands of net turn `net` beside the log, as `kdata commands dump` reads them, so a run
// that differs can show what its turn ran.
void WritePacketFile(const std::string& logPath, int net, const uint8_t* p, uint32_t n) {
    if (FILE* f = std::fopen((logPath + ".packet" + std::to_string(net)).c_str(), "wb")) {
        std::fwrite(p, 1, n, f);
        std::fclose(f);
    }
}

// A single-player game of the set-up: the game session started by game set-up itself, the frame
// driven by the dispatcher. Returns the game turns logged (all of them when the game ended
// first); *pFailure names a failure.
uint32_t PlaySinglePlayer(const Options& o, FILE* log, const char** pFailure) {
    K_File file;
    GameSetupHeader header;
    K_String setupName;
    setupName.SetNarrow(o.m_Setup.c_str());
    const std::u16string setupPath(o.m_Setup.begin(), o.m_Setup.end()); // a plain ASCII name
    if (file.Open(setupPath.c_str()) != 1 || ReadGameSetupHeader(file, 14, header) != 1) {
        *pFailure = "the set-up record does not read";
        return 0;
    }
    file.Close();
    gGameSetup.Reset();
    if (ApplyGameSetupHeader(header, 14, setupName, gGameSetup) != 1) {
        *pFailure = "the set-up record is refused";
        return 0;
    }
    const std::string& scenario = o.m_Scenario;
    if (scenario == "town") gGameSetup.m_GameType = 1; // every side's starting town
    if (scenario == "economy") gGameSetup.m_GameType = 0;
    if (scenario == "computers") gGameSetup.m_GameType = 1; // every side's starting town
    if (scenario != "skirmish") gAIPlayerProfileManager.Load(); // the computer player's profiles
    s_Scenario = ScenarioState();
    if (StartGame() != 1) {
        *pFailure = "the game did not start";
        return 0;
    }
    const char* pSetUp = scenario == "battle" ? SetUpBattle() : scenario == "town" ? SetUpTown()
                       : scenario == "economy" ? SetUpEconomy() : nullptr;
    if (pSetUp) {
        *pFailure = pSetUp;
        return 0;
    }
    std::unique_ptr<BlowLog> blows;
    if (scenario == "battle") blows = std::make_unique<BlowLog>(log);
    // The town and the economy are played to a fixed end turn, as a time limit ends a game. The
    // computer players' game may be won before: a set end turn switches the victory check off,
    // so theirs is set only as the game reaches it (below).
    if (scenario == "town" || scenario == "economy") gTurns.SetEndTurn(o.m_Turns);
    std::fprintf(log, "start local %d\n", gGameSession.GetLocalPlayerIndex());
    K_Random frames;
    frames.Seed(o.m_FrameSeed);
    const uint32_t deadline = K_GetTickCount() + o.m_TimeoutSeconds * (o.m_Fast ? 10000 : 1000);
    uint32_t logged = 0, scriptedTurn = 0;
    int netTurn = gGameSession.GetNetTurn();
    while (int32_t(deadline - K_GetTickCount()) > 0 && logged < o.m_Turns) {
        uint32_t used = 0;
        const uint8_t* pContents = gNetCommands.GetContents(&used);
        const uint32_t hash = HashBytes(pContents, used);
        const int sent = gGameSession.GetSentNetTurn();
        // A net turn is taken only once its credited game turns have all run, so the game turn
        // before the pass is the one its dispatch finds.
        const uint32_t gameTurn = gTurns.GetGameTurn();
        // A pass runs one game turn at most: the end turn is set two turns ahead, at the same
        // game turn whatever the frames.
        if (scenario == "computers" && !gTurns.GetEndTurn() && gameTurn + 2 >= o.m_Turns)
            gTurns.SetEndTurn(o.m_Turns);
        gAppStateDispatcher.Run();
        if (gGameSession.GetSentNetTurn() > sent && used) {
            std::fprintf(log, "packet %d hash %08x\n", sent + 1, hash);
            WritePacketFile(o.m_Log, sent + 1, pContents, used);
        }
        if (gGameSession.GetNetTurn() != netTurn) {
            netTurn = gGameSession.GetNetTurn();
            std::fprintf(log, "net %d game %u\n", netTurn - 1, gameTurn);
        }
        // The script's writes sit in the buffer until the next turn's send, except what
        // overflows it, which leaves at once (logged as an early packet).
        while (scriptedTurn < gTurns.GetGameTurn()) {
            ++scriptedTurn;
            const int before = gGameSession.GetSentNetTurn();
            WriteScenarioCommands(scenario, scriptedTurn);
            if (gGameSession.GetSentNetTurn() != before)
                std::fprintf(log, "early %d..%d at game %u\n", before + 1, gGameSession.GetSentNetTurn(),
                             scriptedTurn);
        }
        while (logged < o.m_Turns && logged + 1 <= gSyncChecksumRing.GetLastTurn()) {
            ++logged;
            if (blows) blows->Flush(logged);
            std::fprintf(log, "turn %u sync %08x\n", logged, gSyncChecksumRing.Get(logged));
        }
        if (gGameApp.GetState() != kAppStateGameRunning) { // won or lost: the log ends here
            if (blows) blows->Flush(~0u);
            std::fprintf(log, "ended at turn %u\n", gTurns.GetGameTurn());
            if (scenario != "skirmish") LogOutcome(log, scenario == "computers" ? 4 : 2);
            return o.m_Turns;
        }
        uint32_t frameMs = uint32_t(o.m_FrameMs);
        if (o.m_FrameSeed) frameMs = 1 + frames.NextBelow(120);
        if (o.m_Fast) frameMs = (frameMs + 9) / 10;
        if (o.m_FrameMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(o.m_FrameMs < 0 ? 1 : frameMs));
    }
    return logged;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: game_peer --game DIR --setup NAME --log FILE [--join] [--port P] "
                             "[--host-port H] [--turns N] [--fast] [--timeout S] [--players N] [--frames none|10|60|random:SEED] "
                             "[--scenario skirmish|battle|town|economy|computers]\n");
        return 2;
    }
    if (!o.m_Pages.empty()) return RunThroughPages(o);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(o.m_Game.c_str()) != 0) return Fail("the game folder cannot be entered");
    RefreshProgramDirectory();
    testing_support::FastClock fast;
    if (o.m_Fast) platform::SetClockSource(&fast);
    FILE* log = std::fopen(o.m_Log.c_str(), "w");
    if (!log) return Fail("the log cannot be written");

    ConstructGlobalObjects();
    gGameApp = GameApp();
    gAppStateDispatcher = AppStateDispatcher();
    PlatformWindow* pWindow = CreateGameWindow(nullptr);
    if (!pWindow) return Fail("no window");
    platform::WindowMessage message{};
    while (platform::PeekWindowMessage(pWindow, message)) {
    }
    gGameApp = GameApp();
    const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
    platform::SendWindowMessage(pWindow, activate);
    if (gDatLoader.Load(K_String("Kaidomar.Dat")) != 1) return Fail("Kaidomar.Dat does not load");
    LoadPlayerRules(gDatLoader, gPlayerManager);
    K_ArchiveNode* pArchive = K_ArchiveRegistry::Open(u"models\\Models.V2E", 1, 0);
    if (!pArchive) return Fail("the models archive does not open");
    K_List<K_ArchiveNode*> archives;
    archives.Init(1, 1);
    archives.AddTail(pArchive);
    K_Random first, second;
    ModelSystem models;
    if (models.Init(&first, &second, K_String("Models"), 0) != 1) return Fail("no model system");
    if (RegisterGameModels(gDatLoader, models.GetModelDirectory(), &archives).m_Failed) return Fail("a game model does not load");
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gObjectManager.Init() || !gBuildingManager.Init() ||
        !gProjectileManager.Init())
        return Fail("a manager does not start");
    // The casters' managers, as the game's start-up makes them (the units' gear lives there).
    if (!gMagicObjectManager.Init() || !gMagicAbilityManager.Init() || !gRiziruGearManager.Init())
        return Fail("a manager does not start");
    if (o.m_Players == 1) {
        const char* pFailure = nullptr;
        const uint32_t logged = PlaySinglePlayer(o, log, &pFailure);
        std::fclose(log);
        if (pFailure) std::fprintf(stderr, "game_peer: %s\n", pFailure);
        else if (logged < o.m_Turns)
            std::fprintf(stderr, "game_peer: %u of %u game turns before the time ran out\n", logged, o.m_Turns);
        EndGame();
        gAIPlayerProfileManager.Reset();
        gGameSession.Leave();
        gGameSession.Close();
        gRiziruGearManager.Shutdown();
        gMagicAbilityManager.Shutdown();
        gMagicObjectManager.Shutdown();
        ShutDown(models, archives, pArchive);
        return !pFailure && logged == o.m_Turns ? 0 : 1;
    }
    NetworkGameSeam seam;
    SetGameStartSeam(&seam);

    // The set-up both sides play: the record's, with slot 1 a second human player.
    K_File file;
    GameSetupHeader header;
    K_String setupName;
    setupName.SetNarrow(o.m_Setup.c_str());
    const std::u16string setupPath(o.m_Setup.begin(), o.m_Setup.end()); // a plain ASCII name
    if (file.Open(setupPath.c_str()) != 1 || ReadGameSetupHeader(file, 14, header) != 1)
        return Fail("the set-up record does not read");
    file.Close();
    gGameSetup.Reset();
    if (ApplyGameSetupHeader(header, 14, setupName, gGameSetup) != 1) return Fail("the set-up record is refused");
    for (int slot = 1; slot < o.m_Players; ++slot) {
        GameSetupSlot& s = gGameSetup.m_Slots[slot];
        if (slot >= 2) {
            s = gGameSetup.m_Slots[0];
            s.m_Colour = uint16_t(slot);
        }
        s.m_InUse = 1;
        s.m_State = kSlotHuman;
    }
    gGameSetup.m_PlayerSlots = uint16_t(o.m_Players); // the used slots, as the host's lobby has them
    const GameSetup planned = gGameSetup;
    gGameSetup.m_LobbyReturn = o.m_Join ? 2 : 1;
    if (o.m_Join) {
        const uint8_t kLoopback[4] = {127, 0, 0, 1};
        gGameSetup.m_HostAddress.SetIpv4(kNetTransportUDP, kLoopback, o.m_HostPort);
    }
    SetGamePort(o.m_HostPort);
    // The join's search on the fast clock keeps the real seconds of a local network's search:
    // a tenth of them is overrun whenever a loaded machine leaves a program unscheduled that long.
    if (o.m_Fast) gGameSession.SetJoinSearchTime(10 * 4000);
    if (!gGameSession.Start(o.m_Join ? o.m_Port : 0) || !gGameSession.Host())
        return Fail("the session did not start");
    if (!o.m_Join) {
        gGameSession.UpdateDescription(); // what the joiner's search reads
        std::fprintf(log, "hosting\n");
        std::fflush(log); // a test starting a joiner watches for it
    }
    gGameApp.SetState(kAppStateFrontEnd);

    const uint32_t deadline = K_GetTickCount() + o.m_TimeoutSeconds * (o.m_Fast ? 10000 : 1000);
    int startWritten = 0, started = 0, ordered = 0, gearUses = 0;
    uint32_t joinedAtNetTurn = 0, logged = 0;
    while (int32_t(deadline - K_GetTickCount()) > 0 && logged < o.m_Turns) {
        if (o.m_Join && gGameSession.IsJoinActive()) {
            gGameSession.Pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (gGameSession.GetJoinState() == kJoinDone) {
                std::fprintf(log, "joined local %d\n", gGameSession.GetLocalPlayerIndex());
                std::fflush(log); // a test starting the next joiner watches for it
            }
            continue;
        }
        gAppStateDispatcher.Run();
        // GAME_PEER_DEBUG set: the session's state every five seconds (of the game's clock).
        static uint32_t s_Report = 0;
        if (std::getenv("GAME_PEER_DEBUG") && K_GetTickCount() - s_Report > 5000) {
            s_Report = K_GetTickCount();
            std::fprintf(stderr, "game_peer: state %d net turn %d local %d start %u join state %d game turn %u\n",
                         gGameApp.GetState(), gGameSession.GetNetTurn(), gGameSession.GetLocalPlayerIndex(),
                         gGameSetup.m_StartNetTurn, gGameSession.GetJoinState(), gTurns.GetGameTurn());
        }
        if (!started) {
            // The host starts once the joiners are in the session and the lobby told them everything.
            int joined = 1;
            for (int slot = 1; slot < o.m_Players; ++slot) joined &= gGameSession.IsPlayerInSession(slot) != 0;
            if (!o.m_Join && !startWritten && joined) {
                const uint32_t netTurn = uint32_t(gGameSession.GetNetTurn());
                if (!joinedAtNetTurn) joinedAtNetTurn = netTurn;
                if (netTurn > joinedAtNetTurn + 15) { // past the lobby refresh for the last joiner
                    gNetCommands.WriteStartGame();
                    startWritten = 1;
                }
            }
            if (gGameSetup.m_StartNetTurn != 0 && gGameApp.GetState() == kAppStateFrontEnd) {
                // Whatever the lobby messages changed, both sides start the planned game.
                const uint32_t startNetTurn = gGameSetup.m_StartNetTurn;
                const int32_t role = gGameSetup.m_LobbyReturn;
                const NetAddress host = gGameSetup.m_HostAddress;
                gGameSetup = planned;
                gGameSetup.m_StartNetTurn = startNetTurn;
                gGameSetup.m_LobbyReturn = role;
                gGameSetup.m_HostAddress = host;
                if (StartGame() != 1) return Fail("the game did not start");
                started = 1;
                std::fprintf(log, "start %u local %d\n", startNetTurn, gGameSession.GetLocalPlayerIndex());
                std::fflush(log); // a test watching for the start sees it at once
            }
        } else {
            if (gGameApp.GetState() != kAppStateGameRunning) return Fail("the game stopped running");
            if (!ordered && gTurns.GetGameTurn() >= 5) {
                std::fprintf(log, "armies");
                for (int32_t player = 0; player < o.m_Players; ++player) std::fprintf(log, " %u", CountLiving(player));
                std::fprintf(log, "\n");
                std::fflush(log); // a test waiting for the game to run sees it at once
                OrderAttack(gGameSession.GetLocalPlayerIndex(), o.m_Players);
                ordered = 1;
            }
            // The gear once the armies are on their way, and again later for gear that was
            // refused or has run out.
            if (o.m_Scenario == "gear" && gearUses < 2 && gTurns.GetGameTurn() >= 40u + 160u * gearUses) {
                UseGear(gGameSession.GetLocalPlayerIndex(), o.m_Players);
                ++gearUses;
            }
            while (logged < o.m_Turns && logged + 1 <= gSyncChecksumRing.GetLastTurn()) {
                ++logged;
                std::fprintf(log, "turn %u sync %08x\n", logged, gSyncChecksumRing.Get(logged));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What is left of each side: the fight has to have happened the same way on both.
    for (int32_t player = 0; player < o.m_Players; ++player) {
        int64_t health = 0;
        uint32_t living = 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying()) {
                ++living;
                health += p->m_Health;
            }
        std::fprintf(log, "player %d living %u health %lld\n", player, living, (long long)health);
    }
    if (o.m_Scenario == "gear") LogGear(log, o.m_Players);
    std::fclose(log);
    if (logged < o.m_Turns) std::fprintf(stderr, "game_peer: %u of %u game turns before the time ran out\n", logged, o.m_Turns);

    EndGame();
    gGameSession.Leave();
    gGameSession.Close();
    SetGameStartSeam(nullptr);
    gRiziruGearManager.Shutdown();
    gMagicAbilityManager.Shutdown();
    gMagicObjectManager.Shutdown();
    ShutDown(models, archives, pArchive);
    return logged < o.m_Turns ? 1 : 0;
}
