/*
 * Opens a model file from a list of archives, one archive or the default search, trying an
 * in-memory read first and an ordinary open second.
 */
#include "models/ModelLoad.h"

#include "k_standard/K_Refusal.h"

int ModelOpenFile(K_File& file, const K_String& name, int useArchive, K_ArchiveNode* pArchive,
                  const K_List<K_ArchiveNode*>* pArchives, void* buffer, uint32_t bufferSize,
                  ModelFallback fallback) {
    const char16_t* path = name.GetWide();
    // Both a buffer and a nonzero size are needed; otherwise the in-memory attempts are skipped.
    const int inMemory = buffer && bufferSize;
    int open = 0;
    if (pArchives) {
        open = inMemory && file.OpenInMemoryInArchives(path, buffer, bufferSize, *pArchives);
        if (!open)
            open = fallback == ModelFallback::kSource ? file.OpenInArchives(path, *pArchives)
                                                      : file.Open(path);
    } else if (useArchive) {
        // The fallback matters only in the two archive branches; the default branch ends in the
        // ordinary open whatever was passed.
        open = inMemory && file.OpenInMemoryIn(path, buffer, bufferSize, pArchive);
        if (!open)
            open = fallback == ModelFallback::kSource ? file.OpenIn(path, pArchive)
                                                      : file.Open(path);
    } else {
        open = (inMemory && file.OpenInMemory(path, buffer, bufferSize)) || file.Open(path);
    }
    if (!open) K_ReportRefusal(name, "cannot be opened", -1);
    return open;
}
