#pragma once

// A resize of the terminal waiting to be redrawn: the SIGWINCH handler
// marks it, the byte reader takes it when its wait is interrupted.
void MarkResized();  // safe in a signal handler
bool TakeResized();
