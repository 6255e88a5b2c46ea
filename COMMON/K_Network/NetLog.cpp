/*
 * Forwards a message with its source name and line to a set channel.
 */
#include "K_Network/NetLog.h"

void NetLogWrite(K_LogHandle log, const K_String& message, const char* sourceFile, int line) {
    if (!log) return;
    K_String file;
    file.SetNarrow(sourceFile);
    K_LogWrite(log, message, 0, file, K_String(line));
}
