// The floppy controller's raw tracks: any track decodes or is refused; sectors
// coded into a track decode back to the same bytes; and a track the machine
// writes word by word through the controller is stored or refused cleanly.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "disk/FDDController.h"

#include <algorithm>
#include <cstring>

using namespace qxfuzz;

QX_FUZZ_TARGET(RawTrack)
{
    constexpr int kRaw = CFDDController::kRawTrackBytes;
    constexpr int kTrack = CFDDController::kTrackBytes;
    uint8_t raw[kRaw] = {};
    std::memcpy(raw, data, std::min<size_t>(size, kRaw));
    uint8_t sectors[kTrack];
    (void)CFDDController::DecodeRawTrack(raw, sectors); // decoded or refused, without overrunning

    uint8_t original[kTrack] = {};
    std::memcpy(original, data, std::min<size_t>(size, kTrack));
    uint8_t markers[CFDDController::kRawTrackWords];
    CFDDController::EncodeRawTrack(original, size > 0 ? data[0] : 0, size > 1 ? data[1] & 1 : 0, raw,
                                   markers);
    QX_FUZZ_CHECK(CFDDController::DecodeRawTrack(raw, sectors));
    QX_FUZZ_CHECK(std::memcmp(sectors, original, kTrack) == 0);

    // The machine's side: a disk of two tracks, the input's words written from
    // wherever the head is, markers where the input asks, then a step that
    // makes the controller store the track.
    static const std::vector<uint8_t> blank(4 * kTrack, 0xE5);
    const std::string image = WriteScratchFile("disk.img", blank);
    CFDDController controller;
    controller.SetControllerType(FDD_KNGMD);
    if (!controller.MountImage(0, image))
        return;
    const uint16_t select = 1 | CFDDController::CMD_MOTOR;
    controller.SetCommand(select);
    CFuzzInput input(data, size);
    for (int ticks = input.Byte(); ticks > 0; ticks--)
        controller.RotationTick();
    while (input.RestSize() >= 2)
    {
        const uint16_t word = input.Word();
        controller.WriteData(word);
        if ((word & 0xFF) == 0xA1)
            controller.SetCommand(select | CFDDController::CMD_MARKER);
        controller.RotationTick();
        controller.GetState();
    }
    controller.SetCommand(select | CFDDController::CMD_STEP | CFDDController::CMD_DIRECTION);
    controller.TakeFailures();
    controller.UnmountAll();
}

QX_FUZZ_SEEDS(RawTrack)
{
    // A track as the controller codes it, and a few of its sectors as words
    // the machine writes (the coded track turned into big-endian words).
    std::vector<uint8_t> sectors(CFDDController::kTrackBytes);
    for (size_t i = 0; i < sectors.size(); i++)
        sectors[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> raw(CFDDController::kRawTrackBytes);
    std::vector<uint8_t> markers(CFDDController::kRawTrackWords);
    CFDDController::EncodeRawTrack(sectors.data(), 0, 0, raw.data(), markers.data());
    std::vector<uint8_t> written = {0};
    for (size_t i = 0; i + 1 < 1400; i += 2)
    {
        written.push_back(raw[i + 1]);
        written.push_back(raw[i]);
    }
    return {raw, written};
}
