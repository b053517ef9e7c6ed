// The exports of the service library: the stream interface the services host calls
// (ZVS_Init ... ZVS_IOControl) and the in-process server functions the shell calls.
//
// The exports bind the device's environment (ZORVEX_DEVICE) unless a host that already holds
// one hands it in with UseEnvironment. ZVS_Init owns what it opened until ZVS_Deinit, so a
// later ZVS_Init starts afresh.
#pragma once

#include <cstdint>

#include "platform/base/env.h"
#include "service/class_id.h"
#include "service/key_sink.h"

extern "C" {
uint32_t ZVS_Init(uint32_t context);
int32_t ZVS_Deinit(uint32_t instanceContext);
uint32_t ZVS_Open(uint32_t instanceContext, uint32_t access, uint32_t share);
int32_t ZVS_Close(uint32_t openContext);
uint32_t ZVS_Read(uint32_t openContext, void* buffer, uint32_t count);
uint32_t ZVS_Write(uint32_t openContext, const void* buffer, uint32_t count);
uint32_t ZVS_Seek(uint32_t openContext, int32_t amount, uint16_t type);
int32_t ZVS_IOControl(uint32_t openContext, uint32_t code, uint8_t* in, uint32_t inSize,
                      uint8_t* out, uint32_t outSize, uint32_t* actualOut);

int32_t DllRegisterServer();
int32_t DllUnregisterServer();
int32_t DllCanUnloadNow();
// Runs the "Use dialed number" command for the menu extension's class; never hands out an
// object: *object is null and the result kClassNotAvailable in every case.
int32_t DllGetClassObject(const zorvex::ClassId* classId, const zorvex::ClassId* interfaceId,
                          void** object);
}

namespace zorvex {

// Makes the exports work on env instead of the device's own environment (null: the device
// again). The caller keeps env and what it names alive until it is cleared; it must not change
// while the service runs.
void UseEnvironment(const platform::Env* env);
// Where the menu command types (null: the process's own windows, platform::ProcessKeySink).
void UseKeySink(KeySink* keys);

}  // namespace zorvex
