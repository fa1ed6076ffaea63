#pragma once

// Qt's raster engine shares a fill of many spans (anything translucent or antialiased that is
// more than about a hundred pixels tall: a scroll bar's handle, a card's outline) among the
// threads of Qt's global pool and waits for them, and the pool starts each of its threads, on the
// painting thread, the first time a fill needs it: in the first frames of the window. The fills
// of this interface are faster with two threads than with one per processor (less handing out),
// so the pool is kept to two and the first frames start no more than two. Smooth scaling of a
// screenshot-sized picture, done once for each large picture shown, takes longer (about 2.7 ms
// against 1 ms on eight processors). bench/ThemeBench compares both. Blocking work of the
// application's own never runs on that pool (Support/BackgroundWork.h). Call first thing in main().
namespace PaintThreads {

void limit();

} // namespace PaintThreads
