// The thin freeglut adapter: freeglut's input callbacks turned into the
// toolkit-neutral events of framework/Input.h and handed to the panel, which
// passes on to its shell what it does not use. Only the window program uses
// it; everything behind it runs headless.
#pragma once

class Panel;

// Registers the reshape, keyboard, special key, mouse, motion and wheel
// callbacks of the current freeglut window, all sent to `panel`. freeglut's
// callbacks carry no pointer of their own, so the one window's panel is
// kept here; null sends nothing.
void glutSendInputTo(Panel* panel);
