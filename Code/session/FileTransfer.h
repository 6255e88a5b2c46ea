#pragma once
// One file travelling between two players of a session: offered by its sender, accepted into a
// local file or refused by its receiver, sent in chunks paced by the connection's ping and
// sized by how many packets wait for acknowledgement, cancelled by either side. Owned by the
// session, in exactly one of its lists (offers, sending, receiving).
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdint>

constexpr uint32_t kFileChunkFirst = 100;
constexpr uint32_t kFileChunkMinimum = 10;
constexpr uint32_t kFileChunkLargest = 500000;
constexpr uint32_t kFileChunkGrowth = 20;
constexpr uint32_t kFileUnackedLimit = 5;

enum FileTransferKind : int {
    kFileOutgoingOffer = 0,
    kFileReceiving = 1,
    kFileIncomingOffer = 2,
    kFileCleared = 3,
};

struct FileTransfer {
    K_String m_Name; // sender: the file's path; receiver: the offered name, then the local path
    K_File m_File;   // sender: the file being read
    K_SafeFileWriter m_Writer; // receiver: the local file, put in place only when complete
    uint32_t m_FileId = 0;
    int m_Peer = -1;
    uint32_t m_Connection = 0;
    uint64_t m_Size = 0;
    uint64_t m_Done = 0;
    float m_Progress = 0.0f;
    uint32_t m_ChunkSize = kFileChunkFirst;
    uint32_t m_PreviousChunkSize = kFileChunkFirst;
    uint32_t m_MinimumChunk = kFileChunkMinimum;
    uint32_t m_MaximumChunk = kFileChunkFirst;
    uint32_t m_GrowthStep = kFileChunkGrowth;
    uint32_t m_NextSendTime = 0;
    uint32_t m_OfferValue = 0;
    uint32_t m_ChunksSent = 0;
    uint32_t m_CallerValue = 0;
    int m_Kind = kFileOutgoingOffer;

    // The chunk size for the next send from the connection's unacknowledged packets: 0 when
    // nothing is to be sent now (more than 5 wait), else the bytes of the chunk.
    uint32_t NextChunkSize(uint32_t unacked);
};
