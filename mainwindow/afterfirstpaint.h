#pragma once

#include <functional>

class QWidget;

// Runs `work` once, right after the window has been painted on the screen
// for the first time, so that what can wait does not hold back the first
// sight of the window. A zero timer started in the constructor or right
// after show() is not enough: it fires before the window system's first
// expose event arrives, so the work would still come before the painting.
void runAfterFirstPaint(QWidget* window, std::function<void()> work);
