/*
 * Wires real selections and a real command dispatcher to fakes, so that a test can send bytes in
 * and read the outcome as plain values. Run sets the sender and executes an Area; the installed
 * executors then ask the fakes for facts and tell them what to do. Answers come from public tables
 * that a test may fill first, or from fixed rules on type, handle or position. What the fakes are
 * told ends up in their m_Calls in order of arrival, and changes no fact, so a later question gets
 * the same answer as before.
 */
#pragma once
// The executors' test world: the units' small world, the replicated selections, and fakes for
// the players, buildings, objects and services that answer from tables and record what they
// are told, one line per call.
#include "net/NetCommandExecute.h"

#include "../units/UnitTestWorld.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "units/PlayerSelections.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace net_command_execute_test {

using namespace unit_test_world;

// Cuts the fraction off toward zero, so 42.5 is recorded as "42". Use whole coordinates where a
// recorded line has to tell two points apart.
inline std::string Num(float f) {
    return std::to_string(int(f));
}

// Players 0..3 have records; every player is allied with itself and with the pairs listed.
class FakePlayers : public CommandPlayerSeam {
public:
    // Player 4 and above, and negative numbers, have no record; the tests use such senders to show
    // that their commands are ignored.
    int PlayerExists(int player) override { return player >= 0 && player <= 3; }
    int AreAllied(int a, int b) override {
        // Looks the pair up in both orders, so inserting {1, 2} once also allies 2 with 1.
        return a == b || m_Allies.count({a, b}) || m_Allies.count({b, a});
    }
    int IsDefeated(int player) override { return m_Defeated.count(player) != 0; }
    int IsActive(int player) override { return PlayerExists(player); }
    // The mask keeps the index inside the 16 entries for any int: 16 reads slot 0 and -1 reads
    // slot 15.
    int GetSlotState(int player) override { return m_SlotStates[player & 15]; }
    int GetClan(int player) override { return player == 2 ? 2 : 0; }
    // Type 99 is the one a test uses for a building that nobody can pay for; the player makes no
    // difference.
    int CanAffordBuilding(int, int32_t type) override { return type != 99; }
    void AddRice(int player, int32_t amount) override {
        // Only recorded, with no balance kept; a negative amount shows its minus sign in the line.
        m_Calls.push_back("rice " + std::to_string(player) + " " + std::to_string(amount));
    }
    void AddWater(int player, int32_t amount) override {
        m_Calls.push_back("water " + std::to_string(player) + " " + std::to_string(amount));
    }
    void ResearchTechnique(int player, int32_t technique, uint32_t building) override {
        m_Calls.push_back("research " + std::to_string(player) + " " + std::to_string(technique) +
                          " " + std::to_string(building));
    }
    int OwnsCompletedBuilding(int player, int32_t type) override {
        // Holds pairs of player and building type, so a building completed by one player does not
        // count for another.
        return m_Stables.count({player, type}) != 0;
    }
    int IsRiceWateringOn() override { return m_Watering; }
    int IsExpansionGame() override { return m_Expansion; }

    std::set<std::pair<int, int>> m_Allies;
    std::set<int> m_Defeated;
    std::set<std::pair<int, int>> m_Stables;
    int m_SlotStates[16] = {};
    int m_Watering = 1;
    int m_Expansion = 1;
    std::vector<std::string> m_Calls;
};

