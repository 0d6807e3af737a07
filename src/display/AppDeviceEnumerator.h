#pragma once
// The enumerator with the application's minimum requirements for adapters, modes and devices.

#include "display/DeviceEnumerator.h"

class AppDeviceEnumerator : public DeviceEnumerator
{
public:
    AppDeviceEnumerator();
    ~AppDeviceEnumerator() override;
};
