#include "session/FileTransfer.h"

uint32_t FileTransfer::NextChunkSize(uint32_t unacked) {
    if (unacked > kFileUnackedLimit) {
        // Too much in flight: halve once per send, down to the minimum, and wait.
        if (m_ChunkSize == m_PreviousChunkSize && m_ChunkSize > m_MinimumChunk) {
            const uint32_t half = m_PreviousChunkSize / 2;
            m_ChunkSize = half > m_MinimumChunk ? half : m_MinimumChunk;
        }
        return 0;
    }
    if (unacked == 0 && m_ChunkSize == m_PreviousChunkSize && m_ChunkSize < m_MaximumChunk) {
        m_ChunkSize += m_GrowthStep;
        if (m_ChunkSize > m_MaximumChunk) m_ChunkSize = m_MaximumChunk;
    }
    return m_ChunkSize;
}
