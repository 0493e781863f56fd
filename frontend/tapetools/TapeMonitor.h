#pragma once
// The tape manager's signal monitor: the last second of the sound input in a
// white box with a black frame, the left channel around the line at a quarter
// of the height and the right one around three quarters; a full-scale sample
// reaches a quarter of the height from its line.
#include <QWidget>

#include <cstdint>
#include <vector>

class CTapeMonitor : public QWidget
{
    Q_OBJECT
public:
    explicit CTapeMonitor(QWidget* parent = nullptr);

    // A copy of count frames (left, right) is drawn from now on.
    void SetBlock(const int16_t* frames, int count);
    const std::vector<int16_t>& Block() const { return m_Block; }

    // The line of column c of a box w wide and h high: frame k = c * count / w,
    // from the channel's centre line to centre - trunc(h / 2 * sample / 65536).
    static int FrameOfColumn(int column, int width, int count);
    static int LineLength(int height, int16_t sample);

    QSize sizeHint() const override { return {560, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int16_t> m_Block;
};
