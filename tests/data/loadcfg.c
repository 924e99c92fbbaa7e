/* A program with a load configuration of the full current layout: a
   SafeSEH table (PE32) and a Control Flow Guard function table with one
   extra byte per entry. The linker leaves the directory entry empty;
   point_load_config.py points it at _load_config_used. */
#include <stdint.h>

typedef uintptr_t P;
#pragma pack(push, 4)
typedef struct {
    uint32_t Size, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint32_t GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout;
    P DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold, LockPrefixTable, MaximumAllocationSize,
        VirtualMemoryThreshold;
#ifdef _WIN64
    P ProcessAffinityMask;
    uint32_t ProcessHeapFlags;
#else
    uint32_t ProcessHeapFlags;
    P ProcessAffinityMask;
#endif
    uint16_t CSDVersion, DependentLoadFlags;
    P EditList, SecurityCookie, SEHandlerTable, SEHandlerCount, GuardCFCheckFunctionPointer,
        GuardCFDispatchFunctionPointer, GuardCFFunctionTable, GuardCFFunctionCount;
    uint32_t GuardFlags;
    uint16_t CodeIntegrityFlags, CodeIntegrityCatalog;
    uint32_t CodeIntegrityCatalogOffset, CodeIntegrityReserved;
    P GuardAddressTakenIatEntryTable, GuardAddressTakenIatEntryCount, GuardLongJumpTargetTable,
        GuardLongJumpTargetCount, DynamicValueRelocTable, CHPEMetadataPointer, GuardRFFailureRoutine,
        GuardRFFailureRoutineFunctionPointer;
    uint32_t DynamicValueRelocTableOffset;
    uint16_t DynamicValueRelocTableSection, Reserved2;
    P GuardRFVerifyStackPointerFunctionPointer;
    uint32_t HotPatchTableOffset, Reserved3;
    P EnclaveConfigurationPointer, VolatileMetadataPointer, GuardEHContinuationTable, GuardEHContinuationCount,
        GuardXFGCheckFunctionPointer, GuardXFGDispatchFunctionPointer, GuardXFGTableDispatchFunctionPointer,
        CastGuardOsDeterminedFailureMode, GuardMemcpyFunctionPointer;
} LC;
#pragma pack(pop)

_Static_assert(sizeof(LC) == (sizeof(P) == 8 ? 0x140 : 0xC0), "layout");

/* Fixed RVAs, so that the tables' lines are known in advance. */
uint32_t handlers[2] = {0x1010, 0x1020};
struct { uint32_t rva; uint8_t extra; } __attribute__((packed)) cfg[3] = {{0x1000, 0}, {0x1010, 1}, {0x1020, 2}};
P cookie = 0x2B992DDF;

const LC _load_config_used = {
    .Size = sizeof(LC),
    .TimeDateStamp = 0x5F5E1000,
    .MajorVersion = 1,
    .MinorVersion = 2,
    .GlobalFlagsSet = 0x10,
    .ProcessHeapFlags = 0x40000,
    .ProcessAffinityMask = 3,
    .DependentLoadFlags = 0x800,
    .SecurityCookie = (P)&cookie,
#ifndef _WIN64
    .SEHandlerTable = (P)handlers,
    .SEHandlerCount = 2,
#endif
    .GuardCFFunctionTable = (P)cfg,
    .GuardCFFunctionCount = 3,
    .GuardFlags = 0x10000500,
    .CodeIntegrityCatalog = 0xFFFF,
    .GuardMemcpyFunctionPointer = (P)&cookie,
};

int main(void) { return (int)_load_config_used.Size + (int)handlers[0] + cfg[0].extra; }