// Buildings by handle: 0x101 is player 1's, 0x202 player 2's (at 30, 31); tests add more.
class FakeBuildings : public CommandBuildingSeam, public SelectionSeam {
public:
    FakeBuildings() {
        // Indexing creates the entry, and an entry is all that makes a building live here. Only
        // 0x202 is given a position, since tests need a point for it that differs from the origin.
        m_Facts[0x101].m_Owner = 1;
        m_Facts[0x101].m_Type = 4;
        m_Facts[0x101].m_Complete = 1;
        m_Facts[0x202].m_Owner = 2;
        m_Facts[0x202].m_Type = 4;
        m_Facts[0x202].m_Complete = 1;
        m_Facts[0x202].m_X = 30.0f;
        m_Facts[0x202].m_Y = 31.0f;
    }
    // Looks only at whether the entry exists. A building marked m_Destroyed therefore still counts
    // as live while GetBuildingOwner already answers -1 for it, which lets a test tell the two
    // checks apart.
    int IsBuildingLive(uint32_t b) override { return m_Facts.count(b) != 0; }
    int GetBuildingOwner(uint32_t b) override {
        auto it = m_Facts.find(b);
        return it == m_Facts.end() || it->second.m_Destroyed ? -1 : it->second.m_Owner;
    }
    void SetRallyPoint(uint32_t b, float x, float y, int ctrl, int alt) override {
        // ctrl and alt are written without a space between them, so "rally 257 9 9 10" means ctrl
        // 1 and alt 0.
        m_Calls.push_back("rally " + std::to_string(b) + " " + Num(x) + " " + Num(y) + " " +
                          std::to_string(ctrl) + std::to_string(alt));
    }
    int GetBuildingPosition(uint32_t b, float* pX, float* pY) override {
        auto it = m_Facts.find(b);
        // On an unknown handle both outputs keep what the caller had in them; the caller has to go
        // by the return value. GetBuilding and GetObject follow the same rule.
        if (it == m_Facts.end()) return 0;
        *pX = it->second.m_X;
        *pY = it->second.m_Y;
        return 1;
    }
    int GetBuilding(uint32_t b, CommandBuildingFacts* pOut) override {
        auto it = m_Facts.find(b);
        if (it == m_Facts.end()) return 0;
        *pOut = it->second;
        return 1;
    }
    int32_t GetTrainingResult(uint32_t b, int32_t unitType) override {
        // Each pair of building and unit type put into m_Trains trains into 85, which is also the
        // type that IsHeroSlot accepts for player 1. Without the pair the answer is -1.
        return m_Trains.count({b, unitType}) ? 85 : -1;
    }
    int AcceptsUnit(uint32_t b, Unit*) override { return m_Accepts.count(b) != 0; }
    int GetBonePositionXY(uint32_t b, int32_t bone, float* pX, float* pY) override {
        // One bone of one building has a position, and it differs from that building's own 30, 31,
        // so a test can see which of the two points was used.
        if (b != 0x202 || bone != 15) return 0;
        *pX = 33.0f;
        *pY = 34.0f;
        return 1;
    }
    void RefreshImage(uint32_t b) override { Record("image", b); }
    void ApplyDamage(uint32_t b, int32_t amount) override {
        m_Calls.push_back("damage " + std::to_string(b) + " " + std::to_string(amount));
    }
    void CancelTraining(uint32_t b) override { Record("cancel training", b); }
    void CancelResearch(uint32_t b) override { Record("cancel research", b); }
    void FlipPeasantProduction(uint32_t b) override { Record("flip", b); }
    void KeepOneHutOn(int player, int32_t type) override {
        m_Calls.push_back("keep one hut " + std::to_string(player) + " " + std::to_string(type));
    }
    void UseAreaAbility(uint32_t b) override { Record("area ability", b); }
    void UseTowerPower(uint32_t b) override { Record("tower power", b); }
    void StartTransformation(uint32_t b) override { Record("transform", b); }
    void CancelTransformation(uint32_t b) override { Record("untransform", b); }
    // Recorded when a live building gets selected. It shares m_Calls with the rally lines, so
    // after a select and a move the last line tells whether a rally point was set.
    void HighlightRallyBuilding(uint32_t b) override { Record("highlight", b); }
    void Record(const char* what, uint32_t b) {
        m_Calls.push_back(std::string(what) + " " + std::to_string(b));
    }

    std::map<uint32_t, CommandBuildingFacts> m_Facts;
    std::set<std::pair<uint32_t, int32_t>> m_Trains;
    std::set<uint32_t> m_Accepts;
    std::vector<std::string> m_Calls;
};

