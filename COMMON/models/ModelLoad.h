#pragma once
// How the resources of the model system open their files: the whole file read into the cache's
// load buffer first when one is given and the file fits, else an ordinary open. Which fallback
// a source uses differs per resource, so the caller names it.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

enum class ModelFallback : int32_t {
    kDefault,  // K_File::Open: the disk, then every mounted archive
    kSource,   // the same source as the in-memory read (one archive, or the list)
};

// Source: with pArchives the list, else with pArchive that one archive, else the default
// search (useArchive tells apart "no archive: disk only" from the default). 1 when open;
// a refusal is reported when nothing opens.
int ModelOpenFile(K_File& file, const K_String& name, int useArchive, K_ArchiveNode* pArchive,
                  const K_List<K_ArchiveNode*>* pArchives, void* buffer, uint32_t bufferSize,
                  ModelFallback fallback);
