#pragma once
// The file-transfer screen ("\Interface\Network2_File_Transfer.ksr"), pushed over the staging
// screen while the session sends or receives level files: one row per transfer with its
// player, state, file, amount and percent, refreshed on every update, and a cancel that asks
// first. It closes itself when no transfer is left and returns to the screen below. A module of
// free functions and statics; main thread only.
#include "k_standard/K_String.h"
#include "screens/ScreenManager.h"

#include <cstdint>
#include <vector>

// A copy of one of the session's transfers, as far as the screen reads it.
struct TransferView {
    K_String m_Path;
    uint32_t m_Id = 0;
    int32_t m_Slot = 0; // the other side's set-up slot
    uint64_t m_Total = 0;
    uint64_t m_Done = 0;
    float m_Fraction = 0.0f;
    int32_t m_State = 3; // 0 waiting, 1 sending, 2 receiving while it runs
};

// What the screen asks of the game session: the frame installs its own, tests a fake.
class FileTransferSession {
public:
    virtual ~FileTransferSession() = default;
    // Incoming transfers first, then outgoing ones.
    virtual void Enumerate(std::vector<TransferView>& out) { out.clear(); }
    virtual void Cancel(uint32_t id) { (void)id; }
    virtual void DropPlayer(int32_t slot) { (void)slot; }
    virtual int32_t GetLocalPlayer() { return -1; }
};

namespace FileTransferScreen {

enum : uint32_t {
    kHiddenList = 497, kPlayerColumn = 495, kStateColumn = 499, kFileColumn = 496,
    kAmountColumn = 494, kPercentColumn = 498, kCancel = 371, kBack = 368
};

void SetSession(FileTransferSession* session); // null: no transfers
void Build();
ScreenHandle GetScreen();
// Pushes the screen; closing it pushes `returnTo` (the staging screen) again.
int Show(ScreenHandle returnTo);
void Refresh();
void Close();
void CancelSelected();
// The front-end text of the last question or message the screen showed (0: none).
uint32_t GetLastMessage();
const std::vector<TransferView>& GetViews();

} // namespace FileTransferScreen