// Stands in for movement and combat. It records which unit was told what and by which road, but
// never touches the unit's orders, so tests with this seam installed look for moves in m_Calls and
// not on the unit.
class RecordingMoves : public CommandMoveSeam {
public:
    void CreatePathingGroupForMove(int player, int queued, float x, float y) override {
        // Written once per move command ahead of its units' lines, for example "group 1 1 3 4" for
        // player 1, queued, to 3, 4.
        m_Calls.push_back("group " + std::to_string(player) + " " + std::to_string(queued) + " " +
                          Num(x) + " " + Num(y));
    }
    void Move(CommandIssue issue, Unit* pUnit, float x, float y, int commanded,
              int commandValue) override {
        // commanded and commandValue are joined into one two-digit field at the end.
        m_Calls.push_back("move " + Issue(issue) + " " + std::to_string(pUnit->GetHandle()) + " " +
                          Num(x) + " " + Num(y) + " " + std::to_string(commanded) +
                          std::to_string(commandValue));
    }
    void AttackPoint(CommandIssue issue, Unit* pUnit, float x, float y, int alt) override {
        m_Calls.push_back("attack " + Issue(issue) + " " + std::to_string(pUnit->GetHandle()) +
                          " " + Num(x) + " " + Num(y) + " " + std::to_string(alt));
    }
    // -1 means no melee weapon, and 0 is a valid weapon index. A caller must compare with -1 and
    // not test for zero.
    int GetMeleeWeapon(Unit* pUnit) override { return pUnit->m_Type == 30 ? -1 : 0; }
    void Attack(CommandIssue issue, Unit* pUnit, int32_t kind, uint32_t target,
                int alt) override {
        // The word "kind" sets an attack on a target apart from an attack on a point, which
        // otherwise starts the same way.
        m_Calls.push_back("attack " + Issue(issue) + " " + std::to_string(pUnit->GetHandle()) +
                          " kind " + std::to_string(kind) + " " + std::to_string(target) + " " +
                          std::to_string(alt));
    }
    // Type 24 (a peasant that does not fight) attacks nothing.
    int CanAttackTarget(Unit* pUnit, int32_t, uint32_t) override { return pUnit->m_Type != 24; }
    int CanMountHorse(Unit* pUnit, Unit*) override { return pUnit->m_Type != 30; }
    int CanFreeCaptives(Unit* pUnit) override { return pUnit->m_Type == 1; }
    void SetLeadsWildHorse(Unit* pUnit, int on) override {
        m_Calls.push_back("mark81 " + std::to_string(pUnit->GetHandle()) + " " +
                          std::to_string(on));
    }
    // Indexing adds a 0 for a unit not yet in the table, so a unit has nothing attached until a
    // test says so. With the limit of 2, an entry of 2 makes it full.
    int32_t GetAttachedCount(Unit* pUnit) override { return m_Attached[pUnit->GetHandle()]; }
    int32_t GetAttachedLimit(Unit*) override { return 2; }
    void TransferFollower(Unit* pFrom, Unit* pTo) override {
        m_Calls.push_back("transfer " + std::to_string(pFrom->GetHandle()) + " " +
                          std::to_string(pTo->GetHandle()));
    }
    static std::string Issue(CommandIssue issue) {
        // Whatever is neither Queue nor Order reads as "pending".
        return issue == CommandIssue::Queue   ? "queue"
               : issue == CommandIssue::Order ? "order"
                                              : "pending";
    }
    std::map<uint32_t, int32_t> m_Attached;
    std::vector<std::string> m_Calls;
};

