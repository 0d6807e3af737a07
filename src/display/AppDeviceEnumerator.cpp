#include "display/AppDeviceEnumerator.h"

AppDeviceEnumerator::AppDeviceEnumerator() = default;

AppDeviceEnumerator::~AppDeviceEnumerator() = default;
