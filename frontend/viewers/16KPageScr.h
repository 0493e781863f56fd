#pragma once
// One 16 KB page of memory as the machine's screen would show it: 256 lines
// of 64 bytes, 512 dots across, in colour or black and white.
#include "picture/SpritePicture.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

class C16KPageScr : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 256;

    explicit C16KPageScr(QWidget* parent = nullptr);

    CSpritePicture& Picture() { return m_Picture; }
    // The page's bytes (16384, fewer are shown black after the last).
    void SetBytes(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    // Builds the picture again from the bytes (after a change of mode).
    void Refresh();
    const QImage& Image() const { return m_Image; }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSpritePicture m_Picture;
    std::vector<uint8_t> m_Bytes;
    QImage m_Image;
};
