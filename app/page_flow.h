// Moving from one page to the next: the current page slides out to the left
// (timer 时钟1), then the next one slides down into its place (timer 时钟2),
// 20 pixels every 10 milliseconds.
#pragma once

// The periodic event of 时钟1.
void SlideOutTick();

// The periodic event of 时钟2.
void SlideInTick();
