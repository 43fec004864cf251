#include "TextField.h"

#include "TextFieldAccessible.h"

#include "Clipboard.h"
#include "Memory.h"
#include "PreeditRows.h"
#include "RowIndex.h"
#include "ShapedRow.h"
#include "TextFieldMime.h"
#include "TextLength.h"
#include "TextStore.h"
#include "UndoHistory.h"
#include "WordMoves.h"

#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace znk {

namespace {

// A row or window longer than this is shaped only up to here: only hanging spaces or
// zero-width characters make a row that long, and shaping them all would stall the paint.
constexpr qsizetype kMaxShaped = 16384;
// The text shaped around the visible part of the one-line field, for shaping context.
constexpr qsizetype kWindowMargin = 64;
// How far grapheme and word searches look, so that a key never reads a long line whole.
constexpr qsizetype kGraphemeReach = 512;
constexpr qsizetype kWordReach = 4096;
// How far the search for a hard line's first strong character goes before taking left to right.
constexpr qsizetype kDirectionReach = 4096;
// How much text around the caret an input method is told.
constexpr qsizetype kSurroundingReach = 1024;
// A whole text replaced that was at least this long hands the memory it freed back to the system.
constexpr qsizetype kReturnMemoryUnits = qsizetype(1) << 20;
constexpr int kHorizontalMargin = 2;
constexpr int kMemoMargin = 4;
constexpr int kAutoScrollInterval = 50;
// The line width pieces are laid out at: they never wrap, and stay far below Qt's fixed-point limit.
constexpr qreal kUnboundedWidth = qreal(1 << 24);
// How many shaped pieces are kept for the caret, hit-testing and extents.
constexpr qsizetype kKeptShapes = 8;
// The one-line field shapes text outside its painted window in blocks of this many units (with
// its margin of context), so that each position always falls in the same piece.
constexpr qsizetype kOffWindowBlock = 128;

// Entering other than by a left-button press selects the whole text; coming back to an
// activated window keeps whatever the user had selected.
bool focusSelectsAll(Qt::FocusReason reason)
{
    if (reason == Qt::MouseFocusReason)
        return !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// What ends a line, as Unicode's line breaking takes it: CR, LF, VT, FF, NEL, U+2028 and U+2029.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Whether a key's text is typed. Control characters never come from the keyboard, nor does
// any line break in the one-line field; the memo takes its own line breaks (CR, LF, U+2028,
// U+2029) as Enter gives them, and makes each CR LF.
bool keyTypes(QStringView text, bool multiLine)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [multiLine](QChar c) {
        const char16_t u = c.unicode();
        if (multiLine && (u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029))
            return false;
        return c.category() == QChar::Other_Control || isLineBreak(c);
    });
}

// The clipboard's text up to its first NUL, as a file's text ends at its first NUL; asked with
// as few requests as the paste button asks, so that an owner that does not answer costs one wait.
QString clipboardText(QClipboard::Mode mode)
{
    QString text = TClipboard::Text(mode);
    cutAtNul(text);
    return text;
}

// The memo's form of arriving text: CR LF for every line break, shared as it is when it has
// no other break, so that a long text is not copied for nothing.
QString memoForm(const QString &text)
{
    return needsMemoLineBreaks(text) ? normalizeMemoLineBreaks(text) : text;
}

} // namespace

struct TextField::Impl {
    TextField &q;
    std::unique_ptr<RowIndex> rows;    // the memo's
    std::unique_ptr<LineMetrics> line; // the one-line field's
    UndoHistory history;
    std::optional<UndoHistory::Version> replaced; // the text a whole-text step replaces, until it is recorded
    double scrollX { 0 };       // one-line field: logical x of the text area's leading edge
    bool upstream { false };    // memo: a caret at a soft break stands at the end of the row above
    std::optional<double> goalX; // memo: the x Up and Down keep
    QBasicTimer blink;
    bool caretShown { true };
    QBasicTimer autoScroll;
    QPoint lastMouse;
    bool selecting { false };
    std::optional<std::pair<quint64, QPointF>> lastDoubleClick; // its time stamp and place
    QPointer<QMenu> menu;
    mutable QHash<qsizetype, bool> lineDirection; // hard line -> right to left, until the next edit
    int preeditCursor { 0 };
    bool scrollBarPending { false }; // memo: hidden, its scroll bar not yet fitted to its rows
    bool caretPending { false };     // memo: hidden, its caret not yet scrolled into view
    std::optional<double> scrollBeforePreedit; // one-line field: the view to go back to when a composition is cancelled
    int wheelAngle { 0 };      // memo: the wheel's turn not yet scrolled, times wheelScrollLines()
    double wheelPixels { 0 };  // memo: a touchpad's pixels not yet scrolled

    // What every shaped piece depends on besides its own text: when any of it changes, all
    // kept pieces are dropped. The revision counts the edits of the text.
    struct ShapeState {
        quint64 revision { 0 };
        qsizetype topRow { 0 };
        double scrollX { 0 };
        QRect area;
        QFont font;
        bool operator==(const ShapeState &) const = default;
    };
    quint64 revision { 0 };
    bool keepShapes { true };
    mutable ShapeState keptState;
    // Memo rows by their number; the one-line field's painted window as kPaintedWindow, and its
    // blocks outside it as -2 - the block's number.
    mutable std::vector<std::pair<qsizetype, Shaped>> keptPieces;
    static constexpr qsizetype kPaintedWindow = -1;

    explicit Impl(TextField &field)
        : q(field)
    {
    }

    // The index at the text area's current width and the widget's font: the width is taken
    // from the geometry each time, since a hidden widget gets no resize events.
    RowIndex &syncedRows() const
    {
        q.ensurePolished(); // a style sheet's font and the style's frame arrive with the polish
        const qreal width = q.textArea().width() > 0 ? qreal(q.textArea().width()) : qreal(INT_MAX);
        if (rows->font() != q.font())
            rows->setFont(q.font());
        if (rows->width() != width)
            rows->setWidth(width);
        return *rows;
    }
    LineMetrics &syncedLine() const
    {
        q.ensurePolished();
        if (line->measure().font() != q.font())
            line->setFont(q.font());
        return *line;
    }
    const TextMeasure &measure() const { return q.m_multiLine ? syncedRows().measure() : syncedLine().measure(); }
    qreal rowHeight() const { return measure().lineHeight(); }
    int visibleRowCount() const { return std::max(1, int(q.textArea().height() / rowHeight())); }
    qsizetype topRow() const { return q.m_scrollBar ? q.m_scrollBar->value() : 0; }

    static QString displayForm(QString text)
    {
        for (QChar &c : text) {
            if (TextMeasure::isMark(c.unicode()))
                c = TextMeasure::markGlyph(c.unicode());
        }
        return text;
    }
    QString displayText(qsizetype from, qsizetype count) const { return displayForm(q.m_store->mid(from, count)); }

    // The pre-edit shaped on its own, as the one-line field shows it at the caret.
    std::unique_ptr<QTextLayout> preeditLayout() const
    {
        auto layout = std::make_unique<QTextLayout>(q.m_preedit, q.font());
        layout->setTextOption(optionFor(q.m_preedit.isRightToLeft()));
        finishLayout(*layout, kUnboundedWidth);
        return layout;
    }
    // One-line field: the view scrolls so that the pre-edit's end, and its cursor before all,
    // are in view; the view it left is kept for a cancelled composition.
    void showPreedit()
    {
        if (!scrollBeforePreedit)
            scrollBeforePreedit = scrollX;
        const std::unique_ptr<QTextLayout> layout = preeditLayout();
        const QTextLine textLine = layout->lineAt(0);
        const double x = syncedLine().xOfPosition(q.m_cursor);
        const double end = x + textLine.naturalTextWidth() + 1; // the pre-edit's cursor may stand after its end
        const double cursor = x + textLine.cursorToX(preeditCursor);
        const double width = q.textArea().width();
        if (end > scrollX + width - 1)
            setScrollX(end - width + 1);
        if (cursor < scrollX)
            setScrollX(cursor);
    }
    void endPreedit(bool cancelled)
    {
        preeditCursor = 0;
        if (!scrollBeforePreedit)
            return;
        if (cancelled)
            setScrollX(*scrollBeforePreedit);
        scrollBeforePreedit.reset();
        clampScrollX();
        q.ensureCursorVisible();
    }

