/*
 * Creates vertex buffers on the null device and checks what the device then holds: contents,
 * memory kind, write-only hint and number of buffers. The tests work through the public handle,
 * then look behind it by turning its data into a device buffer id and finding that id in the
 * device's map. FillRamp plays the owner that supplies the geometry, and logs its calls in the
 * FillLog passed as user data. What it writes depends on userInt alone, so a refill after the
 * device buffers are gone can be compared exactly with the first fill.
 */
#include "K_Rasterizer/VertexBuffer.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TestHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vertex_buffer_test {

// The count adds up over all calls, while handle and userInt hold just the latest one. The address
// is used again at later refills, so a log must outlive the last refill of its buffer.
struct FillLog {
    int calls = 0;
    VertexBufferHandle handle = nullptr;
    int userInt = 0;
};

// Writes float i + userInt into the i-th float of the buffer, as an owner refills its geometry.
void FillRamp(VertexBufferHandle handle, void* userData, int userInt) {
    auto* log = static_cast<FillLog*>(userData);
    // Counted before the lock, so a call whose lock fails still shows in the log.
    ++log->calls;
    log->handle = handle;
    log->userInt = userInt;
    void* data = nullptr;
    uint32_t size = 0;
    if (VertexBuffer::Lock(&handle->m_Data, 0, &data, &size) != kRasterOk) return;
    auto* floats = static_cast<float*>(data);
    // The size is in bytes: three position-only vertices take 36, which gives 9 floats, and
    // userInt 100 makes them 100 to 108.
    for (uint32_t i = 0; i < size / sizeof(float); ++i)
        floats[i] = static_cast<float>(i) + static_cast<float>(userInt);
    VertexBuffer::Unlock(&handle->m_Data);
}

class VertexBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    }
    void TearDown() override { ResetRasterizerForTest(); }

    NullRasterDevice& Device() { return *GetNullRasterDevice(); }
    // Null means either that the handle has no device buffer or that the device doesn't know the
    // id. The pointer refers into the device's map, so look it up again after anything that
    // recreates buffers.
    const NullRasterDevice::Buffer* DeviceBufferOf(VertexBufferHandle handle) {
        const RasterBufferId id = D3D7VertexBuffer::DeviceBuffer(&handle->m_Data);
        auto found = Device().buffers.find(id);
        return found == Device().buffers.end() ? nullptr : &found->second;
    }
    // The ramp FillRamp writes for three position-only vertices.
    static std::vector<float> Ramp(int userInt) {
        std::vector<float> ramp;
        for (int i = 0; i < 9; ++i) ramp.push_back(static_cast<float>(i + userInt));
        return ramp;
    }
    // Needs a non-null buffer, so callers assert that first. The bytes are copied out rather than
    // read through a cast pointer.
    static std::vector<float> Contents(const NullRasterDevice::Buffer* buffer) {
        std::vector<float> floats(buffer->bytes.size() / sizeof(float));
        std::memcpy(floats.data(), buffer->bytes.data(), floats.size() * sizeof(float));
        return floats;
    }

    DisplayModeSettings m_Settings;
    FillLog m_Log;
};

TEST_F(VertexBufferTest, CreateFillsThroughTheCallbackAndReleaseFreesTheDeviceBuffer) {
    VertexBufferHandle handle =
        VertexBuffer::Create(K_String("Ramp"), RasterFvf::kXyz, 3, 0, FillRamp, &m_Log, 100);
    ASSERT_NE(handle, nullptr);
    // The callback has already run when Create returns, and it received the same handle that the
    // caller gets.
    EXPECT_EQ(m_Log.calls, 1);
    EXPECT_EQ(m_Log.handle, handle);
    EXPECT_EQ(m_Log.userInt, 100);
    const NullRasterDevice::Buffer* buffer = DeviceBufferOf(handle);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->vertexCount, 3u);
    EXPECT_EQ(buffer->fvf, RasterFvf::kXyz);
    EXPECT_EQ(Contents(buffer), Ramp(100));
    EXPECT_EQ(*VertexBufferTable.GetName(handle->m_Data.record), K_String("Ramp"));
    EXPECT_EQ(VertexBufferTable.GetUserValue(handle->m_Data.record), 0);

    // A null handle gives 0 and leaves the count alone; 1 reports a real release.
    EXPECT_EQ(VertexBuffer::Release(nullptr), 0);
    EXPECT_EQ(VertexBuffer::GetCount(), 1u);
    EXPECT_EQ(VertexBuffer::Release(handle), 1);
    EXPECT_TRUE(Device().buffers.empty());
    EXPECT_EQ(VertexBuffer::GetCount(), 0u);
    // A handle released once is stale: nothing happens.
    EXPECT_EQ(VertexBuffer::Release(handle), 0);
}

TEST_F(VertexBufferTest, FlagsChooseTheWriteOnlyHint) {
    struct Case {
        unsigned flags;
        int writeOnly;
    };
    // The hint is set when both low bits are clear: 4 has neither and keeps it, while 1, 2 and 3
    // lose it.
    const Case kCases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 1}};
    for (const Case& c : kCases) {
        VertexBufferHandle handle = VertexBuffer::Create(K_String("Flags"), RasterFvf::kXyz, 4,
                                                         c.flags, nullptr, nullptr, 0);
        ASSERT_NE(handle, nullptr);
        const NullRasterDevice::Buffer* buffer = DeviceBufferOf(handle);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->writeOnly, c.writeOnly) << c.flags;
        // The null device transforms in hardware: video memory.
        EXPECT_EQ(buffer->systemMemory, 0);
        VertexBuffer::Release(handle);
    }
}

