#pragma once
// The game log: tagged data records the simulation appends while a game is recorded (unit
// images kind 0, buildings 1, objects 2, projectiles 3, orders 4, the peasant manager 8,
// computer players 9). Kept in memory in the order written, so that two runs of one game can be
// compared record by record; writing them to a file is the log file's job. Main thread only.
#include <cstdint>

class Log {
public:
    // Records are kept only while recording is on; turning it off keeps what was written.
    static void SetRecording(int recording);
    static int IsRecording();

    // Appends (kind, length, bytes) while recording; nothing otherwise.
    static void WriteDataRecord(uint32_t kind, const void* pBytes, uint32_t length);

    static uint32_t GetRecordCount();
    // The record's bytes (its kind and length through the pointers), or null past the count.
    static const uint8_t* GetRecord(uint32_t index, uint32_t* pKind, uint32_t* pLength);

    static void Clear(); // forgets every record; recording stays as it was
};
