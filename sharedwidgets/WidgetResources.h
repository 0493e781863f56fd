#pragma once
// The pictures of this library (its icons) are compiled into it; a program that
// links it statically makes them known before the first window needs them.
// Safe to call any number of times.
void InitWidgetResources();
