// The chat panel's players: who a typed line goes to (the recipients selector and the ticked
// rows) and whose incoming lines are muted.
#include "interface/Console.h"

#include "buildings/GameSetup.h"
#include "k_standard/K_String.h"

#include <cstdint>

namespace Console {

void SetUpChatRows(int32_t localSlot, int32_t profileScope) {
    State& s = GetState();
    s.m_ChatSelector = profileScope == 0 || profileScope == 1 ? profileScope : -1;
    s.m_ChatLocalSlot = localSlot >= 0 && localSlot < 8 ? localSlot : -1;
    for (int32_t& row : s.m_SlotChatRow) row = -1;
    for (ChatRow& row : s.m_ChatRowInfo) row = ChatRow();
    const uint16_t localTeam =
        localSlot >= 0 && localSlot < 8 ? gGameSetup.m_Slots[localSlot].m_Team : uint16_t(0);
    int32_t n = 0;
    for (int32_t slot = 7; slot >= 0; --slot) {
        const GameSetupSlot& setup = gGameSetup.m_Slots[slot];
        if (!setup.m_InUse) continue;
        ChatRow& row = s.m_ChatRowInfo[n];
        row.m_Slot = slot;
        row.m_Name = setup.m_Name;
        row.m_Team = setup.m_Team;
        row.m_bRecipient = s.m_ChatSelector == 1 || slot == localSlot ||
                           (localTeam != 0 && setup.m_Team == localTeam);
        s.m_SlotChatRow[slot] = n++;
    }
    s.m_ChatRows = n;
}

int32_t GetChatScope() {
    const int32_t selector = GetState().m_ChatSelector;
    return selector == 0 || selector == 1 ? selector : 2;
}

namespace {
const ChatRow* RowOfSlot(int32_t slot) {
    const State& s = GetState();
    if (slot < 0 || slot >= 8 || s.m_SlotChatRow[slot] < 0) return nullptr;
    return &s.m_ChatRowInfo[s.m_SlotChatRow[slot]];
}
ChatRow* Row(int32_t row) {
    State& s = GetState();
    return row >= 0 && row < s.m_ChatRows ? &s.m_ChatRowInfo[row] : nullptr;
}
// A row the selector's "own team" entry ticks: the local player's and its non-zero team's.
int IsTeamRow(const ChatRow& row) {
    const State& s = GetState();
    if (row.m_Slot == s.m_ChatLocalSlot) return 1;
    const uint16_t team = s.m_ChatLocalSlot >= 0 ? gGameSetup.m_Slots[s.m_ChatLocalSlot].m_Team : uint16_t(0);
    return team != 0 && row.m_Team == team;
}
} // namespace

int IsChatRecipient(int32_t slot) {
    const ChatRow* pRow = RowOfSlot(slot);
    return pRow ? pRow->m_bRecipient : 0;
}

int IsPlayerMuted(int32_t slot) {
    const ChatRow* pRow = RowOfSlot(slot);
    return pRow ? pRow->m_bMuted : 0;
}

void SetChatRecipient(int32_t row, int flag) {
    if (ChatRow* pRow = Row(row)) {
        pRow->m_bRecipient = flag ? 1 : 0;
        UpdateRecipientSelector();
    }
}

void SetPlayerMuted(int32_t row, int flag) {
    if (ChatRow* pRow = Row(row)) pRow->m_bMuted = flag ? 1 : 0;
}

void SelectChatScope(int32_t entry) {
    State& s = GetState();
    if (entry == 0) {
        s.m_ChatSelector = 0;
        SelectTeamRecipients();
    } else if (entry == 1) {
        s.m_ChatSelector = 1;
        for (int32_t row = 0; row < s.m_ChatRows; ++row) s.m_ChatRowInfo[row].m_bRecipient = 1;
    }
}

void SelectTeamRecipients() {
    State& s = GetState();
    for (int32_t row = 0; row < s.m_ChatRows; ++row)
        s.m_ChatRowInfo[row].m_bRecipient = IsTeamRow(s.m_ChatRowInfo[row]);
}

void UpdateRecipientSelector() {
    State& s = GetState();
    int team = 1;
    int32_t ticked = 0;
    for (int32_t row = 0; row < s.m_ChatRows; ++row) {
        const ChatRow& r = s.m_ChatRowInfo[row];
        ticked += r.m_bRecipient;
        if (r.m_bRecipient != IsTeamRow(r)) team = 0;
    }
    // "Own team" needs a team: with team 0 only the own row would be ticked.
    const int32_t localRow = s.m_ChatLocalSlot >= 0 ? s.m_SlotChatRow[s.m_ChatLocalSlot] : -1;
    const int hasTeam = localRow >= 0 && s.m_ChatRowInfo[localRow].m_Team != 0;
    if (team && hasTeam)
        s.m_ChatSelector = 0;
    else if (ticked == s.m_ChatRows)
        s.m_ChatSelector = 1;
    else
        s.m_ChatSelector = -1;
}

} // namespace Console