    // A hard line's direction, from its first strong character; the one-line field's whole
    // text is one line (-1), whatever breaks it holds.
    bool isRightToLeftLine(qsizetype hardLine) const
    {
        auto found = lineDirection.constFind(hardLine);
        if (found != lineDirection.constEnd())
            return *found;
        const qsizetype start = hardLine < 0 ? 0 : q.m_store->lineStart(hardLine);
        const qsizetype lineEnd = hardLine < 0 ? q.m_store->units() : q.m_store->lineEnd(hardLine);
        const qsizetype end = std::min(lineEnd, start + kDirectionReach);
        bool rtl = false;
        q.m_store->forEachChunk(start, end - start, [&rtl](QStringView chunk) {
            for (QChar c : chunk) {
                switch (c.direction()) {
                case QChar::DirL: return false;
                case QChar::DirR:
                case QChar::DirAL: rtl = true; return false;
                default: break;
                }
            }
            return true;
        });
        lineDirection.insert(hardLine, rtl);
        return rtl;
    }
    bool oneLineRightToLeft() const { return isRightToLeftLine(-1); }

    // Where a position lies off a surrogate pair's middle and a CR LF's middle.
    qsizetype snap(qsizetype position) const
    {
        position = std::clamp<qsizetype>(position, 0, q.m_store->units());
        if (position > 0 && position < q.m_store->units()) {
            const QChar before = q.m_store->at(position - 1);
            const QChar after = q.m_store->at(position);
            if (isSurrogatePair(before.unicode(), after.unicode()) || (before == u'\r' && after == u'\n'))
                --position;
        }
        return position;
    }
    qsizetype snapForward(qsizetype position) const
    {
        // Clamped first: past the end only the end stands, not two units beyond it.
        position = std::clamp<qsizetype>(position, 0, q.m_store->units());
        const qsizetype snapped = snap(position);
        return snapped < position ? snapped + 2 : snapped;
    }

    // The stretch of text an input method is told of, [from, to): around a short selection,
    // around the caret alone when the selection is longer (select all of a long text must not
    // hand it the whole text). The positions it sends back count from `from`.
    std::pair<qsizetype, qsizetype> surrounding() const
    {
        const bool whole = q.selectionEnd() - q.selectionStart() <= kSurroundingReach;
        const qsizetype first = whole ? q.selectionStart() : q.m_cursor;
        const qsizetype last = whole ? q.selectionEnd() : q.m_cursor;
        return { snap(std::max<qsizetype>(0, first - kSurroundingReach)),
                 snapForward(std::min(q.m_store->units(), last + kSurroundingReach)) };
    }

    qsizetype nextGrapheme(qsizetype position) const
    {
        const qsizetype units = q.m_store->units();
        if (position >= units)
            return units;
        // Below U+0300 no character joins the one after it (only a CR joins its LF), and none
        // joins the one before it: two such characters have a grapheme boundary between them.
        // The common case, asked for every character a screen reader measures, without a finder.
        const char16_t here = q.m_store->at(position).unicode();
        const char16_t after = q.m_store->at(position + 1).unicode(); // 0 at the end
        if (here < 0x300 && here != u'\r' && after < 0x300)
            return position + 1;
        const qsizetype end = std::min(units, position + kGraphemeReach);
        const QString piece = q.m_store->mid(position, end - position);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
        finder.setPosition(0);
        const qsizetype next = finder.toNextBoundary();
        return snapForward(next > 0 ? position + next : end);
    }
    qsizetype previousGrapheme(qsizetype position) const
    {
        if (position <= 0)
            return 0;
        const qsizetype start = std::max<qsizetype>(0, position - kGraphemeReach);
        const QString piece = q.m_store->mid(start, position - start);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
        finder.setPosition(piece.size());
        const qsizetype previous = finder.toPreviousBoundary();
        return snap(previous >= 0 ? start + previous : start);
    }
    // The previous code point, or a whole CR LF: what Backspace takes.
    qsizetype previousCodePoint(qsizetype position) const
    {
        if (position <= 0)
            return 0;
        return snap(position - 1);
    }

