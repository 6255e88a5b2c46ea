/*
 * Wraps one lobby seam in another: questions about a running game are answered here from the
 * console, the player manager and the chat list, and the rest is handed to the wrapped seam with
 * its arguments and result unchanged. ChatLobbySeam sets the wrapped seam and returns the wrapper,
 * so it has to run before a forwarded call is made. The wrapper holds no game state of its own;
 * each answer is read afresh when asked.
 */
#include "frame/ChatWiring.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "interface/Console.h"
#include "interface/InterfaceSeams.h"
#include "interface/MessageList.h"
#include "k_standard/K_String.h"
#include "net/NetSeams.h"

#include <cstdint>

namespace chatwiring_internal {
namespace {

class ChatLobby : public LobbySeam {
public:
    // Borrowed, not owned: the wrapped seam has to outlive its use here. Null until ChatLobbySeam
    // sets it, and the forwarding calls use it without a test.
    LobbySeam* m_pInner = nullptr;

    // In the game.
    void ShowChat(const char* line) override {
        K_String text;
        // A null line becomes an empty text, and is still added to the list.
        text.SetNarrow(line ? line : "");
        gChatMessages.AddMessage(text);
    }
    // Either side can silence a sender; the wrapped seam is asked only when the console has not
    // muted the player.
    int IsIgnored(int player) override { return Console::IsPlayerMuted(player) || m_pInner->IsIgnored(player); }
    int IsDefeated(int player) override {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        // A number with no player behind it counts as not defeated.
        return pPlayer ? pPlayer->IsDead() : 0;
    }
    // A player is allied with itself, decided before the player manager is asked.
    int AreAllied(int a, int b) override { return a == b || gPlayerManager.AreAllies(a, b); }

    // The front end's.
    const char* GetText(uint32_t id) override { return m_pInner->GetText(id); }
    void ShowLobbyChat(int player, const char* line) override { m_pInner->ShowLobbyChat(player, line); }
    void RefreshSlotRow(int slot) override { m_pInner->RefreshSlotRow(slot); }
    void RedrawColours() override { m_pInner->RedrawColours(); }
    void Redraw() override { m_pInner->Redraw(); }
    void ShowOption(uint32_t id, uint32_t value) override { m_pInner->ShowOption(id, value); }
    void TellSlotKind(int slot, uint32_t kind) override { m_pInner->TellSlotKind(slot, kind); }
    int IsReadyToStart() override { return m_pInner->IsReadyToStart(); }
    void TellStartFailed() override { m_pInner->TellStartFailed(); }
    void StartGame(uint32_t startNetTurn) override { m_pInner->StartGame(startNetTurn); }
    void UpdateMatchmaking() override { m_pInner->UpdateMatchmaking(); }
    void StopMatchmaking() override { m_pInner->StopMatchmaking(); }
    int IsDialogFree() override { return m_pInner->IsDialogFree(); }
    void CloseDialog() override { m_pInner->CloseDialog(); }
    void ShowDialog(int layout, const char* text, LobbyDialogHandler handler, void* context) override {
        m_pInner->ShowDialog(layout, text, handler, context);
    }
    int GetLocalProfile(LobbyProfile* pOut) override { return m_pInner->GetLocalProfile(pOut); }
    uint32_t GetFrontEndSlotType() override { return m_pInner->GetFrontEndSlotType(); }
    const char* GetLevelDisplayName(const char* levelFile) override { return m_pInner->GetLevelDisplayName(levelFile); }
    int GetLevelPlayerCount(const char* levelFile) override { return m_pInner->GetLevelPlayerCount(levelFile); }
    const char* GetProgramFolder() override { return m_pInner->GetProgramFolder(); }
    uint32_t AddComputerProfile(const float values[11], const char* name) override {
        return m_pInner->AddComputerProfile(values, name);
    }
    int GetComputerProfile(uint32_t index, float values[11], const char** ppName) override {
        return m_pInner->GetComputerProfile(index, values, ppName);
    }
    // The console's chat-sound box; clan sound 19 for the local player.
    int IsChatSoundOn() override { return Console::GetState().m_bChatSound; }
    void PlayChatSound() override { GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 19); }
};

ChatLobby sChatLobby;

} // namespace
} // namespace chatwiring_internal

using namespace chatwiring_internal;

LobbySeam& ChatLobbySeam(LobbySeam& inner) {
    // There is one shared wrapper, so a second call redirects references handed out earlier too.
    sChatLobby.m_pInner = &inner;
    return sChatLobby;
}
