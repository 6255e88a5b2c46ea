#pragma once
// The stored form of orders: a record is nineteen little-endian 32-bit words, and a unit's queue
// in a saved game is its order count followed by its orders from the base up. A move's arrival
// test is stored as its registry slot in P9 (-1 for none) with P7 written as 0, so no address
// reaches a file. The readers take queues from saved games, which are outside input: the count,
// every type and every move's slot are checked, and a refusal names the file, the check and the
// offset.
#include "units/UnitOrder.h"

#include <cstdint>

class K_File;
class OrderHandler;

constexpr uint32_t kMaxStoredOrders = 10;

// The 76 bytes of a record, word by word, little-endian.
void WriteUnitOrderBytes(const UnitOrder& order, uint8_t* pBytes);
void ReadUnitOrderBytes(const uint8_t* pBytes, UnitOrder& order);

// A queue's record as the program holds it and as it is stored, and back: only moves differ.
UnitOrder ToStoredOrder(const UnitOrder& order);
UnitOrder FromStoredOrder(const UnitOrder& stored);
// The registry slot that a stored slot of the program's earlier numbering names now.
int32_t SlotOfEarlierNumbering(int32_t slot);

// Stored records exactly as given (the data tool writes these); 1 ok, 0 when a write failed.
int WriteStoredOrderQueue(K_File& file, const UnitOrder* pOrders, uint32_t count);
// Stored records exactly as found, after the checks: a count of 1 to 10, types 0 to 50 but not
// 33, and a move's P9 of -1 to 6 (order 18 keeps data in P9). 1 ok; 0 with one refusal line.
int ReadStoredOrderQueue(K_File& file, UnitOrder* pOrders, uint32_t& count);

// A live queue to and from a saved game. LoadOrderQueue changes the handler only when the whole
// queue was read and the pool had nodes for it; the callbacks stay.
int SaveOrderQueue(K_File& file, const OrderHandler& handler);
int LoadOrderQueue(K_File& file, OrderHandler& handler);
