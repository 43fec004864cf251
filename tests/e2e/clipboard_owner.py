"""A clipboard owner that misbehaves, in a process of its own, for the end-to-end tests.

  /usr/bin/python3 clipboard_owner.py MODE LOG

It takes the CLIPBOARD selection, prints "ready" once it owns it, and answers TARGETS with
UTF8_STRING, text/plain;charset=utf-8, text/plain and STRING. Then, to a request for the text, by
MODE:
  silent   never answers a request for the text;
  incr     answers it with the start of an incremental transfer (INCR) and sends no part;
  integer  answers it with 68 bytes of type INTEGER in format 32;
  text     answers it with the UTF-8 text "iz lastnika", as a well-behaved owner does;
  big      sends 300,000 characters ("ž" and "a" by turns) in an incremental transfer of
           64 KiB parts, as a well-behaved owner of a large text does.
Every request it receives is written to LOG, one target name a line, as it arrives.
"""

import select
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

mode, log_path = sys.argv[1], sys.argv[2]
log = open(log_path, "w", buffering=1)

d = display.Display()
window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly)
atom = d.intern_atom
CLIPBOARD, TARGETS, INCR = (atom(n) for n in ("CLIPBOARD", "TARGETS", "INCR"))
# What a desktop toolkit's text offers.
OFFER = [atom(n) for n in ("TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING")]

# A timestamp of our own for the ownership, from a property change on our window.
window.change_attributes(event_mask=X.PropertyChangeMask)
window.change_property(atom("ZNK_OWNER_TIME"), Xatom.STRING, 8, b"")
while True:
    e = d.next_event()
    if e.type == X.PropertyNotify:
        taken_at = e.time
        break
window.change_attributes(event_mask=0)
window.set_selection_owner(CLIPBOARD, taken_at)
d.flush()
if d.get_selection_owner(CLIPBOARD) != window:
    sys.exit("could not take the clipboard")
print("ready", flush=True)


def answer(request, property_atom):
    reply = event.SelectionNotify(time=request.time, requestor=request.requestor, selection=request.selection,
                                  target=request.target, property=property_atom)
    request.requestor.send_event(reply, event_mask=0)
    d.flush()


BIG = ("ža" * 150000).encode("utf-8")
PART = 65536
transfer = None  # (requestor, property, offset) of the incremental transfer under way

while True:
    while not d.pending_events():
        select.select([d.fileno()], [], [])
    e = d.next_event()
    if e.type == X.SelectionClear:
        break
    if e.type == X.PropertyNotify and transfer and e.state == X.PropertyDelete \
            and e.window == transfer[0] and e.atom == transfer[1]:
        requestor, prop, offset = transfer
        part = BIG[offset:offset + PART]
        requestor.change_property(prop, atom("UTF8_STRING"), 8, part)
        d.flush()
        transfer = (requestor, prop, offset + len(part)) if part else None
        continue
    if e.type != X.SelectionRequest:
        continue
    property_atom = e.property or e.target
    log.write(d.get_atom_name(e.target) + "\n")
    if e.target == TARGETS:
        e.requestor.change_property(property_atom, Xatom.ATOM, 32, OFFER)
        answer(e, property_atom)
    elif mode == "silent":
        continue
    elif mode == "incr":
        e.requestor.change_property(property_atom, INCR, 32, [4096])
        answer(e, property_atom)
    elif mode == "integer":
        e.requestor.change_property(property_atom, Xatom.INTEGER, 32, [0x41414141 + i for i in range(17)])
        answer(e, property_atom)
    elif mode == "big":
        e.requestor.change_attributes(event_mask=X.PropertyChangeMask)
        e.requestor.change_property(property_atom, INCR, 32, [len(BIG)])
        transfer = (e.requestor, property_atom, 0)
        answer(e, property_atom)
    elif mode == "text":
        e.requestor.change_property(property_atom, e.target, 8, "iz lastnika".encode("utf-8"))
        answer(e, property_atom)