    // Where Ctrl+Left and Ctrl+Right stop, and Ctrl+Backspace and Ctrl+Delete reach.
    qsizetype nextWord(qsizetype position) const { return snapForward(nextWordStop(*q.m_store, position)); }
    qsizetype previousWord(qsizetype position) const { return snap(previousWordStop(*q.m_store, position)); }
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const
    {
        const qsizetype units = q.m_store->units();
        const qsizetype start = std::max<qsizetype>(0, position - kWordReach);
        const qsizetype end = std::min(units, position + kWordReach);
        const QString piece = q.m_store->mid(start, end - start);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, piece);
        const qsizetype local = position - start;
        finder.setPosition(local);
        qsizetype from = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            ? local
            : finder.toPreviousBoundary();
        finder.setPosition(local);
        qsizetype to = finder.toNextBoundary();
        if (from < 0)
            from = 0;
        if (to < 0)
            to = piece.size();
        return { snap(start + from), snapForward(start + to) };
    }

    QTextOption optionFor(bool rtl) const
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setTabStopDistance(TextMeasure::tabStopDistance());
        return option;
    }

    void finishLayout(QTextLayout &layout, qreal lineWidth) const
    {
        // Without its glyphs kept, a layout shapes its whole text again for every x asked of it.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        textLine.setLineWidth(lineWidth);
        // Every row is the font's line height, its baseline where the font puts it, whatever
        // taller fallback font a character brings.
        const QFontMetricsF metrics(q.font());
        const qreal baseline = (rowHeight() - metrics.height()) / 2 + metrics.ascent();
        textLine.setPosition(QPointF(0, baseline - textLine.ascent()));
        layout.endLayout();
    }

    Shaped shapeRow(qsizetype rowNumber) const
    {
        RowIndex &index = syncedRows();
        const Row row = index.row(rowNumber);
        const QRect area = q.textArea();
        qsizetype length = std::min(row.length, kMaxShaped);
        if (length < row.length)
            length = snap(row.start + length) - row.start;
        const qreal top = area.top() + qreal(rowNumber - topRow()) * rowHeight();
        const bool rtl = isRightToLeftLine(row.line);
        // A right-to-left row ends at the text area's right edge.
        const ShapeSetup setup { q.font(), rowHeight(), rtl, rtl ? double(area.left() + area.width()) : double(area.left()),
                                 length == row.length };
        Shaped shaped = shapeRuns(displayText(row.start, length), row.start, index.runsOfRow(rowNumber), setup,
                                  QRectF(area.left(), top, area.width(), rowHeight()));
        shaped.keepsCaretInRow = true;
        return shaped;
    }

    // The one-line field's window around [from, to): shaped with some context on either side,
    // cut at its tabs and each stretch placed by its logical x, so no absolute x of a long line
    // ever reaches Qt.
    Shaped shapeWindow(qsizetype from, qsizetype to) const
    {
        LineMetrics &metrics = syncedLine();
        const QRect area = q.textArea();
        const qsizetype units = q.m_store->units();
        const qsizetype start = snap(std::max<qsizetype>(0, from - kWindowMargin));
        const qsizetype windowEnd = snapForward(std::min(units, std::max(to, from) + kWindowMargin));
        const qsizetype end = snap(start + std::min(windowEnd - start, kMaxShaped));
        const QString text = displayText(start, end - start);
        const double startX = metrics.xOfPosition(start);
        std::vector<RowRun> runs;
        qsizetype stretch = start;
        for (qsizetype t = start; t < end; ++t) {
            if (text[t - start] != u'\t')
                continue;
            const double x = metrics.xOfPosition(t) - startX;
            if (t > stretch)
                runs.push_back(RowRun { stretch, t - stretch, metrics.xOfPosition(stretch) - startX, 0, false });
            runs.push_back(RowRun { t, 1, x, metrics.xOfPosition(t + 1) - startX - x, true });
            stretch = t + 1;
        }
        if (stretch < end || runs.empty())
            runs.push_back(RowRun { stretch, end - stretch, metrics.xOfPosition(stretch) - startX, 0, false });
        const bool rtl = oneLineRightToLeft();
        const double lead = startX - scrollX;
        const ShapeSetup setup { q.font(), rowHeight(), rtl, rtl ? area.left() + area.width() - 1 - lead : area.left() + lead,
                                 false };
        const qreal rowTop = area.top() + (area.height() - rowHeight()) / 2;
        return shapeRuns(text, start, runs, setup, QRectF(area.left(), rowTop, area.width(), rowHeight()));
    }

    // The piece `id` as `shape` makes it, kept while the text, the scroll offset, the size and
    // the font stay as they were: the caret, the input method, the paint and a screen reader
    // asking for extents one character at a time all ask for the same few rows again and again.
    // A kept piece is the very one `shape` would make now, so keeping changes no answer.
    template <typename Shape>
    Shaped kept(qsizetype id, Shape shape) const
    {
        if (!keepShapes && id != kPaintedWindow) // the painted window is always kept
            return shape();
        q.ensurePolished(); // the font and the frame the state is taken from
        ShapeState state { revision, topRow(), scrollX, q.textArea(), q.font() };
        if (!(state == keptState)) {
            keptPieces.clear();
            keptState = std::move(state);
        }
        for (const auto &[keptId, shaped] : keptPieces) {
            if (keptId == id)
                return shaped;
        }
        if (qsizetype(keptPieces.size()) >= kKeptShapes)
            keptPieces.erase(keptPieces.begin());
        keptPieces.emplace_back(id, shape());
        return keptPieces.back().second;
    }
    Shaped keptRow(qsizetype rowNumber) const
    {
        return kept(rowNumber, [&] { return shapeRow(rowNumber); });
    }

    // The one-line field's visible window, exactly as the paint shapes it.
    Shaped paintedWindow() const
    {
        return kept(kPaintedWindow, [this] {
            LineMetrics &metrics = syncedLine();
            const double width = q.textArea().width();
            return shapeWindow(metrics.positionAtX(scrollX), metrics.positionAtX(scrollX + width) + 1);
        });
    }
    void setScrollX(double x) { scrollX = x; }
    void textChanged()
    {
        ++revision;
        lineDirection.clear();
    }

    // The shaped piece that holds `position`: the painted one where it is painted.
    Shaped shapedAt(qsizetype position, bool atRowEnd) const
    {
        if (q.m_multiLine) {
            RowIndex &index = syncedRows();
            return keptRow(index.rowOfPosition(position, atRowEnd ? Affinity::Upstream : Affinity::Downstream));
        }
        Shaped window = paintedWindow();
        if (window.holds(position))
            return window;
        const qsizetype block = position / kOffWindowBlock;
        return kept(-2 - block, [&] {
            const qsizetype from = block * kOffWindowBlock;
            return shapeWindow(from, std::min(q.m_store->units(), from + kOffWindowBlock));
        });
    }

    // Where End stops on a row: before the blanks that hang at the end of a wrapped row, so
    // that what is typed there stays on the row, with the word before it.
    qsizetype rowEnd(const Row &row) const
    {
        qsizetype end = row.start + row.length;
        if (!row.lastOfLine) {
            while (end > row.start && TextMeasure::isSpace(q.m_store->at(end - 1).unicode()))
                --end;
        }
        return end;
    }

    qsizetype rowOfCaret() const
    {
        return syncedRows().rowOfPosition(q.m_cursor, upstream ? Affinity::Upstream : Affinity::Downstream);
    }

    // The position under a point, and whether it stands at the end of a soft-broken row.
    std::pair<qsizetype, bool> hitTest(QPointF point) const
    {
        Shaped shaped;
        bool softEnd = false;
        if (q.m_multiLine) {
            const RowIndex &index = syncedRows();
            const double rowOffset = std::floor((point.y() - q.textArea().top()) / rowHeight());
            const qsizetype rowNumber = std::clamp<qsizetype>(topRow() + qsizetype(rowOffset), 0, index.rowCount() - 1);
            shaped = keptRow(rowNumber);
            const Row row = index.row(rowNumber);
            const qsizetype position = shaped.positionAt(point.x());
            softEnd = !row.lastOfLine && position >= row.start + row.length;
            return { snap(position), softEnd };
        }
        shaped = paintedWindow();
        if (!shaped.covers(point.x())) {
            // Past the painted window (only when dragging beyond the edge): the metrics know.
            const QRect area = q.textArea();
            const double lead = oneLineRightToLeft() ? area.left() + area.width() - point.x() : point.x() - area.left();
            return { snap(syncedLine().positionAtX(scrollX + lead)), false };
        }
        return { snap(shaped.positionAt(point.x())), false };
    }

    // A memo the program has hidden wraps no rows for its scroll bar or caret: that waits for
    // it to be shown (a one-line drop gives the hidden memo its text too).
    bool deferredWhileHidden() const { return q.isHidden() && q.testAttribute(Qt::WA_WState_ExplicitShowHide); }

    void updateScrollBar()
    {
        if (!q.m_scrollBar)
            return;
        if (deferredWhileHidden()) {
            scrollBarPending = true;
            return;
        }
        const int page = visibleRowCount();
        const qsizetype maximum = std::max<qsizetype>(0, syncedRows().rowCount() - page);
        q.m_scrollBar->setPageStep(page);
        q.m_scrollBar->setSingleStep(1);
        q.m_scrollBar->setRange(0, int(std::min<qsizetype>(maximum, INT_MAX)));
    }

    void clampScrollX()
    {
        const double width = q.textArea().width();
        const double total = syncedLine().width();
        setScrollX(std::clamp(scrollX, 0.0, std::max(0.0, total + 1 - width)));
    }

    void restartBlink()
    {
        caretShown = true;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (q.hasFocus() && flash > 0)
            blink.start(flash / 2, &q);
        else
            blink.stop();
        q.update();
    }

    bool selectionShown() const
    {
        return q.hasFocus() && q.window()->isActiveWindow();
    }

    void setPrimarySelection()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection() && q.hasSelection())
            clipboard->setMimeData(new TextFieldMime(*q.m_store, q.selectionStart(), q.selectionEnd()),
                                   QClipboard::Selection);
    }

    void openMenu(QPoint globalPosition);

    // A left press within the double-click time of a double-click, near where it was.
    bool isThirdClick(const QMouseEvent &press)
    {
        const auto doubleClick = std::exchange(lastDoubleClick, std::nullopt);
        if (!doubleClick || (press.modifiers() & Qt::ShiftModifier))
            return false;
        const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        const QPointF moved = press.position() - doubleClick->second;
        return press.timestamp() - doubleClick->first <= interval
            && moved.manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    }

    // What an edit by the user came to: a refusal for capacity is told, a change brings the
    // caret into view.
    void reportUserEdit(EditResult result)
    {
        if (result == EditResult::OverCapacity && q.capacityExceeded)
            q.capacityExceeded();
        else if (result == EditResult::Changed)
            q.ensureCursorVisible();
    }

    // Whether the text at `position` reads `text`, compared piece by piece.
    bool holds(qsizetype position, QStringView text) const
    {
        qsizetype offset = 0;
        bool same = true;
        q.m_store->forEachChunk(position, text.size(), [&](QStringView chunk) {
            same = chunk == text.sliced(offset, chunk.size());
            offset += chunk.size();
            return same;
        });
        return same && offset == text.size();
    }

    // The text as it stands with what is laid out for it, in O(1): for the undo history.
    UndoHistory::Version version() const
    {
        UndoHistory::Version v { *q.m_store, nullptr, 0 };
        v.layout = q.m_multiLine ? rows->saveLayout(&v.layoutBytes) : line->saveLayout(&v.layoutBytes);
        return v;
    }

    // Puts in place a whole text that undo or redo handed back, and its rows when they still
    // fit the width and font: a replace-all of any size comes back in O(log n).
    EditResult install(const UndoHistory::Edit &edit)
    {
        const UndoHistory::Version &whole = *edit.whole;
        TextEdit change { edit.position, edit.removedUnits, edit.insertedUnits };
        if (q.m_store->units() - change.removed + change.inserted != whole.text.units())
            change = { 0, q.m_store->units(), whole.text.units() }; // not the text the step left: all of it changes
        emit q.textAboutToChange(change.position, change.removed, change.inserted);
        *q.m_store = whole.text;
        if (q.m_multiLine ? !rows->restoreLayout(whole.layout) : !line->restoreLayout(whole.layout)) {
            if (q.m_multiLine)
                rows->onEdit(change);
            else
                line->onEdit(change);
        }
        textChanged();
        const qsizetype oldCursor = q.m_cursor;
        const qsizetype oldStart = q.selectionStart();
        const qsizetype oldEnd = q.selectionEnd();
        q.m_anchor = snap(edit.after.anchor);
        q.m_cursor = snap(edit.after.caret);
        upstream = false;
        goalX.reset();
        if (q.m_scrollBar)
            updateScrollBar();
        else
            clampScrollX();
        q.update();
        emit q.textChanged(change.position, change.removed, change.inserted);
        if (q.m_cursor != oldCursor)
            emit q.cursorPositionChanged(oldCursor, q.m_cursor);
        if (q.selectionStart() != oldStart || q.selectionEnd() != oldEnd)
            emit q.selectionChanged();
        q.updateInputMethod();
        return EditResult::Changed;
    }

    // Applies what undo or redo handed back, without recording it again.
    EditResult replay(const std::optional<UndoHistory::Edit> &edit)
    {
        if (!edit)
            return EditResult::Unchanged;
        if (edit->whole) {
            const EditResult result = install(*edit);
            q.ensureCursorVisible();
            return result;
        }
        const EditResult result = q.applyEdit(edit->position, edit->position + edit->removed.size(), edit->inserted,
                                              0, std::make_pair(edit->after.anchor, edit->after.caret), false);
        q.ensureCursorVisible();
        return result;
    }
};

