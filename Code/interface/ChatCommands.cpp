#include "interface/ChatCommands.h"

#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "interface/Console.h"
#include "interface/MessageList.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"

#include <cstdint>

ChatSenders::~ChatSenders() = default;
void ChatSenders::ToAll(const K_String& text) {
    gNetCommands.SendChatToAll(text);
}
void ChatSenders::ToAllies(const K_String& text) {
    gNetCommands.SendChatToAllies(text);
}
void ChatSenders::ToPlayer(int32_t slot, const K_String& text) {
    gNetCommands.SendChatToPlayer(slot, text);
}
void ChatSenders::ToPlayerByName(const K_String& name, const K_String& text) {
    gNetCommands.SendChatToPlayerByName(name, text);
}
int32_t ChatSenders::GetLocalSlot() {
    return gPlayerManager.GetLocalPlayerId();
}
int32_t ChatSenders::GetChatScope() {
    return Console::GetChatScope();
}
int ChatSenders::IsChatRecipient(int32_t slot) {
    return Console::IsChatRecipient(slot);
}
int ChatSenders::IsLocalOutOfPlay() {
    const Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId());
    return pPlayer ? pPlayer->IsDead() : 0;
}
// A text the table lacks (or no table) shows nothing.
void ChatSenders::ShowNotice(uint32_t textId) {
    K_String path;
    path.SetToProgramDirectory();
    path += u"\\Interface\\Text\\EMFL_Ingame_Menu";
    K_TextTableHandle handle = K_LoadTextTable(path);
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(handle)) pTable->GetText(text, textId);
    K_ReleaseTextTable(handle);
    if (!text.IsEmpty()) gChatMessages.AddMessage(text);
}

namespace chatcommands_internal {
namespace {

ChatSenders sDefaultSenders;
ChatSenders* sSenders = &sDefaultSenders;

// The rest of the text after a prefix, or 0 when the text does not start with it.
int AfterPrefix(const K_String& text, const char* prefix, K_String& rest) {
    K_String wanted;
    wanted.SetNarrow(prefix);
    if (text.GetLength() < wanted.GetLength() || text.Find(wanted) != 0) return 0;
    rest = text;
    rest.KeepFrom(int(wanted.GetLength()));
    return 1;
}

// A watcher's slot: the team word 6 marks a slot with no playing player.
int IsWatcher(int32_t slot) {
    return slot >= 0 && slot < kGameSetupSlotCount && gGameSetup.m_Slots[slot].m_Team == 6;
}

// The in-game text that tells a defeated player its team chat went to everyone.
constexpr uint32_t kToEveryoneNotice = 265;

void SendToAllies(ChatSenders& senders, int watcher, const K_String& text) {
    if (!watcher && senders.IsLocalOutOfPlay()) {
        senders.ToAll(text);
        senders.ShowNotice(kToEveryoneNotice);
        return;
    }
    senders.ToAllies(text);
}

} // namespace
} // namespace chatcommands_internal

using namespace chatcommands_internal;

void ChatCommands::SetSenders(ChatSenders* pSenders) {
    sSenders = pSenders ? pSenders : &sDefaultSenders;
}

ChatSenders& ChatCommands::GetSenders() {
    return *sSenders;
}

void ChatCommands::SendChatLine(const K_String& text) {
    if (text.IsEmpty()) return;
    ChatSenders& senders = *sSenders;
    const int32_t local = senders.GetLocalSlot();
    const int watcher = IsWatcher(local);
    K_String rest;
    if (AfterPrefix(text, "/TEAM ", rest) || AfterPrefix(text, "/T ", rest)) {
        if (!rest.IsEmpty()) SendToAllies(senders, watcher, rest);
        return;
    }
    // A watcher whispers to nobody: its "/MSG" line goes by the selector as any other line.
    if (!watcher && AfterPrefix(text, "/MSG ", rest)) {
        // "/MSG name text": the name runs to the first blank; a line with no text sends nothing.
        const int blank = rest.FindChar(u' ');
        if (blank <= 0) return;
        K_String name = rest;
        name.KeepUpTo(blank - 1);
        rest.KeepFrom(blank + 1);
        if (!rest.IsEmpty()) senders.ToPlayerByName(name, rest);
        return;
    }
    switch (senders.GetChatScope()) {
    case 0:
        SendToAllies(senders, watcher, text);
        break;
    case 1:
        senders.ToAll(text);
        break;
    default:
        if (watcher) break;
        // The own row is always ticked; as with the other scopes the line does not go to the
        // sender itself.
        for (int32_t slot = 0; slot < kGameSetupPlayingSlots; ++slot)
            if (slot != local && senders.IsChatRecipient(slot)) senders.ToPlayer(slot, text);
        break;
    }
}
