// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PortScan.h"

#include "device/PortNames.h"
#include "device/Protocol.h"

#include <algorithm>
#include <array>

namespace kovarin {

namespace {

// Block 18 with bytes 1 and 5 at 16; the other bytes mean nothing to the scan.
bool HasDeviceSignature(const std::array<uint8_t, BlockSize>& answer) {
    return answer[0] == blkProbe && answer[1] == ProbeSignature1 && answer[5] == ProbeSignature5;
}

// Busy ports get a line each, while refused ones share a single line, because the same advice
// applies to all of them. With both lists empty the result is just ScanFailedText.
std::string FailureMessage(const std::vector<std::string>& busyPorts,
                           const std::vector<std::string>& refusedPorts) {
    std::string message = ScanFailedText;
    for (const std::string& path : busyPorts) {
        message += "\n" + path + " is in use by another program.";
    }
    if (refusedPorts.empty()) {
        return message;
    }
    message += "\nNo permission to open ";
    for (size_t i = 0; i < refusedPorts.size(); ++i) {
        message += (i == 0 ? "" : ", ") + refusedPorts[i];
    }
    message += ": add your user to the 'dialout' group (sudo usermod -aG dialout $USER) and log in again.";
    return message;
}

} // namespace

TProbeResult ProbePort(ISerialPort& link, const std::string& path) {
    const TOpenResult opened = link.Open(path);
    if (opened != TOpenResult::Opened) {
        return {TProbeOutcome::NotOpened, opened};
    }
    link.SendByte(cmdProbe);
    std::array<uint8_t, BlockSize> answer{};
    const int received = link.Read(answer.data(), BlockSize, ProbeTimeoutMs);
    // The length is tested first: `answer` starts zero-filled, and a short read must not be judged
    // by bytes that never arrived.
    if (received == BlockSize && HasDeviceSignature(answer)) {
        return {TProbeOutcome::Found, opened};
    }
    // Both failures after a successful open come through here, so the caller can open the next
    // path on the same link.
    link.RestoreAndClose(); // give the port back
    // The byte count alone separates the two: 7 bytes are Silent and the scan goes on, while 10
    // bytes without the signature are NotTheDevice and end it.
    return {received == BlockSize ? TProbeOutcome::NotTheDevice : TProbeOutcome::Silent, opened};
}

TScanOutcome ScanPorts(ISerialPort& link, const std::vector<std::string>& portPaths) {
    std::vector<std::string> busyPorts;
    std::vector<std::string> refusedPorts;
    const size_t portsToTry = std::min(portPaths.size(), static_cast<size_t>(PortCount));
    for (size_t i = 0; i < portsToTry; ++i) {
        const std::string& path = portPaths[i];
        if (path.empty()) {
            continue;
        }
        const TProbeResult probe = ProbePort(link, path);
        // A port that could not be opened does not stop the scan; it is only remembered for the
        // message. If a later port is Found, these lists are dropped.
        if (probe.opened == TOpenResult::Busy) {
            busyPorts.push_back(path);
        } else if (probe.opened == TOpenResult::NoPermission) {
            refusedPorts.push_back(path);
        }
        if (probe.outcome == TProbeOutcome::Found) {
            return {true, path, ""};
        }
        // After a whole block without the signature the program is about to end, and something
        // answers there that is not ours: the scan stops.
        if (probe.outcome == TProbeOutcome::NotTheDevice) {
            break;
        }
    }
    // Reached at the end of the list and after the early stop alike, so busy or refused ports met
    // before the stop are still reported.
    return {false, "", FailureMessage(busyPorts, refusedPorts)};
}

} // namespace kovarin
