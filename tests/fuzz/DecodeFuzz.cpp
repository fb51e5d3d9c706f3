// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary answer bytes through the worker's decoding path: the input is cut into answers
// of 1..10 bytes (the first byte of each chunk gives its length), each taken by the receive
// buffer's short-answer rule and then decoded into the model.
#include "device/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kovarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TDeviceModel state;
    TReceiveBuffer buffer;
    std::size_t pos = 0;
    while (pos < size) {
        const int length = 1 + data[pos++] % BlockSize;
        const int available = static_cast<int>(std::min<std::size_t>(length, size - pos));
        if (available == 0) {
            break;
        }
        std::memcpy(buffer.Data(), data + pos, available);
        pos += available;
        const auto& values = buffer.Accept(available);
        for (int32_t v : values) {
            if (v < 0 || v > 255) {
                std::abort(); // decoded values are always bytes
            }
        }
        DecodeBlock(state, values);
    }
    // Whatever arrived, every stored value stays within what one byte can express.
    for (const TChannelData& c : state.channels) {
        if (c.sensorIndex < 0 || c.sensorIndex > SensorCount || c.tempMax < 0 || c.tempMax > 127.5f ||
            c.curveTemp[0] < 0 || c.curveTemp[0] > 127 || c.rpm < 0 || c.rpm > 30000000 / 256) {
            std::abort();
        }
    }
    return 0;
}
