#pragma once
// Named vertex buffers for geometry drawn often (terrain, meshes, particles, screens). The front
// end keeps the list of handles; the device layer keeps one record per buffer and re-creates the
// device buffers after every device re-creation, calling the owner's fill callback each time so
// the owner can write its vertices again. Draws from a buffer are slots 82-84.
#include "K_Rasterizer/RasterDevice.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct D3D7VertexBufferRecord;

// The one-word holder the handle's node carries; Lock, Unlock, Optimize and the draw slots take
// a pointer to it.
struct VertexBufferObject {
    D3D7VertexBufferRecord* record;
};

using VertexBufferHandle = K_List<VertexBufferObject>::Node*;
// Called after the buffer was created and after every re-creation; it locks, writes and unlocks.
using VertexBufferFillCallback = void (*)(VertexBufferHandle handle, void* userData, int userInt);

struct D3D7VertexBufferRecord {
    VertexBufferHandle m_Owner;
    K_String m_Name;
    uint32_t m_VertexCount;
    uint32_t m_VertexFormat;
    uint32_t m_Flags; // bit 0 or 1: created without the write-only hint
    int m_UserValue;
    VertexBufferFillCallback m_FillCallback;
    void* m_UserData;
    int m_UserInt;
    RasterBufferId m_Buffer; // 0 while the device has none for it
};

// The front end's way into the device layer, filled by VertexBuffer::InitTable.
struct VertexBufferTableEntries {
    int option;
    RasterResult (*Lock)(D3D7VertexBufferRecord* record, uint32_t flags, void** data,
                         uint32_t* size);
    RasterResult (*Unlock)(D3D7VertexBufferRecord* record);
    RasterResult (*Optimize)(D3D7VertexBufferRecord* record);
    RasterResult (*Create)(VertexBufferHandle owner, const K_String& name, uint32_t vertexFormat,
                           uint32_t vertexCount, uint32_t flags,
                           VertexBufferFillCallback fillCallback, void* userData, int userInt);
    uint32_t (*GetVertexCount)(const D3D7VertexBufferRecord* record);
    const K_String* (*GetName)(const D3D7VertexBufferRecord* record);
    uint32_t (*GetVertexFormat)(const D3D7VertexBufferRecord* record);
    uint32_t (*GetFlags)(const D3D7VertexBufferRecord* record);
    int (*GetUserValue)(const D3D7VertexBufferRecord* record);
    void (*SetUserValue)(D3D7VertexBufferRecord* record, int value);
    void (*Destroy)(D3D7VertexBufferRecord* record);
};

extern VertexBufferTableEntries VertexBufferTable;

namespace VertexBuffer {
// Null when the device layer refused the buffer. Fatal "Rasterizer Not Installed." before
// Rasterizer::Init.
VertexBufferHandle Create(const K_String& name, unsigned vertexFormat, unsigned vertexCount,
                          unsigned flags, VertexBufferFillCallback fillCallback, void* userData,
                          int userInt);
int Release(VertexBufferHandle handle); // 1 released; 0 for a null or unknown handle
RasterResult Lock(VertexBufferObject* buffer, uint32_t flags, void** data, uint32_t* size);
RasterResult Unlock(VertexBufferObject* buffer);
RasterResult Optimize(VertexBufferObject* buffer);
void ReleaseAll(); // rasterizer shutdown
void InitList();
void InitTable(int option);
uint32_t GetCount(); // live handles
} // namespace VertexBuffer

namespace D3D7VertexBuffer {
RasterResult Create(VertexBufferHandle owner, const K_String& name, uint32_t vertexFormat,
                    uint32_t vertexCount, uint32_t flags, VertexBufferFillCallback fillCallback,
                    void* userData, int userInt); // 1, or kRasterGenericFail
RasterResult Restore(D3D7VertexBufferRecord* record);
void Destroy(D3D7VertexBufferRecord* record);
// Device release: only the device buffers go; records, names and callbacks stay.
void ReleaseDeviceBuffers();
// Slot 48 and device creation: every record gets a new device buffer and its fill callback runs.
void RestoreAll();
RasterBufferId DeviceBuffer(VertexBufferObject* buffer); // 0 for none
} // namespace D3D7VertexBuffer
