/*
 * Keeps vertex buffers in two linked layers: a list of handles for callers and a list of records
 * that own the device buffers. VertexBuffer::Create makes the handle, then goes through
 * VertexBufferTable to D3D7VertexBuffer::Create, which makes the record, links the two and runs
 * the fill callback. A record outlives its device buffer: ReleaseDeviceBuffers drops the buffers,
 * and RestoreAll later makes new ones and has them filled again. InitTable must run before the
 * first Create, because the front end reaches the device layer through the table.
 */
#include "K_Rasterizer/VertexBuffer.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Memory.h"

VertexBufferTableEntries VertexBufferTable = {0,       nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace vb {

// The front end's handles and the device layer's records.
K_List<VertexBufferObject> g_Handles(16, 16);
// Each record that Create completes stays here until Destroy; the device-wide release and restore
// walk this list, not the handles.
K_List<D3D7VertexBufferRecord*> g_Records(16, 16);

void RequireRasterizer() {
    if (!Rasterizer::IsReady()) K_FATAL(u"Rasterizer Not Installed.");
}

// Without a chosen device there is no device description to build the buffer from.
int CreateDeviceBuffer(D3D7VertexBufferRecord* record) {
    // Returns 0 only when no device is chosen. A device that is missing or refuses the buffer
    // still gives 1 with m_Buffer 0. The old id is overwritten, so a live buffer has to be
    // released before this call.
    const D3D7DeviceRecord* device = D3D7Enum::GetChosenDevice();
    if (!device) return 0;
    // Flags 0 or 4 ask for a write-only buffer; 1, 2 or 3 do not.
    const int writeOnly = (record->m_Flags & 3u) == 0;
    // Without hardware transform on the chosen device, the buffer is requested in system memory.
    const int systemMemory = !device->m_HardwareTransform;
    RasterDevice* rasterDevice = GetRasterDevice();
    record->m_Buffer = rasterDevice ? rasterDevice->CreateVertexBuffer(record->m_VertexFormat,
                                                                       record->m_VertexCount,
                                                                       writeOnly, systemMemory)
                                    : 0;
    return 1;
}

// The id is zeroed even when there is no device left to release it on, so a second call does
// nothing and locks fail until the buffer is re-created.
void ReleaseDeviceBuffer(D3D7VertexBufferRecord* record) {
    if (record->m_Buffer) {
        if (RasterDevice* device = GetRasterDevice()) device->ReleaseVertexBuffer(record->m_Buffer);
        record->m_Buffer = 0;
    }
}

// Compares addresses without reading through the argument, so a handle that was already removed
// can be looked up and simply is not found.
VertexBufferHandle FindHandle(VertexBufferHandle handle) {
    for (VertexBufferHandle node = g_Handles.GetHeadNode(); node; node = node->m_pNext) {
        if (node == handle) return node;
    }
    return nullptr;
}

// When it fails before reaching the device, data and size are left unwritten, so callers must test
// the result before using them.
RasterResult LockRecord(D3D7VertexBufferRecord* record, uint32_t flags, void** data,
                        uint32_t* size) {
    RasterDevice* device = GetRasterDevice();
    if (!record || !record->m_Buffer || !device) return kRasterFail;
    return device->LockVertexBuffer(record->m_Buffer, flags, data, size);
}

RasterResult UnlockRecord(D3D7VertexBufferRecord* record) {
    RasterDevice* device = GetRasterDevice();
    if (!record || !record->m_Buffer || !device) return kRasterFail;
    return device->UnlockVertexBuffer(record->m_Buffer);
}

RasterResult OptimizeRecord(D3D7VertexBufferRecord* record) {
    RasterDevice* device = GetRasterDevice();
    if (!record || !record->m_Buffer || !device) return kRasterFail;
    return device->OptimizeVertexBuffer(record->m_Buffer);
}

uint32_t GetVertexCount(const D3D7VertexBufferRecord* record) {
    return record ? record->m_VertexCount : 0;
}
const K_String* GetName(const D3D7VertexBufferRecord* record) {
    return record ? &record->m_Name : nullptr;
}
uint32_t GetVertexFormat(const D3D7VertexBufferRecord* record) {
    return record ? record->m_VertexFormat : 0;
}
uint32_t GetFlags(const D3D7VertexBufferRecord* record) {
    return record ? record->m_Flags : 0;
}
int GetUserValue(const D3D7VertexBufferRecord* record) {
    return record ? record->m_UserValue : 0;
}
void SetUserValue(D3D7VertexBufferRecord* record, int value) {
    if (record) record->m_UserValue = value;
}

} // namespace vb

namespace VertexBuffer {

VertexBufferHandle Create(const K_String& name, unsigned vertexFormat, unsigned vertexCount,
                          unsigned flags, VertexBufferFillCallback fillCallback, void* userData,
                          int userInt) {
    // Checked before the handle exists, so that nothing half-made outlives the report.
    if (!VertexBufferTable.Create || !Rasterizer::IsReady()) K_FATAL(u"Rasterizer Not Installed.");
    // The handle has to exist before the record, which stores it as its owner and passes it to the
    // fill callback. If the device layer refuses, the handle is taken out again.
    VertexBufferHandle handle = vb::g_Handles.AddTail(VertexBufferObject{nullptr});
    // Success is the literal 1 here, while Restore reports kRasterOk.
    if (VertexBufferTable.Create(handle, name, vertexFormat, vertexCount, flags, fillCallback,
                                 userData, userInt) == 1)
        return handle;
    vb::g_Handles.Remove(handle);
    return nullptr;
}

int Release(VertexBufferHandle handle) {
    // Looked up before anything is read through it, so releasing the same handle twice returns 0
    // the second time.
    if (!handle || !vb::FindHandle(handle)) return 0;
    if (handle->m_Data.record) {
        if (VertexBufferTable.Destroy)
            VertexBufferTable.Destroy(handle->m_Data.record);
        else
            D3D7VertexBuffer::Destroy(handle->m_Data.record);
    }
    // The record is gone by now; the node must leave the list last because Destroy still reaches
    // it through the record's owner.
    handle->m_Data.record = nullptr;
    vb::g_Handles.Remove(handle);
    return 1;
}

RasterResult Lock(VertexBufferObject* buffer, uint32_t flags, void** data, uint32_t* size) {
    if (!buffer || !VertexBufferTable.Lock) return kRasterFail;
    return VertexBufferTable.Lock(buffer->record, flags, data, size);
}

RasterResult Unlock(VertexBufferObject* buffer) {
    if (!buffer || !VertexBufferTable.Unlock) return kRasterFail;
    return VertexBufferTable.Unlock(buffer->record);
}

RasterResult Optimize(VertexBufferObject* buffer) {
    if (!buffer || !VertexBufferTable.Optimize) return kRasterFail;
    return VertexBufferTable.Optimize(buffer->record);
}

// Starts from the head each time, since Release removes the node it is given and a saved successor
// is not needed.
void ReleaseAll() {
    while (VertexBufferHandle handle = vb::g_Handles.GetHeadNode()) Release(handle);
}

void InitList() {
    // Handles are released before the list is set up again, so that their records and device
    // buffers go with them.
    ReleaseAll();
    vb::g_Handles.Init(16, 16);
}

void InitTable(int option) {
    VertexBufferTable.option = option;
    VertexBufferTable.Lock = vb::LockRecord;
    VertexBufferTable.Unlock = vb::UnlockRecord;
    VertexBufferTable.Optimize = vb::OptimizeRecord;
    VertexBufferTable.Create = D3D7VertexBuffer::Create;
    VertexBufferTable.GetVertexCount = vb::GetVertexCount;
    VertexBufferTable.GetName = vb::GetName;
    VertexBufferTable.GetVertexFormat = vb::GetVertexFormat;
    VertexBufferTable.GetFlags = vb::GetFlags;
    VertexBufferTable.GetUserValue = vb::GetUserValue;
    VertexBufferTable.SetUserValue = vb::SetUserValue;
    VertexBufferTable.Destroy = D3D7VertexBuffer::Destroy;
}

uint32_t GetCount() {
    return vb::g_Handles.GetCount();
}

} // namespace VertexBuffer

namespace D3D7VertexBuffer {

RasterResult Create(VertexBufferHandle owner, const K_String& name, uint32_t vertexFormat,
                    uint32_t vertexCount, uint32_t flags, VertexBufferFillCallback fillCallback,
                    void* userData, int userInt) {
    vb::RequireRasterizer();
    D3D7VertexBufferRecord* record = K_New<D3D7VertexBufferRecord>();
    record->m_Owner = owner;
    record->m_Name = name;
    record->m_VertexCount = vertexCount;
    record->m_VertexFormat = vertexFormat;
    record->m_Flags = flags;
    record->m_UserValue = 0;
    record->m_FillCallback = nullptr;
    record->m_UserData = nullptr;
    record->m_UserInt = 0;
    record->m_Buffer = 0;
    // A refused device buffer still leaves a record: the next device re-creation tries again.
    if (!vb::CreateDeviceBuffer(record)) {
        K_Delete(record);
        return kRasterGenericFail;
    }
    vb::g_Records.AddTail(record);
    // Linked before the callback runs, because the callback locks the buffer through this handle.
    if (owner) owner->m_Data.record = record;
    record->m_FillCallback = fillCallback;
    record->m_UserData = userData;
    record->m_UserInt = userInt;
    // Runs even when m_Buffer is 0; a lock through the table then returns kRasterFail, which the
    // callback has to cope with. Its outcome is not reported back to the creator.
    if (fillCallback) fillCallback(owner, userData, userInt);
    return 1;
}

RasterResult Restore(D3D7VertexBufferRecord* record) {
    vb::RequireRasterizer();
    if (!record) return kRasterGenericFail;
    if (!D3D7Enum::GetChosenDevice()) return kRasterGenericFail;
    // The old buffer goes first, as creating the new one overwrites its id. New buffers start
    // without the old vertices, which is why the callback follows; a record without one must be
    // refilled by its user.
    vb::ReleaseDeviceBuffer(record);
    vb::CreateDeviceBuffer(record);
    if (record->m_FillCallback)
        record->m_FillCallback(record->m_Owner, record->m_UserData, record->m_UserInt);
    return kRasterOk;
}

void Destroy(D3D7VertexBufferRecord* record) {
    if (!record) return;
    vb::ReleaseDeviceBuffer(record);
    // From here on the record is taken apart in order: off the list, so that RestoreAll cannot
    // meet it, then out of its owner, and only then deleted.
    record->m_FillCallback = nullptr;
    for (auto* node = vb::g_Records.GetHeadNode(); node; node = node->m_pNext) {
        if (node->m_Data == record) {
            vb::g_Records.Remove(node);
            break;
        }
    }
    // The owner is cleared only if it still points at this record, so a link to another record is
    // left alone.
    if (record->m_Owner && record->m_Owner->m_Data.record == record)
        record->m_Owner->m_Data.record = nullptr;
    K_Delete(record);
}

void ReleaseDeviceBuffers() {
    for (auto* node = vb::g_Records.GetHeadNode(); node; node = node->m_pNext)
        vb::ReleaseDeviceBuffer(node->m_Data);
}

void RestoreAll() {
    for (auto* node = vb::g_Records.GetHeadNode(); node;) {
        // Read before Restore, because the fill callback may release its own buffer and take this
        // node off the list.
        auto* next = node->m_pNext;
        Restore(node->m_Data);
        node = next;
    }
}

RasterBufferId DeviceBuffer(VertexBufferObject* buffer) {
    return buffer && buffer->record ? buffer->record->m_Buffer : 0;
}

} // namespace D3D7VertexBuffer
