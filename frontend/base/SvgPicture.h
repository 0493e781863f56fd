#pragma once
// An SVG drawn into a transparent square picture, smoothed; safe on any
// thread (a picture, not a pixmap), so pictures can be drawn ahead of need.
class QImage;
class QSvgRenderer;

QImage DrawSvgPicture(QSvgRenderer& renderer, int side);