TextField::TextField(bool multiLine, QWidget *parent)
    : QWidget(parent)
    , m_multiLine(multiLine)
    , m_store(std::make_unique<TextStore>())
    , m_d(std::make_unique<Impl>(*this))
{
    // Before any child exists: Qt keeps the first interface it makes for a widget.
    installTextFieldAccessibility();
    if (m_multiLine) {
        m_d->rows = std::make_unique<RowIndex>(*m_store, font(), qreal(INT_MAX));
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
        m_scrollBar->setFocusPolicy(Qt::NoFocus);
        m_scrollBar->setCursor(Qt::ArrowCursor);
        connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] { update(); });
    } else {
        m_d->line = std::make_unique<LineMetrics>(*m_store, font());
    }
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setCursor(Qt::IBeamCursor);
    // Text drags are taken here and refused, so they never reach the window's file drop.
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, m_multiLine ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

TextField::~TextField() = default;

QString TextField::text() const { return m_store->text(); }

QString TextField::textRange(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, m_store->units());
    to = std::clamp<qsizetype>(to, from, m_store->units());
    return m_store->mid(from, to - from);
}

qsizetype TextField::length() const noexcept { return m_store->units(); }
qsizetype TextField::characterCount() const noexcept { return m_store->characters(); }
qsizetype TextField::rowCount() const { return m_multiLine ? m_d->syncedRows().rowCount() : 1; }

qsizetype TextField::lineCount() const
{
    if (m_multiLine)
        return m_d->syncedRows().lineCountForCaption();
    return m_store->isEmpty() ? 0 : 1;
}

QRect TextField::textArea() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect area = rect().adjusted(frame, frame, -frame, -frame);
    if (m_multiLine) {
        area.setRight(area.right() - m_scrollBar->sizeHint().width());
        return area.adjusted(kMemoMargin, kMemoMargin, -kMemoMargin, -kMemoMargin);
    }
    return area.adjusted(kHorizontalMargin, 0, -kHorizontalMargin, 0);
}

QSize TextField::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    if (m_multiLine)
        return QSize(256 + frame, 6 * metrics.lineSpacing() + frame + 2 * kMemoMargin);
    return QSize(17 * metrics.averageCharWidth() + frame, metrics.lineSpacing() + frame + 4);
}

QSize TextField::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.averageCharWidth() * 2, metrics.lineSpacing());
}

TextField::EditResult TextField::setText(const QString &text, History history)
{
    const QString incoming = m_multiLine ? memoForm(text) : text;
    if (m_store->equals(incoming))
        return EditResult::Unchanged;
    if (codePointCount(incoming) > m_capacity)
        return EditResult::OverCapacity;
    const qsizetype removed = m_store->units();
    m_d->replaced.reset();
    if (history == History::Step)
        m_d->replaced = m_d->version();
    emit textAboutToChange(0, removed, incoming.size());
    m_store->assign(incoming);
    return finishReplaceAll(removed);
}

TextField::EditResult TextField::setText(const TextStore &other, History history)
{
    if (*m_store == other)
        return EditResult::Unchanged;
    if (m_multiLine && hasLoneBreaks(other))
        return setText(other.text(), history);
    if (other.characters() > m_capacity)
        return EditResult::OverCapacity;
    const qsizetype removed = m_store->units();
    m_d->replaced.reset();
    if (history == History::Step)
        m_d->replaced = m_d->version();
    emit textAboutToChange(0, removed, other.units());
    *m_store = other;
    return finishReplaceAll(removed);
}

bool TextField::hasLoneBreaks(const TextStore &store)
{
    // CR LF pairs are counted by the store; any other CR, LF, U+2028 or U+2029 is lone.
    qsizetype breaks = 0;
    bool other = false;
    store.forEachChunk(0, store.units(), [&](QStringView chunk) {
        for (QChar c : chunk) {
            const char16_t u = c.unicode();
            if (u == u'\r' || u == u'\n')
                ++breaks;
            else if (isMemoLineBreak(u))
                other = true;
        }
        return !other;
    });
    return other || breaks != 2 * store.lineBreakCount();
}

TextField::EditResult TextField::finishReplaceAll(qsizetype removed)
{
    if (m_multiLine)
        m_d->rows->reset();
    else
        m_d->line->reset();
    m_d->textChanged();
    if (m_d->replaced) {
        m_d->history.recordWhole(std::move(*m_d->replaced), TextEdit { 0, removed, m_store->units() }, QString(),
                                 { m_anchor, m_cursor }, {});
        m_d->replaced.reset();
    } else {
        m_d->history.clear();
    }
    m_d->goalX.reset();
    m_d->upstream = false;
    m_d->setScrollX(0);
    const qsizetype oldCursor = m_cursor;
    const bool hadSelection = hasSelection();
    m_cursor = m_anchor = 0;
    if (m_scrollBar) {
        m_d->updateScrollBar();
        m_scrollBar->setValue(0);
    }
    update();
    emit textChanged(0, removed, m_store->units());
    if (oldCursor != 0)
        emit cursorPositionChanged(oldCursor, 0);
    if (hadSelection)
        emit selectionChanged();
    updateInputMethod();
    if (removed >= kReturnMemoryUnits)
        ReturnFreedMemory(); // the text replaced, its rows and its undo steps, when no one holds them
    return EditResult::Changed;
}

void TextField::updateInputMethod()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

QString TextField::selectedText() const
{
    return m_store->mid(selectionStart(), selectionEnd() - selectionStart());
}

