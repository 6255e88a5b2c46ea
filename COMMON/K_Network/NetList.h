#pragma once
// An intrusive list of records that live in one fixed array of their owner (packet records,
// I/O records, connection slots): a record is on at most one list at a time, its links are its
// own m_pPrev / m_pNext, and a list refuses an add once it holds its capacity.
#include <cstdint>

template <typename Record> class NetRecordList {
public:
    void Init(uint32_t capacity) {
        m_pHead = m_pTail = nullptr;
        m_Count = 0;
        m_Capacity = capacity;
    }
    bool IsFull() const { return m_Count >= m_Capacity; }
    uint32_t GetFree() const { return m_Count >= m_Capacity ? 0 : m_Capacity - m_Count; }
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetCapacity() const { return m_Capacity; }
    Record* GetHead() const { return m_pHead; }

    bool AddTail(Record* pRecord) {
        if (IsFull()) return false;
        pRecord->m_pNext = nullptr;
        pRecord->m_pPrev = m_pTail;
        if (m_pTail)
            m_pTail->m_pNext = pRecord;
        else
            m_pHead = pRecord;
        m_pTail = pRecord;
        ++m_Count;
        return true;
    }
    void Remove(Record* pRecord) {
        if (pRecord->m_pPrev)
            pRecord->m_pPrev->m_pNext = pRecord->m_pNext;
        else
            m_pHead = pRecord->m_pNext;
        if (pRecord->m_pNext)
            pRecord->m_pNext->m_pPrev = pRecord->m_pPrev;
        else
            m_pTail = pRecord->m_pPrev;
        pRecord->m_pPrev = pRecord->m_pNext = nullptr;
        --m_Count;
    }
    Record* PopHead() {
        Record* pRecord = m_pHead;
        if (pRecord) Remove(pRecord);
        return pRecord;
    }

private:
    Record* m_pHead = nullptr;
    Record* m_pTail = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
};
