// How a caption that tells about other controls (the counts under the entry fields) is tied to
// them for screen readers. It works on plain widgets, so it holds for any kind of field:
// - the caption reports each control as the one it labels and as the one that controls it
//   (AT-SPI LABEL_FOR and CONTROLLED_BY);
// - the first control reports the caption as its label (LABELLED_BY: the caption is its buddy);
// - each control's accessible description holds the texts of every caption that tells about
//   it, joined by ", " in the order they were tied, and is renewed whenever one of them changes,
//   so that a screen reader in the field hears the counts without leaving it.
// Each label a form creates is made a caption at once, before any screen reader can ask for it.
#pragma once

#include <QList>

class QLabel;
class QWidget;

// Makes the label answer screen readers with the relations its ties give it (none until tied).
void makeCaption(QLabel *label);
// Ties a caption made by makeCaption to the controls it tells about, in place of earlier ties.
void tieCaption(QLabel *caption, const QList<QWidget *> &controls);
// Renews the descriptions of the controls the caption tells about, after its text changed.
void captionChanged(const QLabel *caption);