void TextField::moveSelection(qsizetype anchor, qsizetype cursor)
{
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    m_anchor = m_d->snap(anchor);
    m_cursor = m_d->snap(cursor);
    if (m_cursor != oldCursor)
        m_d->history.breakGroup();
    m_d->restartBlink();
    if (m_cursor != oldCursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    if (selectionStart() != oldStart || selectionEnd() != oldEnd)
        emit selectionChanged();
    updateInputMethod();
}

void TextField::setCursorPosition(qsizetype position)
{
    m_d->upstream = false;
    m_d->goalX.reset();
    moveSelection(position, position);
}

void TextField::setSelection(qsizetype anchor, qsizetype cursor)
{
    m_d->upstream = false;
    m_d->goalX.reset();
    moveSelection(anchor, cursor);
}

void TextField::selectAll()
{
    setSelection(0, m_store->units());
    m_d->setPrimarySelection();
}

void TextField::deselect() { setSelection(m_cursor, m_cursor); }

TextField::EditResult TextField::applyEdit(qsizetype from, qsizetype to, const QString &text, int kind,
                                           std::optional<std::pair<qsizetype, qsizetype>> after, bool record)
{
    if (record) {
        from = m_d->snap(std::min(from, to));
        to = m_d->snapForward(std::max(from, to));
    } else {
        // A step undone or redone goes exactly where it was made: an edit can pair a unit of its
        // own with one beside it (a CR with an LF, two lone surrogates), and snapping its
        // inverse would take the neighbour too, or put it on the other side of the pair.
        from = std::clamp<qsizetype>(std::min(from, to), 0, m_store->units());
        to = std::clamp<qsizetype>(std::max(from, to), from, m_store->units());
    }
    const QString normalized = m_multiLine ? memoForm(text) : text;
    if (from == to && normalized.isEmpty())
        return EditResult::Unchanged;
    if (to - from == normalized.size() && m_d->holds(from, normalized)) {
        // The same text over itself changes nothing: no notice, only the caret goes where asked.
        if (after)
            moveSelection(after->first, after->second);
        return EditResult::Unchanged;
    }
    // The count after the edit, taken before it: a lone high surrogate and a lone low one that
    // the edit brings together become one character.
    const auto joins = [](QChar first, QChar second) { return first.isHighSurrogate() && second.isLowSurrogate(); };
    const QChar left = m_store->at(from - 1);
    const QChar right = m_store->at(to);
    qsizetype count = m_store->characterIndexOf(from) + codePointCount(normalized)
        + (m_store->characters() - m_store->characterIndexOf(to));
    if (normalized.isEmpty())
        count -= joins(left, right);
    else
        count -= qsizetype(joins(left, normalized.front())) + qsizetype(joins(normalized.back(), right));
    if (count > m_capacity)
        return EditResult::OverCapacity;
    // A large edit keeps the text before it (shared, O(1)) rather than a copy of what it removes.
    std::optional<UndoHistory::Version> before;
    if (record && (to - from) + normalized.size() >= UndoHistory::WholeTextUnits)
        before = m_d->version();
    const QString removed = record && !before ? m_store->mid(from, to - from) : QString();
    const UndoHistory::Selection selectionBefore { m_anchor, m_cursor };

    emit textAboutToChange(from, to - from, normalized.size());
    const TextEdit edit = m_store->replace(from, to - from, normalized);
    if (m_multiLine)
        m_d->rows->onEdit(edit);
    else
        m_d->line->onEdit(edit);
    m_d->textChanged();

    const qsizetype oldCursor = m_cursor;
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    const qsizetype delta = edit.inserted - edit.removed;
    auto shifted = [&](qsizetype p) {
        if (p >= to)
            return p + delta;
        if (p > from)
            return from + edit.inserted;
        return p;
    };
    if (after) {
        m_anchor = m_d->snap(after->first);
        m_cursor = m_d->snap(after->second);
    } else {
        m_anchor = m_d->snap(shifted(m_anchor));
        m_cursor = m_d->snap(shifted(m_cursor));
    }
    m_d->upstream = false;
    m_d->goalX.reset();
    if (before) {
        m_d->history.recordWhole(std::move(*before), edit, normalized, selectionBefore, { m_anchor, m_cursor },
                                 UndoHistory::Kind(kind));
    } else if (record) {
        m_d->history.record(UndoHistory::Edit { edit.position, removed, normalized, selectionBefore, { m_anchor, m_cursor } },
                            UndoHistory::Kind(kind));
    }
    if (m_scrollBar)
        m_d->updateScrollBar();
    else if (edit.inserted < edit.removed)
        m_d->clampScrollX(); // only a shorter line can leave room at its end
    update();
    emit textChanged(edit.position, edit.removed, edit.inserted);
    if (m_cursor != oldCursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    if (selectionStart() != oldStart || selectionEnd() != oldEnd)
        emit selectionChanged();
    updateInputMethod();
    return EditResult::Changed;
}

TextField::EditResult TextField::replace(qsizetype from, qsizetype to, const QString &text)
{
    return applyEdit(from, to, text, int(UndoHistory::Kind::Other), std::nullopt, true);
}

TextField::EditResult TextField::insertAtCursor(const QString &text)
{
    return typeText(text, int(UndoHistory::Kind::Other));
}

TextField::EditResult TextField::typeText(const QString &text, int kind)
{
    const qsizetype from = selectionStart();
    const qsizetype to = selectionEnd();
    const QString normalized = m_multiLine ? memoForm(text) : text;
    const qsizetype end = m_d->snap(from) + normalized.size();
    return applyEdit(from, to, normalized, kind, std::make_pair(end, end), true);
}

void TextField::copy()
{
    if (!hasSelection())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(new TextFieldMime(*m_store, selectionStart(), selectionEnd()), QClipboard::Clipboard);
}

TextField::EditResult TextField::cut()
{
    if (!hasSelection())
        return EditResult::Unchanged;
    copy();
    return deleteSelection();
}

TextField::EditResult TextField::paste(QClipboard::Mode mode)
{
    const QString text = clipboardText(mode);
    if (text.isEmpty())
        return EditResult::Unchanged;
    if (beforePaste)
        beforePaste(text);
    const EditResult result = typeText(text, int(UndoHistory::Kind::Other));
    if (result == EditResult::Changed)
        ensureCursorVisible();
    return result;
}

TextField::EditResult TextField::deleteSelection()
{
    if (!hasSelection())
        return EditResult::Unchanged;
    return typeText(QString(), int(UndoHistory::Kind::Other));
}

TextField::EditResult TextField::undo()
{
    return m_d->replay(m_d->history.undo([this] { return m_d->version(); }));
}
TextField::EditResult TextField::redo() { return m_d->replay(m_d->history.redo()); }

bool TextField::isUndoAvailable() const { return m_d->history.canUndo(); }
bool TextField::isRedoAvailable() const { return m_d->history.canRedo(); }

QRectF TextField::characterRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_store->units());
    const qsizetype next = m_d->nextGrapheme(position);
    const Shaped shaped = m_d->shapedAt(position, false);
    const double x1 = shaped.xOf(position);
    const double x2 = shaped.holds(next) ? shaped.xOf(next) : x1;
    return QRectF(std::min(x1, x2), shaped.rowRect.top(), std::abs(x2 - x1), shaped.rowRect.height());
}

QRectF TextField::caretRect(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_store->units());
    const bool upstream = position == m_cursor && m_d->upstream;
    const Shaped shaped = m_d->shapedAt(position, upstream);
    return QRectF(shaped.caretX(position), shaped.rowRect.top(), 1, shaped.rowRect.height());
}

qsizetype TextField::positionAt(QPointF point) const { return m_d->hitTest(point).first; }

void TextField::setShapeCacheEnabled(bool on)
{
    m_d->keepShapes = on;
    m_d->keptPieces.clear();
}

std::pair<qsizetype, qsizetype> TextField::visibleRange() const
{
    const std::vector<PaintedRow> rows = visibleRows();
    if (rows.empty())
        return { 0, 0 };
    if (!m_multiLine) {
        LineMetrics &metrics = m_d->syncedLine();
        const double width = textArea().width();
        return { m_d->snap(metrics.positionAtX(m_d->scrollX)),
                 m_d->snapForward(std::min(m_store->units(), metrics.positionAtX(m_d->scrollX + width) + 1)) };
    }
    return { rows.front().start, rows.back().end };
}

std::pair<qsizetype, qsizetype> TextField::rowRange(qsizetype position) const
{
    if (!m_multiLine)
        return { 0, m_store->units() };
    const RowIndex &index = m_d->syncedRows();
    const Row row = index.row(index.rowOfPosition(std::clamp<qsizetype>(position, 0, m_store->units())));
    return { row.start, row.start + row.length };
}

std::vector<TextField::PaintedRow> TextField::visibleRows() const
{
    std::vector<PaintedRow> painted;
    const QRect area = textArea();
    if (!m_multiLine) {
        const qreal top = area.top() + (area.height() - m_d->rowHeight()) / 2;
        painted.push_back({ 0, m_store->units(), QRectF(area.left(), top, area.width(), m_d->rowHeight()) });
        return painted;
    }
    const RowIndex &index = m_d->syncedRows();
    const qreal height = m_d->rowHeight();
    const qsizetype top = m_d->topRow();
    for (qsizetype i = top; i < index.rowCount(); ++i) {
        const qreal y = area.top() + qreal(i - top) * height;
        if (y >= area.bottom() + 1)
            break;
        const Row row = index.row(i);
        painted.push_back({ row.start, row.start + row.length, QRectF(area.left(), y, area.width(), height) });
    }
    return painted;
}

