/*
 * Keeps the page's bytes and a picture built from them, so that a paint only draws the ready
 * picture.
 */
#include "viewers/16KPageScr.h"

#include <QPainter>

C16KPageScr::C16KPageScr(QWidget* parent) : QWidget(parent), m_Image(kWidth, kHeight, QImage::Format_RGB32)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kWidth, kHeight);
    // A new QImage holds undefined pixels; building from the empty bytes fills it before the first
    // paint.
    Refresh();
}

void C16KPageScr::SetBytes(const std::vector<uint8_t>& bytes)
{
    m_Bytes = bytes;
    Refresh();
}

void C16KPageScr::Refresh()
{
    // 512 dots at 8 to a byte make 64 bytes a line; the stride counts 32-bit pixels, hence the
    // division by 4.
    m_Picture.BuildRows(m_Bytes, kWidth / 8, 0, kHeight, reinterpret_cast<uint32_t*>(m_Image.bits()),
                        static_cast<size_t>(m_Image.bytesPerLine() / 4));
    update();
}

void C16KPageScr::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_Image);
}