// Objects by kind and handle, and the services that record into one list.
class FakeServices : public CommandObjectSeam,
                     public CommandGearSeam,
                     public CommandDockingSeam,
                     public CommandKeepSeam,
                     public CommandCrypSeam,
                     public CommandSignalSeam {
public:
    int GetObject(int32_t kind, uint32_t handle, CommandObjectFacts* pOut) override {
        // Kind and handle form the key together, so the same handle under two kinds is two
        // separate objects.
        auto it = m_Objects.find({kind, handle});
        if (it == m_Objects.end()) return 0;
        *pOut = it->second;
        return 1;
    }
    uint32_t FindNearestSourceFrom(float fromX, float fromY, float x, float y, int32_t kind,
                                   int32_t limit) override {
        // Logs both points, so a test can check where the search started from; the answer is
        // m_Source whatever the arguments are.
        Log("source from " + Num(fromX) + " " + Num(fromY) + " " + Num(x) + " " + Num(y) + " " +
            std::to_string(kind) + " " + std::to_string(limit));
        return m_Source;
    }
    uint32_t FindNearestSource(float, float, int32_t kind, int32_t) override {
        // Unlike FindNearestSourceFrom this leaves no line and honours the kind: anything but 1
        // finds nothing, which is 0xFFFF.
        return kind == 1 ? m_Source : 0xFFFF;
    }
    int CanToggle(Unit* pUnit) override { return pUnit->m_Type == 1; }
    void SetRequest(Unit* pUnit, int value) override {
        Log("gear request " + std::to_string(pUnit->GetHandle()) + " " + std::to_string(value));
    }
    int HasGear(Unit* pUnit) override { return pUnit->m_Type == 1; }
    int CanGetGearAt(Unit* pUnit, int32_t buildingType) override {
        // Has three answers: 0 for any building type but 7, and at type 7 a 2 for units of type 1
        // and a 1 for the rest.
        return buildingType == 7 ? (pUnit->m_Type == 1 ? 2 : 1) : 0;
    }
    void UseOnUnit(Unit* pUnit, Unit* pTarget) override {
        Log("gear on unit " + std::to_string(pUnit->GetHandle()) + " " +
            std::to_string(pTarget->GetHandle()));
    }
    void UseOnObject(Unit*, uint32_t object) override {
        // The acting unit is left out of the line, as in the next two calls; only UseOnUnit
        // records who acts.
        Log("gear on object " + std::to_string(object));
    }
    void UseOnBuilding(Unit*, uint32_t building) override {
        Log("gear on building " + std::to_string(building));
    }
    void UseAtPosition(Unit*, float x, float y) override {
        Log("gear at " + Num(x) + " " + Num(y));
    }
    // 0x103 is refused by number alone and has no entry in FakeBuildings, so a test that wants it
    // as a building has to add the facts itself.
    int AcceptsBuilding(uint32_t building) override { return building != 0x103; }
    void DockingAction(uint32_t building, float x, float y, float) override {
        Log("dock " + std::to_string(building) + " " + Num(x) + " " + Num(y));
    }
    void DockingRequest(uint32_t building, uint32_t value) override {
        Log("dock request " + std::to_string(building) + " " + std::to_string(value));
    }
    // Visibility ends at x = 50 for every player: 49.9 is visible and 50 is not.
    int IsPointVisible(int, float x, float) override { return x < 50.0f; }
    int IsHeroSlot(int player, int32_t type) override { return player == 1 && type == 85; }
    void StartProduction(int player, int32_t type, uint32_t building) override {
        Log("produce " + std::to_string(player) + " " + std::to_string(type) + " " +
            std::to_string(building));
    }
    void UpgradeKeep(int player) override { Log("upgrade keep " + std::to_string(player)); }
    void RequestUnit(int player, int32_t kind) override {
        Log("cryp " + std::to_string(player) + " " + std::to_string(kind));
    }
    // Keeps the first four characters of the decimal text instead of using Num, so a fraction
    // survives: 12.5 prints as 12.500000 and is logged as "12.5".
    void TellComputerPlayer(int player, int fight, float x, float y, float) override {
        Log("ai " + std::to_string(player) + " " + std::to_string(fight) + " " +
            std::to_string(x).substr(0, 4) + " " + std::to_string(y).substr(0, 4));
    }
    int GetLocalPlayer() override { return m_Local; }
    void PlaceMarker(int fight, float, float, float) override {
        Log("marker " + std::to_string(fight));
    }
    void Log(const std::string& line) { m_Calls.push_back(line); }

    std::map<std::pair<int32_t, uint32_t>, CommandObjectFacts> m_Objects;
    uint32_t m_Source = 0xFFFF;
    // -1 matches no player, so a test that expects a marker for the local player sets this first.
    int m_Local = -1;
    std::vector<std::string> m_Calls;
};

// A command area laid out by hand, little-endian.
class Area {
public:
    // Low byte first, and bits above 16 are dropped: 0x8009 becomes 09 80. Returning the area
    // itself allows a whole command to be written as one chain.
    Area& U16(uint32_t v) {
        m_Bytes.push_back(uint8_t(v));
        m_Bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    Area& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // Copies the bit pattern, not the value. 42.5f is 0x422A0000 and goes out as 00 00 2A 42.
    Area& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U16(bits & 0xFFFF).U16(bits >> 16);
    }
    std::vector<uint8_t> m_Bytes;
};

