#pragma once

// The process's heap, as glibc's allocator keeps it. How much free memory the heap's top may keep
// stays glibc's own; when a block gets a mapping of its own is fixed once start-up is over.
namespace ProcessHeap {

// One heap for every thread. Otherwise glibc gives each new thread a heap of its own that it
// grows a little at a time (start-up's own threads, the font configuration's and Qt's font
// database's among them), and every growth locks the address space while the main thread maps
// its own pages in. Call first thing in main(), before any other thread starts.
void shareOneHeap();

// Gives the pages of freed heap memory back to the system, on a background thread. Freed memory
// inside the heap stays resident until then; only a free top of the heap goes back by itself.
// Worth it after a burst of work has let a lot go: start-up's temporaries once the window shows
// where start-up led, the older pages of a session left for another. The walk holds the
// allocator, so any thread that allocates meanwhile waits, and it takes longer the more pieces
// were freed (a page-table change each): about a millisecond after start-up, a few hundred after
// a fully read 10,000-message session where page-table changes are slow (a virtual machine).
void giveBackFreedMemory();

// From now on every block of 128 KiB or more (a list grown for a long session, a large image)
// that the heap's free room cannot hold gets a mapping of its own, which goes back to the system
// the moment it is freed; one cut from that room goes back to it, as any smaller block does.
// Otherwise glibc raises that size to the largest such block freed so far, up to 32 MiB: after
// start-up's own large temporaries, the blocks a long session grows and lets go of while it loads
// come from the heap, and their freed room stays resident as long as the session is open (about 20
// MB with 10,000 messages read). Call once start-up is over: start-up's own large blocks still come
// from the heap, as quickly as before.
void keepLargeBlocksMapped();

} // namespace ProcessHeap
