// How a caption that tells about other controls (the counts under the entry fields) is tied to
// them for screen readers. It works on plain widgets, so it holds for any kind of field:
// - the caption reports each control as the one it labels and as the one that controls it
//   (AT-SPI LABEL_FOR and CONTROLLED_BY), the hidden ones left out;
// - the first control reports the caption as its label (LABELLED_BY: the caption is its buddy);
//   a control whose interface adds captionRelations() reports every caption tied to it as its
//   label, and itself as the controller of each (LABELLED_BY and CONTROLLER_FOR), so that both
//   ends of every tie tell of it;
// - each control's accessible description holds the texts of every caption that tells about
//   it, joined by ", " in the order they were tied, then the details of those captions (the
//   counts beside the captions'), and is renewed whenever one of them changes, so that a screen
//   reader in the field hears the counts without leaving it.
// Each label a form creates is made a caption at once, before any screen reader can ask for it.
//
// The widget that holds a form's controls leaves its hidden controls out of the tree a screen
// reader walks (a control never shown is never met there), and tells it when one is shown or
// hidden, as a control that comes or goes.
#pragma once

#include <QAccessible>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QWidget;

// Makes the label answer screen readers with the relations its ties give it (none until tied).
void makeCaption(QLabel *label);
// Ties a caption made by makeCaption to the controls it tells about, in place of earlier ties.
void tieCaption(QLabel *caption, const QList<QWidget *> &controls);
// Renews the descriptions of the controls the caption tells about, after its text changed.
void captionChanged(const QLabel *caption);
// What the caption adds to those descriptions after every caption's text; renews them.
void setCaptionDetails(QLabel *caption, const QString &details);
// The captions tied to a control, as its interface reports them: each as its Label, and as what
// it controls (Controlled), as far as `match` asks; in the order they were tied.
[[nodiscard]] QList<QPair<QAccessibleInterface *, QAccessible::Relation>> captionRelations(const QWidget *control,
                                                                                          QAccessible::Relation match);

// Makes `area` list only its shown child widgets to screen readers, from now on.
void makeControlArea(QWidget *area);
