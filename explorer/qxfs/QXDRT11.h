#pragma once
// RT-11 volumes: a chain of two-block directory segments from block 6, RADIX-50 names,
// files stored one after another. Files of type DSK are logical disks. Read only.
#include "qxfs/QXDImage.h"

#include <string>

class CQXDRT11 : public CQXDImage
{
public:
    explicit CQXDRT11(const IMAGE_INFO& info) : CQXDImage(info) {}

    [[nodiscard]] bool ReadCatalogue() override;
    std::string GetInfoText() override;
    int GetExtraColumnTitleId() const override;
    std::string FormatExtraColumn(int32_t extra) const override;

    // Three characters per word, appended in order.
    static std::string DecodeRadix50(const uint16_t* words, int count);

    // RT-11 directories have at most 31 segments.
    static constexpr int kMaxSegments = 31;
};
