#pragma once
// What the explorer program supplies to show a file: a text window over the UTF-16LE
// text file, and a picture window over a file's bytes. The library works without one.
#include <filesystem>
#include <string>
#include <vector>

class IImageViewer
{
public:
    virtual ~IImageViewer() = default;
    // Called while the text file exists; it is removed as soon as this returns. False when
    // the window could not be made of it.
    [[nodiscard]] virtual bool ShowText(const std::filesystem::path& textFile, const std::string& title) = 0;
    // The window owns the bytes from now on.
    virtual void ShowSprite(const std::string& title, std::vector<uint8_t> data) = 0;
};
