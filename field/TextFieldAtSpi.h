// The entry fields' own answers on the accessibility bus (AT-SPI, Linux): the calls that Qt's
// bridge would pass on to a field after arithmetic of its own on the client's arguments are taken
// first and answered by the field from the arguments as they came. Every other call goes on to
// the bridge unchanged.
//
// Answered here, for the fields only:
// - EditableText.InsertText(position, text, length): the bridge pads or cuts the text to
//   `length` UTF-16 units first, so that a length past the text inserts memory contents; here
//   only characters the client sent are inserted (TextFieldAccessible::insertText);
// - EditableText.SetTextContents(text): False when the field refuses the text (its capacity);
// - Text.GetRangeExtents(start, end, coordinates): the bridge asks one character's rectangle per
//   offset of the range, past the text's end too; here the range is clamped and measured by the
//   rows it covers (TextFieldAccessible::rangeExtents);
// - Text.GetBoundedRanges: no ranges, as the bridge means to answer (its answer never reaches
//   the bus, and the client waits until it gives up);
// - EditableText.CopyText(start, end) and CutText(start, end): the clipboard gets the range as
//   the field holds it, each line break CR LF as Ctrl+C copies it, where the bridge would put
//   the text as read over the bus, with "\n" (TextFieldAccessible::copyText, cutText).
// A call to one of these with arguments of the wrong types is refused with InvalidArgs.
//
// The fields' text-changed events go out here too (sendTextChanged), with their lengths in
// characters as every offset counts them, where the bridge would count UTF-16 units.
//
// The bridge also reads every call's arguments without looking how many came: a call with too
// few, to any object, is refused here with InvalidArgs, and a property call other than Get and
// Set of one property with NotSupported, before the bridge could read past them.
#pragma once

#include <QString>

namespace znk {

// Puts the fields' answers in front of Qt's AT-SPI bridge as soon as the bridge is on the
// accessibility bus, and again whenever it comes back onto it. Once per process; does nothing
// while there is no accessibility bus.
void installTextFieldAtSpi();

class TextFieldAccessible;

// Tells the accessibility bus of a change in a field's text as AT-SPI's object:text-changed
// events: `removed` then `inserted` at character `offset`, each with its length in characters.
// False when the fields' answers are not on the bus (no bus, or a test): the change is then
// left to Qt's own events.
bool sendTextChanged(TextFieldAccessible *field, int offset, const QString &removed, const QString &inserted);

} // namespace znk