void TextField::ensureCursorVisible()
{
    if (m_multiLine) {
        if (m_d->deferredWhileHidden()) {
            m_d->scrollBarPending = m_d->caretPending = true;
            return;
        }
        m_d->updateScrollBar();
        const qsizetype row = m_d->rowOfCaret();
        const qsizetype top = m_d->topRow();
        const int page = m_d->visibleRowCount();
        if (row < top)
            m_scrollBar->setValue(int(row));
        else if (row >= top + page)
            m_scrollBar->setValue(int(row - page + 1));
        return;
    }
    LineMetrics &metrics = m_d->syncedLine();
    const double x = metrics.xOfPosition(m_cursor);
    const double width = textArea().width();
    if (x < m_d->scrollX)
        m_d->setScrollX(x);
    else if (x > m_d->scrollX + width - 1)
        m_d->setScrollX(x - width + 1);
    update();
}

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the field's own, whatever shortcuts the window has.
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool ctrl = mods & Qt::ControlModifier;
        switch (key->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Backspace: case Qt::Key_Delete:
        case Qt::Key_Insert: case Qt::Key_PageUp: case Qt::Key_PageDown:
            event->accept();
            return true;
        case Qt::Key_A: case Qt::Key_C: case Qt::Key_V: case Qt::Key_X: case Qt::Key_Y: case Qt::Key_Z:
            if (ctrl) {
                event->accept();
                return true;
            }
            break;
        default:
            if (!ctrl && !(mods & Qt::MetaModifier) && keyTypes(key->text(), m_multiLine)) {
                event->accept();
                return true;
            }
            break;
        }
    }
    if (event->type() == QEvent::Hide && !event->spontaneous() && !m_multiLine) {
        // Hidden by the mode switch: nothing asks its x positions until it is shown again.
        m_d->line->reset();
        if (m_store->units() >= kReturnMemoryUnits)
            ReturnFreedMemory();
    }
    return QWidget::event(event);
}

void TextField::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRect area = textArea();
    const QRect clip = area.adjusted(m_multiLine ? -kMemoMargin : -kHorizontalMargin, 0,
                                     m_multiLine ? kMemoMargin : kHorizontalMargin, 0);
    painter.setClipRect(clip & event->rect());
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    const bool showSelection = m_d->selectionShown() && hasSelection();
    QTextLayout::FormatRange selection;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    auto drawShaped = [&](const Shaped &shaped) {
        shaped.draw(painter, showSelection ? selectionStart() : 0, showSelection ? selectionEnd() : 0, selection,
                    pal.brush(QPalette::Highlight));
    };

    std::optional<Shaped> caretPiece;
    if (m_multiLine && !m_preedit.isEmpty()) {
        paintComposingRows(painter, event->rect());
        return;
    }
    if (m_multiLine) {
        const qsizetype caretRow = m_d->rowOfCaret();
        const qsizetype top = m_d->topRow();
        const qreal height = m_d->rowHeight();
        const qsizetype rowTotal = m_d->syncedRows().rowCount();
        for (qsizetype i = top; i < rowTotal; ++i) {
            const qreal y = area.top() + qreal(i - top) * height;
            if (y >= area.bottom() + 1)
                break;
            if (y + height < event->rect().top() || y > event->rect().bottom() + 1) {
                continue;
            }
            Shaped shaped = m_d->shapeRow(i);
            drawShaped(shaped);
            if (i == caretRow)
                caretPiece = std::move(shaped);
        }
    } else if (!m_preedit.isEmpty()) {
        paintComposingLine(painter);
        return;
    } else {
        Shaped window = m_d->paintedWindow();
        drawShaped(window);
        if (window.holds(m_cursor))
            caretPiece = std::move(window);
    }

    if (caretPiece && hasFocus() && m_d->caretShown) {
        const QRectF caret(caretPiece->caretX(m_cursor), caretPiece->rowRect.top(), 1, caretPiece->rowRect.height());
        painter.fillRect(caret, pal.brush(QPalette::Text));
    }
}

void TextField::paintComposingRows(QPainter &painter, const QRect &exposed)
{
    const RowIndex &index = m_d->syncedRows();
    const QRect area = textArea();
    const qreal height = m_d->rowHeight();
    const qsizetype top = m_d->topRow();
    const qsizetype caretRow = m_d->rowOfCaret();
    const bool rtl = m_d->isRightToLeftLine(index.row(caretRow).line);
    const ShapeSetup setup { font(), height, rtl, rtl ? double(area.left() + area.width()) : double(area.left()), true };
    const QRectF caretRowRect(area.left(), area.top() + qreal(caretRow - top) * height, area.width(), height);
    const qsizetype wanted = std::max<qsizetype>(1, top + m_d->visibleRowCount() + 1 - caretRow);
    const PreeditRows composed = composePreeditRows(*m_store, index, caretRow, m_cursor, m_preedit, wanted, setup,
                                                    caretRowRect, &Impl::displayForm);

    const QPalette &pal = palette();
    const bool showSelection = m_d->selectionShown() && hasSelection();
    QTextLayout::FormatRange selection;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    auto visible = [&](const QRectF &rect) {
        return rect.top() < area.bottom() + 1 && rect.bottom() >= exposed.top() && rect.top() <= exposed.bottom() + 1;
    };
    auto draw = [&](const Shaped &shaped, qsizetype from, qsizetype to) {
        if (visible(shaped.rowRect))
            shaped.draw(painter, showSelection ? from : 0, showSelection ? to : 0, selection, pal.brush(QPalette::Highlight));
    };

    // Rows above the caret's stand as counted; the caret's hard line is shown re-wrapped, and
    // the lines below it move down by the rows it gained.
    qsizetype shift = 0;
    for (qsizetype i = std::min(top, caretRow); i < index.rowCount(); ++i) {
        if (i == caretRow) {
            for (const Shaped &shaped : composed.rows)
                draw(shaped, composed.shown(selectionStart()), composed.shown(selectionEnd()));
            if (!composed.reachesLineEnd)
                break; // what it did not reach lies below the view
            i += composed.rowsReplaced - 1;
            shift = qsizetype(composed.rows.size()) - composed.rowsReplaced;
            continue;
        }
        const qreal y = area.top() + qreal(i - top + shift) * height;
        if (y >= area.bottom() + 1)
            break;
        if (y + height < exposed.top() || y > exposed.bottom() + 1)
            continue;
        Shaped shaped = m_d->shapeRow(i);
        shaped.rowRect.translate(0, qreal(shift) * height);
        draw(shaped, selectionStart(), selectionEnd());
    }

    // The pre-edit underlined, as input methods expect, and its own cursor.
    const QFontMetricsF metrics(font());
    const qreal underline = (height - metrics.height()) / 2 + metrics.ascent() + metrics.underlinePos();
    const qsizetype preeditEnd = composed.caret + composed.length;
    const qsizetype cursor = composed.caret + m_d->preeditCursor;
    const Shaped *cursorRow = nullptr;
    for (const Shaped &shaped : composed.rows) {
        const qsizetype a = std::max(composed.caret, shaped.start);
        const qsizetype b = std::min(preeditEnd, shaped.start + shaped.length);
        if (b > a) {
            const double x1 = shaped.xOf(a);
            const double x2 = shaped.xOf(b);
            painter.fillRect(QRectF(std::min(x1, x2), shaped.rowRect.top() + underline, std::abs(x2 - x1),
                                    std::max<qreal>(1, metrics.lineWidth())),
                             pal.brush(QPalette::Text));
        }
        if (shaped.holds(cursor) && (!cursorRow || cursor > shaped.start))
            cursorRow = &shaped;
    }
    if (cursorRow)
        painter.fillRect(QRectF(cursorRow->caretX(cursor), cursorRow->rowRect.top(), 1, height), pal.brush(QPalette::Text));
}

void TextField::paintComposingLine(QPainter &painter)
{
    const Shaped window = m_d->paintedWindow();
    const std::unique_ptr<QTextLayout> layout = m_d->preeditLayout();
    const QTextLine textLine = layout->lineAt(0);
    const double width = textLine.naturalTextWidth();
    const bool rtl = m_d->oneLineRightToLeft();
    const double caretX = window.xOf(m_cursor);
    const QRectF row = window.rowRect;

    const QPalette &pal = palette();
    const bool showSelection = m_d->selectionShown() && hasSelection();
    QTextLayout::FormatRange selection;
    selection.format.setBackground(pal.brush(QPalette::Highlight));
    selection.format.setForeground(pal.brush(QPalette::HighlightedText));
    auto drawWindow = [&] {
        window.draw(painter, showSelection ? selectionStart() : 0, showSelection ? selectionEnd() : 0, selection,
                    pal.brush(QPalette::Highlight));
    };
    // The text before the caret where it stands, the text after it moved aside by the
    // pre-edit's width, each clipped to its side so nothing is painted twice.
    const double far = 1e6;
    painter.save();
    painter.setClipRect(rtl ? QRectF(caretX, row.top(), far, row.height()) : QRectF(caretX - far, row.top(), far, row.height()),
                        Qt::IntersectClip);
    drawWindow();
    painter.restore();
    painter.save();
    const double after = rtl ? caretX - width : caretX + width;
    painter.setClipRect(rtl ? QRectF(after - far, row.top(), far, row.height()) : QRectF(after, row.top(), far, row.height()),
                        Qt::IntersectClip);
    painter.translate(rtl ? -width : width, 0);
    drawWindow();
    painter.restore();

    const QPointF origin(rtl ? caretX - width : caretX, row.top());
    QTextLayout::FormatRange underline;
    underline.start = 0;
    underline.length = int(m_preedit.size());
    underline.format.setFontUnderline(true);
    layout->draw(&painter, origin, { underline });
    const double x = origin.x() + textLine.cursorToX(m_d->preeditCursor);
    painter.fillRect(QRectF(x, row.top(), 1, row.height()), pal.brush(QPalette::Text));
}

