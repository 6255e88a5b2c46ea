#pragma once
// Every particle of every visible system is drawn together once a frame, after the opaque
// scene: the systems' updates append their live particles to one queue (an array whose room is
// kept from frame to frame), and RenderParticleSystems sorts it back to front and draws it
// through one dynamic vertex buffer, changing texture and blend state only where neighbours
// differ.
#include "K_Rasterizer/RasterTypes.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Particle;

struct ParticleVertex { // format 0x142: position, diffuse, one texture pair
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};

namespace ParticleRenderer {
constexpr uint32_t kVertexFormat = 0x142;
constexpr uint32_t kVertexCount = 2000;
constexpr uint32_t kIndexCount = 3000;
constexpr uint32_t kBatchParticles = 500;
constexpr uint32_t kDiscard = 0x2000;

// The vertex buffer "ParticleVertexBuffer" and the material "Particle_System_Material": after
// the rasterizer. 1, or 0 when either could not be made (particles are then not drawn).
int Init();
void Shutdown();
void Queue(Particle* pParticle);
uint32_t GetQueueLength();
uint32_t GetLastQueueLength(); // at the last RenderParticleSystems
void ClearQueue();
// Sorts the queue farthest first in the order K_List::Sort gives a list of the same particles
// and depths (equal depths included); the queued particle at position i, null past the end.
void SortQueue();
Particle* GetQueued(uint32_t i);
// The draw loop over the sorted queue; kRasterOk-like result of the last draw, or
// kRasterInvalidCall without vertex buffer or material.
RasterResult DrawQueue(const K_Vector3& eye, const K_Matrix& view);
} // namespace ParticleRenderer

// Writes 4 vertices (3 for a triangle particle) for the camera at eye.
void WriteParticleVertices(const Particle& particle, ParticleVertex* pOut, const K_Vector3& eye,
                           const K_Matrix& billboard);

// Sorts, draws and empties the queue: the result of the last draw, 0 when the queue was empty.
RasterResult RenderParticleSystems();