class ExecuteWorld : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        // The selections ask the buildings directly, apart from the executors' services, so they
        // need the seam set separately.
        m_Selections.SetSeam(&m_Buildings);
        NetCommandServices services;
        services.m_pSelections = &m_Selections;
        services.m_pPlayers = &m_Players;
        services.m_pBuildings = &m_Buildings;
        services.m_pMoves = &m_Moves;
        // One object serves six seams, so calls through different ones land in a single list and
        // their order can be compared.
        services.m_pObjects = &m_Services;
        services.m_pGear = &m_Services;
        services.m_pDocking = &m_Services;
        services.m_pKeep = &m_Services;
        services.m_pCryps = &m_Services;
        services.m_pSignals = &m_Services;
        InstallNetCommandExecutors(m_Commands, services);
    }
    int Run(int sender, const Area& area) {
        // The sender is not part of the bytes. It has to be set before the area runs, and stays
        // set until the next Run.
        m_Commands.SetSender(sender);
        return m_Commands.ExecuteCommandArea(area.m_Bytes.data(), uint32_t(area.m_Bytes.size()),
                                             "test", 0);
    }
    // Selects the way a player would, with command 2 to empty the list and a command 0 for each
    // unit. Units of other players get in too, and a selected building is left alone. A failed
    // assertion here ends only this helper, not the test that called it.
    void Select(int sender, std::initializer_list<Unit*> units) {
        Area area;
        area.U16(2);
        for (Unit* p : units) area.U16(0).U16(p->GetHandle());
        ASSERT_EQ(Run(sender, area), 1);
    }
    std::vector<Unit*> Listed(int player) {
        std::vector<Unit*> units;
        // The cursor starts as null and is carried from call to call; both functions must be given
        // the same one. The result keeps the list's order, which tests compare.
        K_List<Unit*>::Node* pCursor = nullptr;
        for (Unit* p = m_Selections.GetFirstSelectedUnit(player, pCursor); p;
             p = m_Selections.GetNextSelectedUnit(player, pCursor))
            units.push_back(p);
        return units;
    }
    static UnitOrder Order(int32_t type, int32_t mode) {
        UnitOrder o;
        // Clears padding along with the fields, because ExpectCurrent compares whole orders with
        // memcmp and stray bytes would make equal orders differ.
        std::memset(&o, 0, sizeof o);
        o.m_Type = type;
        o.m_Mode = mode;
        return o;
    }
    static void ExpectCurrent(Unit* pUnit, const UnitOrder& expected, const char* what) {
        const UnitOrder* pCurrent = pUnit->GetCurrentOrder();
        ASSERT_NE(pCurrent, nullptr) << what;
        // The comparison is by bytes, so every field counts, and 0.0f and -0.0f are different. On
        // a mismatch the message prints the actual order's main fields, as memcmp alone would not
        // say which one is off.
        EXPECT_EQ(std::memcmp(pCurrent, &expected, sizeof expected), 0)
            << what << ": type " << pCurrent->m_Type << " mode " << pCurrent->m_Mode << " A "
            << pCurrent->m_Commanded << " B " << pCurrent->m_CommandValue << " P0 "
            << pCurrent->m_Params[0] << " P1 " << pCurrent->m_Params[1] << " P2 "
            << pCurrent->m_Params[2];
    }
    // A unit type's row, changed for a test (the loader is built anew for every test).
    static Data_Units& TypeRow(int32_t type) {
        // The type must have a record, since the result is dereferenced without a check.
        return const_cast<Data_Units&>(*gDatLoader.FindUnitsRecord(type));
    }

    // Members are destroyed in reverse order, so m_Commands and m_Selections go before the fakes
    // they were given pointers to. Keep the fakes declared first.
    FakePlayers m_Players;
    FakeBuildings m_Buildings;
    RecordingMoves m_Moves;
    FakeServices m_Services;
    PlayerSelections m_Selections;
    NetCommands m_Commands;
};

} // namespace net_command_execute_test