void TextField::resizeEvent(QResizeEvent *event)
{
    if (m_scrollBar) {
        QStyleOptionFrame option;
        option.initFrom(this);
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        const int width = m_scrollBar->sizeHint().width();
        m_scrollBar->setGeometry(this->width() - frame - width, frame, width, height() - 2 * frame);
        m_d->updateScrollBar();
    } else {
        m_d->clampScrollX();
    }
    QWidget::resizeEvent(event);
}

void TextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_scrollBar && (m_d->scrollBarPending || m_d->caretPending)) {
        const bool caret = m_d->caretPending;
        m_d->scrollBarPending = m_d->caretPending = false;
        if (caret)
            ensureCursorVisible();
        else
            m_d->updateScrollBar();
    }
}

void TextField::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        update();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        if (m_scrollBar)
            m_d->updateScrollBar();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TextField::keyPressEvent(QKeyEvent *event)
{
    m_d->restartBlink();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;

    auto report = [this](EditResult result) { m_d->reportUserEdit(result); };
    // Moves the caret, extending the selection with Shift.
    auto moveTo = [&](qsizetype position, bool upstream = false) {
        m_d->upstream = upstream;
        m_d->goalX.reset();
        moveSelection(shift ? m_anchor : position, position);
        ensureCursorVisible();
        if (shift)
            m_d->setPrimarySelection();
    };
    const bool rtl = m_multiLine ? m_d->isRightToLeftLine(m_store->lineOf(m_cursor)) : m_d->oneLineRightToLeft();

    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (alt || (mods & Qt::MetaModifier))
            break;
        const bool forward = (event->key() == Qt::Key_Right) != rtl;
        if (!shift && hasSelection() && !ctrl) {
            moveTo(forward ? selectionEnd() : selectionStart());
        } else if (ctrl) {
            moveTo(forward ? m_d->nextWord(m_cursor) : m_d->previousWord(m_cursor));
        } else {
            moveTo(forward ? m_d->nextGrapheme(m_cursor) : m_d->previousGrapheme(m_cursor));
        }
        event->accept();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (!m_multiLine || alt || ctrl)
            break;
        const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        const bool down = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown;
        const qsizetype step = page ? m_d->visibleRowCount() : 1;
        const qsizetype row = m_d->rowOfCaret();
        const qsizetype lastRow = rowCount() - 1;
        const qsizetype target = std::clamp<qsizetype>(down ? row + step : row - step, 0, lastRow);
        const double x = m_d->goalX ? *m_d->goalX : cursorRect().left();
        if (page) {
            const qsizetype top = m_d->topRow() + (down ? step : -step);
            m_scrollBar->setValue(int(std::clamp<qsizetype>(top, 0, m_scrollBar->maximum())));
        }
        qsizetype position = down ? m_store->units() : 0; // from the last or first row: to the end
        bool upstream = false;
        if (target != row) {
            const Shaped shaped = m_d->keptRow(target);
            const Row rowData = m_d->syncedRows().row(target);
            position = m_d->snap(shaped.positionAt(x));
            upstream = !rowData.lastOfLine && position >= rowData.start + rowData.length;
        }
        moveTo(position, upstream);
        m_d->goalX = x;
        event->accept();
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (alt)
            break;
        const bool end = event->key() == Qt::Key_End;
        if (ctrl || !m_multiLine) {
            moveTo(end ? m_store->units() : 0);
        } else {
            const Row row = m_d->syncedRows().row(m_d->rowOfCaret());
            const qsizetype rowEnd = m_d->rowEnd(row);
            // A row broken inside a word ends where the next starts: the caret stays on this one.
            moveTo(end ? rowEnd : row.start, end && !row.lastOfLine && rowEnd == row.start + row.length);
        }
        event->accept();
        return;
    }
    case Qt::Key_Backspace: {
        if (alt)
            break;
        if (hasSelection())
            report(deleteSelection());
        else if (ctrl)
            report(applyEdit(m_d->previousWord(m_cursor), m_cursor, QString(), int(UndoHistory::Kind::Other),
                             std::nullopt, true));
        else if (m_cursor > 0)
            report(applyEdit(m_d->previousCodePoint(m_cursor), m_cursor, QString(),
                             int(UndoHistory::Kind::Backspace), std::nullopt, true));
        event->accept();
        return;
    }
    case Qt::Key_Delete: {
        if (alt)
            break;
        if (shift && !ctrl) {
            report(cut());
        } else if (hasSelection()) {
            report(deleteSelection());
        } else if (ctrl) {
            report(applyEdit(m_cursor, m_d->nextWord(m_cursor), QString(), int(UndoHistory::Kind::Other),
                             std::nullopt, true));
        } else if (m_cursor < m_store->units()) {
            report(applyEdit(m_cursor, m_d->nextGrapheme(m_cursor), QString(), int(UndoHistory::Kind::Delete),
                             std::nullopt, true));
        }
        event->accept();
        return;
    }
    case Qt::Key_Insert:
        if (ctrl && !shift)
            copy();
        else if (shift && !ctrl)
            report(paste());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_multiLine || ctrl || alt) {
            event->ignore();
            return;
        }
        report(typeText(QStringLiteral("\r\n"), int(UndoHistory::Kind::Typing)));
        event->accept();
        return;
    case Qt::Key_Menu:
        m_d->openMenu(mapToGlobal(cursorRect().bottomLeft().toPoint()));
        event->accept();
        return;
    case Qt::Key_F10:
        if (shift && !ctrl && !alt) {
            m_d->openMenu(mapToGlobal(cursorRect().bottomLeft().toPoint()));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }

    if (ctrl && !alt) {
        switch (event->key()) {
        case Qt::Key_C:
            if (!shift)
                copy();
            event->accept();
            return;
        case Qt::Key_X:
            if (!shift)
                report(cut());
            event->accept();
            return;
        case Qt::Key_V:
            if (!shift)
                report(paste());
            event->accept();
            return;
        case Qt::Key_Z:
            report(shift ? redo() : undo());
            event->accept();
            return;
        case Qt::Key_Y:
            if (!shift)
                report(redo());
            event->accept();
            return;
        case Qt::Key_A:
            // Select all is the form's, on the release of A with Ctrl alone held.
            event->accept();
            return;
        default:
            break;
        }
    }

    // Text: what the key types, unless Ctrl or Meta is held (AltGr's characters come with
    // neither).
    const QString typed = event->text();
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier)) && keyTypes(typed, m_multiLine)) {
        report(typeText(typed, int(UndoHistory::Kind::Typing)));
        event->accept();
        return;
    }
    event->ignore();
}

