#pragma once
// Log lines of the network layers: the message, then the source file named as the layer's own
// part ("Pumper", "PumperConn", "Pumper_Send", "DGramSocket") and the line. Nothing is written
// when the channel is not set.
#include "k_standard/K_Log.h"
#include "k_standard/K_String.h"

void NetLogWrite(K_LogHandle log, const K_String& message, const char* sourceFile, int line);

#define NET_LOG(log, sourceFile, ...)                                                              \
    do {                                                                                           \
        if (log) NetLogWrite(log, K_String(__VA_ARGS__), sourceFile, __LINE__);                    \
    } while (0)
