#pragma once
// The thread's message queue. Posted messages wait in a fixed ring of 1024 entries; SDL events
// are translated into messages whenever the queue is read, and the window-state messages among
// them (WM_SIZE, WM_MOVE, WM_CLOSE, activation) go straight to the window procedure, as sent
// messages do.

#include "platform/win/User.h"

// Takes the first waiting message whose window matches (null: any window or none; (HWND)-1:
// only messages without a window) and whose number lies in `first`..`last` (0, 0: any). WM_QUIT
// comes only when no other message matches. FALSE when nothing is waiting; never blocks.
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags);
// Waits for a message: 0 for WM_QUIT, -1 when no message can ever arrive (no event system and
// an empty queue), otherwise non-zero.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
// Posts WM_CHAR for a WM_KEYDOWN of a key that types a character. Non-zero for every key message.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure of the message's window; 0 for a message without a live window.
LRESULT DispatchMessageA(const MSG* message);
// Queues a message; a null window makes it a thread message. FALSE when the window is not live
// or the queue is full.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once and returns its result; 0 for a window that is not live.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Makes the queue yield WM_QUIT with `exitCode` once it has nothing else.
void PostQuitMessage(int exitCode);
// WM_NCCREATE: TRUE; WM_CLOSE destroys the window; everything else: 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posts an input message from the event translation with the key change it carries (`key` 0:
// none), which the queued key state takes as the message is removed (Input.h); a mouse move
// replaces a mouse move of the same window still at the end of the queue, so a fast mouse cannot
// fill it. A message that cannot be queued still hands its key change on.
BOOL PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BYTE key = 0,
                      bool keyDown = false);
// A key change that comes without a message: the queued key state takes it once every message
// queued before it has been removed (at once when none waits).
void QueueKeyTransition(BYTE key, bool keyDown);
// Forgets the queued messages of a window that is being destroyed; the key changes they carry
// stay in their place.
void DiscardMessagesFor(HWND window);