void TextField::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() && keyReleased)
        keyReleased(event);
    QWidget::keyReleaseEvent(event);
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_autoSelect && focusSelectsAll(event->reason()))
        selectAll();
    m_d->restartBlink();
    update();
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!m_preedit.isEmpty()) {
        // An unfinished composition is dropped: it was never part of the text.
        m_preedit.clear();
        m_d->endPreedit(true);
        QGuiApplication::inputMethod()->reset();
    }
    m_d->blink.stop();
    m_d->autoScroll.stop();
    m_d->selecting = false;
    m_d->history.breakGroup();
    update();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    m_d->lastMouse = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_d->isThirdClick(*event)) {
            // A third click keeps what the double-click selected (the whole text, by the form).
            event->accept();
            return;
        }
        const auto [position, softEnd] = m_d->hitTest(event->position());
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        m_d->upstream = softEnd;
        m_d->goalX.reset();
        moveSelection(extend ? m_anchor : position, position);
        m_d->selecting = true;
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (clipboard && clipboard->supportsSelection()) {
            setCursorPosition(m_d->hitTest(event->position()).first);
            m_d->reportUserEdit(paste(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TextField::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_d->selecting || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_d->lastMouse = event->position().toPoint();
    const QRect area = textArea();
    const bool outside = m_multiLine ? (m_d->lastMouse.y() < area.top() || m_d->lastMouse.y() > area.bottom())
                                     : (m_d->lastMouse.x() < area.left() || m_d->lastMouse.x() > area.right());
    if (outside) {
        if (!m_d->autoScroll.isActive())
            m_d->autoScroll.start(kAutoScrollInterval, this);
    } else {
        m_d->autoScroll.stop();
    }
    const auto [position, softEnd] = m_d->hitTest(event->position());
    m_d->upstream = softEnd;
    moveSelection(m_anchor, position);
    event->accept();
}

void TextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_d->selecting) {
        m_d->selecting = false;
        m_d->autoScroll.stop();
        m_d->setPrimarySelection();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const auto [from, to] = m_d->wordAt(m_d->hitTest(event->position()).first);
    setSelection(from, to);
    m_d->setPrimarySelection();
    m_d->selecting = false;
    m_d->lastDoubleClick = std::make_pair(event->timestamp(), event->position());
    event->accept();
    if (doubleClicked)
        doubleClicked();
}

void TextField::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollBar) {
        event->ignore();
        return;
    }
    // A fine wheel or a touchpad sends steps smaller than a row: what is left over is kept for
    // the next event, as Qt's scroll bars keep it. A notch (120) is wheelScrollLines() rows; a
    // touchpad's pixels are pixels.
    int rows = 0;
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        m_d->wheelAngle = 0;
        const double height = m_d->rowHeight();
        m_d->wheelPixels -= pixels.y();
        rows = int(m_d->wheelPixels / height);
        m_d->wheelPixels -= rows * height;
    } else {
        m_d->wheelPixels = 0;
        m_d->wheelAngle -= event->angleDelta().y() * QApplication::wheelScrollLines();
        rows = m_d->wheelAngle / 120;
        m_d->wheelAngle %= 120;
    }
    const double pending = rows != 0 ? rows : (m_d->wheelAngle != 0 ? m_d->wheelAngle : m_d->wheelPixels);
    const int value = m_scrollBar->value();
    if ((pending < 0 && value > m_scrollBar->minimum()) || (pending > 0 && value < m_scrollBar->maximum())) {
        m_scrollBar->setValue(value + rows);
        event->accept();
        return;
    }
    // At the end it scrolls to, nothing is kept: turning back moves at once.
    m_d->wheelAngle = 0;
    m_d->wheelPixels = 0;
    event->ignore();
}

void TextField::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : mapToGlobal(cursorRect().bottomLeft().toPoint());
    m_d->openMenu(at);
    event->accept();
}

void TextField::Impl::openMenu(QPoint globalPosition)
{
    if (menu)
        menu->close();
    auto *popup = new QMenu(&q);
    popup->setObjectName(QStringLiteral("contextMenu"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // Each item with its access key, and with the key that does the same in the field shown
    // beside it (the field takes those keys itself; the items only show them).
    auto add = [&](const QString &text, QKeySequence keys, bool enabled, auto action) {
        QAction *item = popup->addAction(text);
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, &q, [this, action] { reportUserEdit(action()); });
    };
    const bool selected = q.hasSelection();
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    const bool pasteable = data && data->hasText();
    const bool allSelected = q.selectionStart() == 0 && q.selectionEnd() == q.m_store->units();
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | key); };
    add(QStringLiteral("&Razveljavi"), ctrl(Qt::Key_Z), q.isUndoAvailable(), [this] { return q.undo(); });
    add(QStringLiteral("&Uveljavi"), ctrl(Qt::Key_Y), q.isRedoAvailable(), [this] { return q.redo(); });
    popup->addSeparator();
    add(QStringLiteral("I&zreži"), ctrl(Qt::Key_X), selected, [this] { return q.cut(); });
    add(QStringLiteral("&Kopiraj"), ctrl(Qt::Key_C), selected, [this] {
        q.copy();
        return EditResult::Unchanged;
    });
    add(QStringLiteral("&Prilepi"), ctrl(Qt::Key_V), pasteable, [this] { return q.paste(); });
    add(QStringLiteral("&Izbriši"), QKeySequence(), selected, [this] { return q.deleteSelection(); });
    popup->addSeparator();
    add(QStringLiteral("Izberi &vse"), ctrl(Qt::Key_A), !q.m_store->isEmpty() && !allSelected, [this] {
        q.selectAll();
        return EditResult::Unchanged;
    });
    menu = popup;
    popup->popup(globalPosition);
}

void TextField::inputMethodEvent(QInputMethodEvent *event)
{
    // A selection the input method asks for counts from the start of the surrounding text it
    // was told of, as it stood before this event's commit.
    const qsizetype surroundingStart = m_d->surrounding().first;
    const QString commit = event->commitString();
    // The one-line field takes no line break from an input method either, as from a key.
    const bool refused = !m_multiLine && std::any_of(commit.begin(), commit.end(), isLineBreak);
    if (!refused && (!commit.isEmpty() || event->replacementLength() > 0)) {
        qsizetype from = selectionStart();
        qsizetype to = selectionEnd();
        if (event->replacementStart() != 0 || event->replacementLength() != 0) {
            from = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_store->units());
            to = std::clamp<qsizetype>(from + event->replacementLength(), from, m_store->units());
        }
        const QString normalized = m_multiLine ? memoForm(commit) : commit;
        const qsizetype end = m_d->snap(from) + normalized.size();
        m_d->reportUserEdit(
            applyEdit(from, to, normalized, int(UndoHistory::Kind::Typing), std::make_pair(end, end), true));
    }
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_d->preeditCursor = std::clamp(attribute.start, 0, int(event->preeditString().size()));
        else if (attribute.type == QInputMethodEvent::Selection && event->preeditString().isEmpty())
            setSelection(surroundingStart + attribute.start, surroundingStart + attribute.start + attribute.length);
    }
    const bool edited = !refused && (!commit.isEmpty() || event->replacementLength() > 0);
    m_preedit = event->preeditString();
    if (m_preedit.isEmpty())
        m_d->endPreedit(!edited);
    else if (!m_multiLine)
        m_d->showPreedit();
    update();
    event->accept();
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is a bounded stretch around the caret, never the whole text.
    const auto [from, to] = m_d->surrounding();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect().toAlignedRect();
    case Qt::ImAnchorRectangle:
        return caretRect(m_anchor).toAlignedRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return qlonglong(m_cursor - from);
    case Qt::ImAnchorPosition:
        return qlonglong(std::clamp(m_anchor, from, to) - from); // a long selection runs to the stretch's edge
    case Qt::ImAbsolutePosition:
        return qlonglong(m_cursor);
    case Qt::ImSurroundingText:
        return m_store->mid(from, to - from);
    case Qt::ImTextBeforeCursor:
        return m_store->mid(from, m_cursor - from);
    case Qt::ImTextAfterCursor:
        return m_store->mid(m_cursor, to - m_cursor);
    case Qt::ImCurrentSelection:
        return m_store->mid(selectionStart(), std::min(selectionEnd() - selectionStart(), kSurroundingReach));
    case Qt::ImMaximumTextLength:
        return QVariant(); // the capacity counts characters, not what the input method counts
    case Qt::ImHints:
        return int(m_multiLine ? Qt::ImhMultiLine : Qt::ImhNone);
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TextField::dragEnterEvent(QDragEnterEvent *event)
{
    // A list of files goes on to the window; any other drag ends here, refused.
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TextField::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
}

void TextField::dropEvent(QDropEvent *event)
{
    event->ignore();
}

void TextField::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_d->blink.timerId()) {
        m_d->caretShown = !m_d->caretShown;
        update(cursorRect().toAlignedRect().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == m_d->autoScroll.timerId()) {
        const QRect area = textArea();
        const QPoint at = m_d->lastMouse;
        if (m_multiLine) {
            const int step = at.y() < area.top() ? -1 : (at.y() > area.bottom() ? 1 : 0);
            m_scrollBar->setValue(m_scrollBar->value() + step);
        } else {
            const double step = (at.x() < area.left() ? -1 : (at.x() > area.right() ? 1 : 0)) * area.width() / 8.0;
            m_d->setScrollX(m_d->scrollX + (m_d->oneLineRightToLeft() ? -step : step));
            m_d->clampScrollX();
        }
        const auto [position, softEnd] = m_d->hitTest(QPointF(std::clamp(at.x(), area.left(), area.right()),
                                                              std::clamp(at.y(), area.top(), area.bottom())));
        m_d->upstream = softEnd;
        moveSelection(m_anchor, position);
        update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace znk
