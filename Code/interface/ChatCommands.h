#pragma once
// The chat line parser: a line typed in the chat box goes to the allies ("/TEAM ", "/T "), to one
// player by name ("/MSG name text"), or by the console's recipients selector to the own team, to
// everyone or to the ticked players. Prefixes match in any case. A watcher (its set-up slot's
// team 6) cannot whisper (its "/MSG" line goes by the selector) and sends nothing to ticked
// players; a defeated player's team chat goes to everyone. Main thread only.
#include "k_standard/K_String.h"

#include <cstdint>

// Where a parsed line goes. The default sends the session's chat messages and asks the console
// for the scope and recipients; tests install a recorder.
class ChatSenders {
public:
    virtual ~ChatSenders();
    virtual void ToAll(const K_String& text);
    virtual void ToAllies(const K_String& text);
    virtual void ToPlayer(int32_t slot, const K_String& text);
    virtual void ToPlayerByName(const K_String& name, const K_String& text);
    virtual int32_t GetLocalSlot();                // -1 when there is no local player
    virtual int32_t GetChatScope();                // 0 own team, 1 all, 2 the ticked players
    virtual int IsChatRecipient(int32_t slot);     // slots 0..7
    // A local player out of the game (defeated) has no allies left to talk to: its team chat
    // goes to everyone, with a notice (a text of the in-game text table) in the chat list.
    virtual int IsLocalOutOfPlay();
    virtual void ShowNotice(uint32_t textId);
};

namespace ChatCommands {
void SetSenders(ChatSenders* pSenders); // null restores the default
ChatSenders& GetSenders();
void SendChatLine(const K_String& text);
} // namespace ChatCommands
