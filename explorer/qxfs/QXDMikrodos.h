#pragma once
// MicroDOS disks: read only; every file is listed in the root.
#include "qxfs/QXDImage.h"

class CQXDMikrodos : public CQXDImage
{
public:
    explicit CQXDMikrodos(const IMAGE_INFO& info) : CQXDImage(info) {}

    [[nodiscard]] bool ReadCatalogue() override;

    static constexpr int kMaxRecords = 200;
};