TEST_F(VertexBufferTest, SoftwareTransformDeviceGetsSystemMemoryBuffers) {
    ResetRasterizerForTest();
    // Changed between the reset and Init, so that the rasterizer starts on a device without
    // hardware transform.
    Device().drivers[0].devices[0].hardwareTransform = 0;
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    VertexBufferHandle handle =
        VertexBuffer::Create(K_String("Soft"), RasterFvf::kXyz, 4, 0, nullptr, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(DeviceBufferOf(handle)->systemMemory, 1);
}

TEST_F(VertexBufferTest, DeviceRecreationRefillsEveryBuffer) {
    VertexBufferHandle first =
        VertexBuffer::Create(K_String("A"), RasterFvf::kXyz, 3, 0, FillRamp, &m_Log, 7);
    FillLog secondLog;
    // Differs from the first buffer in flags, log and ramp, so a refill that mixed the two up
    // would show.
    VertexBufferHandle second =
        VertexBuffer::Create(K_String("B"), RasterFvf::kXyz, 3, 1, FillRamp, &secondLog, 50);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    DisplayModeSettings mode;
    mode.resolutionIndex = 14;
    mode.colorDepth = 16;
    ASSERT_EQ(RasterizerFuncTable.SetDisplayMode(&mode, nullptr), 0);
    // One fill at creation plus one for the new device.
    EXPECT_EQ(m_Log.calls, 2);
    EXPECT_EQ(secondLog.calls, 2);
    ASSERT_NE(DeviceBufferOf(first), nullptr);
    ASSERT_NE(DeviceBufferOf(second), nullptr);
    EXPECT_EQ(Contents(DeviceBufferOf(first)), Ramp(7));
    EXPECT_EQ(Contents(DeviceBufferOf(second)), Ramp(50));
    // The creation flags outlive the device buffer: flag 1 still turns the hint off in the new
    // one.
    EXPECT_EQ(DeviceBufferOf(second)->writeOnly, 0);

    // Restoring after a lost device (slot 48) does the same.
    RasterizerFuncTable.RestoreVertexBuffers();
    EXPECT_EQ(m_Log.calls, 3);
    EXPECT_EQ(Contents(DeviceBufferOf(first)), Ramp(7));
    // Still two, so the restore replaced the old device buffers instead of adding to them.
    EXPECT_EQ(Device().buffers.size(), 2u);
}

TEST_F(VertexBufferTest, DeviceReleaseKeepsTheRecords) {
    VertexBufferHandle handle =
        VertexBuffer::Create(K_String("Kept"), RasterFvf::kXyz, 3, 0, FillRamp, &m_Log, 0);
    ASSERT_NE(handle, nullptr);
    D3D7VertexBuffer::ReleaseDeviceBuffers();
    // Id 0 stands for no device buffer; the handle itself stays usable.
    EXPECT_EQ(D3D7VertexBuffer::DeviceBuffer(&handle->m_Data), 0u);
    EXPECT_TRUE(Device().buffers.empty());
    // Locking a buffer the device does not hold fails instead of handing out memory.
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_LT(VertexBuffer::Lock(&handle->m_Data, 0, &data, &size), 0);
    EXPECT_EQ(*VertexBufferTable.GetName(handle->m_Data.record), K_String("Kept"));
    EXPECT_EQ(VertexBufferTable.GetVertexCount(handle->m_Data.record), 3u);

    D3D7VertexBuffer::RestoreAll();
    EXPECT_EQ(m_Log.calls, 2);
    ASSERT_NE(DeviceBufferOf(handle), nullptr);
    EXPECT_EQ(Contents(DeviceBufferOf(handle)), Ramp(0));
}

TEST_F(VertexBufferTest, ShutdownReleasesEveryBuffer) {
    // The three share one name, so names need not be unique.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(VertexBuffer::Create(K_String("S"), RasterFvf::kXyz, 3, 0, nullptr, nullptr, 0),
                  nullptr);
    EXPECT_EQ(Device().buffers.size(), 3u);
    Rasterizer::Shutdown();
    EXPECT_EQ(VertexBuffer::GetCount(), 0u);
    EXPECT_EQ(Device().Count(NullCall::ReleaseVertexBuffer), 3u);
}

TEST_F(VertexBufferTest, CreateBeforeInitIsFatal) {
    Rasterizer::Shutdown();
    // Emptied first so that the front box below can only come from the failed Create.
    testing_support::ClearBoxes();
    // Under test the fatal exit arrives as an exception, which lets the checks after it run.
    EXPECT_THROW(
        VertexBuffer::Create(K_String("Early"), RasterFvf::kXyz, 3, 0, nullptr, nullptr, 0),
        testing_support::ExitRequested);
    ASSERT_FALSE(testing_support::Boxes().empty());
    EXPECT_EQ(testing_support::Boxes().front().text, "Rasterizer Not Installed.");
    // Nothing half-made is left behind.
    EXPECT_EQ(VertexBuffer::GetCount(), 0u);
}

} // namespace vertex_buffer_test
