// The game's sounds played through the silent output, with the game data's sound rows and the
// frame's sound wiring, for the tests that hear a running game: Start, then Stop (or the end of
// the scope) lets all of it go.
#pragma once

#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "database/DatLoader.h"
#include "frame/SoundWiring.h"
#include "sound/SoundOutput.h"

namespace skirmish_test {

class NullGameSound {
public:
    NullGameSound() : m_Rows(gDatLoader) {}
    ~NullGameSound() { Stop(); }
    NullGameSound(const NullGameSound&) = delete;
    NullGameSound& operator=(const NullGameSound&) = delete;

    // 1 when the sound manager started on the silent output.
    int Start() {
        SoundManager::SetRows(&m_Rows);
        SoundManager::SetEnabled(1);
        SoundManager::SetEffectChannels(1);
        if (SoundManager::Start(&m_Output, 0) != 0) {
            SoundManager::SetRows(nullptr);
            return 0;
        }
        InstallSoundWiring();
        m_Started = 1;
        return 1;
    }
    void Stop() {
        if (!m_Started) return;
        RemoveSoundWiring();
        SoundManager::Shutdown();
        SoundManager::SetRows(nullptr);
        m_Started = 0;
    }

private:
    DatSoundRows m_Rows;
    NullSoundOutput m_Output;
    int m_Started = 0;
};

} // namespace skirmish_test
