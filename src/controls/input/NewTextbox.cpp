/*
 * Edits and draws one line of text without a native edit control. A key press runs through
 * handleKeyDown() and then handleKeyPress(); both work between beginKey() and endKey(), which hold
 * the caret steady and restore the label's margin. Edits go through setCaption(), which measures
 * the text, and PlaceCaret() then slides the label until the caret is in view. The focused look
 * follows pollFocus() rather than the focus events, while focusInEvent() only arms the clearing of
 * the old text. Positions stay in twips until paintEvent() turns them into pixels.
 */
#include "NewTextbox.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "InputKeys.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;

constexpr OleColor kWhite = 0x00FFFFFFu;
constexpr OleColor kBlack = 0x00000000u;
constexpr OleColor kDisabledText = 0x00808080u;
constexpr qint64 kGreyBackColor = 0x00C0C0C0; // what -1 stands for
constexpr int kCaretTop = 30;
// The caret runs from 30 twips to the height less 105, so at the minimum height of 285 it spans 30
// to 180.
constexpr int kCaretBottomGap = 105;
constexpr int kLabelTextGap = 15; // the caret sits this far past the text it follows
constexpr int kCtrl = 2;

// Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V is 22, X is 24.
constexpr int kCtrlC = 3;
constexpr int kBackspace = 8;
constexpr int kCtrlV = 22;
constexpr int kCtrlX = 24;
constexpr int kFirstPrintable = 32;

// keyPressEvent() tests 35 to 40 as one range, so End, Home and the four arrows have to stay
// consecutive.
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyDelete = 46;
constexpr int kKeyZ = 90;

enum MouseKind { kMouseDown, kMouseMove, kMouseUp };

double px(double twips)
{
    return twips / platform::ui::TwipsPerPixel();
}

// Characters below 32 cannot stand in one line of text.
QString withoutControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= kFirstPrintable)
            out.append(c);
    }
    return out;
}

// UTF-16 units of the character before or after a position: two for a character beyond the
// first plane, so that no edit or caret step splits one.
int unitsBefore(const QString& text, int position)
{
    // Position 1 gives 1 without a look at the text; callers pass a position of at least 1 and no
    // more than the length.
    return position >= 2 && text.at(position - 1).isLowSurrogate() && text.at(position - 2).isHighSurrogate() ? 2 : 1;
}

int unitsAfter(const QString& text, int position)
{
    return position + 1 < text.size() && text.at(position).isHighSurrogate() && text.at(position + 1).isLowSurrogate()
        ? 2
        : 1;
}

} // namespace

NewTextbox::NewTextbox(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this attribute, so paintEvent() has to fill the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(kBlinkMs);
    connect(&m_timer1, &QTimer::timeout, this, &NewTextbox::blink);
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer2.setInterval(kFocusPollMs);
    connect(&m_timer2, &QTimer::timeout, this, &NewTextbox::pollFocus);
    setBackColor(kDefaultBackColor);
    setCaption(QString());
    m_labelWidth += kLabelMargin;
    controls::MoveTwips(this, 0, 0, 1200, kMinHeight);
    // A control on a running window always has its properties loaded, which starts the poll.
    m_timer2.start();
}

int NewTextbox::textWidth(const QString& text) const
{
    const QFontMetricsF metrics(font());
    // Halves round to the even number under the default rounding mode: 1.5 pixels at 15 twips each
    // are 22.5 and give 22.
    return int(std::nearbyint(metrics.horizontalAdvance(text) * platform::ui::TwipsPerPixel()));
}

void NewTextbox::setCaption(const QString& caption)
{
    // The label sizes itself to its caption.
    m_text = caption;
    // The width is left without kLabelMargin. A caller has to add it, either directly or by ending
    // in endKey(), which notices the changed width.
    m_labelWidth = textWidth(caption);
    update();
}

// Replaces the text from outside a key. The undo text and the pending clear stay as they were, and
// an unfocused box keeps its old caret index, which GotFocus() later moves to the end.
void NewTextbox::setText(const QString& text)
{
    setCaption(text);
    m_labelWidth += kLabelMargin;
    if (m_hasFocus) {
        m_caret = int(m_text.size());
        PlaceCaret();
    } else if (m_rightOnLostFocus) {
        // Unfocused, the text rests right-aligned; a new text keeps that look.
        m_labelLeft = controls::WidthTwips(this) - textWidth(m_text) - kCaretInset;
    }
    Q_EMIT PropertyChanged(QStringLiteral("Text"));
}

void NewTextbox::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    update();
    Q_EMIT PropertyChanged(QStringLiteral("Enabled"));
}

void NewTextbox::setBackColor(qint64 color)
{
    // The raw value is kept so that -1 is saved again as -1; only the shades are worked out from
    // the grey it stands for.
    m_backColor = color;
    const auto base = OleColor(color == -1 ? kGreyBackColor : color);
    m_darkShade = CommonRoutines::AdjustColor(base, -kShade);
    m_lightShade = CommonRoutines::AdjustColor(base, kShade);
    m_labelBack = m_lightShade;
    update();
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
}

void NewTextbox::setMaxLength(qint16 length)
{
    // A text already longer than the new limit is not cut; the limit is checked only when a
    // character is typed or a text is pasted.
    m_maxLength = std::max<qint16>(length, 0);
    Q_EMIT PropertyChanged(QStringLiteral("MaxLength"));
}

void NewTextbox::changeFont(const QFont& f, const char* name)
{
    // The qualified call is needed because this class has its own setFont(), which leads back
    // here.
    QWidget::setFont(f);
    // The same text has another width in the new font, so the label is measured again and given
    // its margin.
    m_labelWidth = textWidth(m_text) + kLabelMargin;
    update();
    Q_EMIT PropertyChanged(QString::fromLatin1(name));
}

void NewTextbox::setFontFlag(void (QFont::*set)(bool), bool on, const char* name)
{
    QFont f = font();
    (f.*set)(on);
    changeFont(f, name);
}

void NewTextbox::setFont(const QFont& f)
{
    changeFont(f, "Font");
}

void NewTextbox::setFontUnderline(bool on)
{
    setFontFlag(&QFont::setUnderline, on, "FontUnderline");
}

void NewTextbox::setFontTransparent(bool on)
{
    m_fontTransparent = on;
    Q_EMIT PropertyChanged(QStringLiteral("FontTransparent"));
}

void NewTextbox::setFontStrikethru(bool on)
{
    setFontFlag(&QFont::setStrikeOut, on, "FontStrikethru");
}

void NewTextbox::setFontSize(float size)
{
    // Written as a negation so that a NaN is refused too; size <= 0 would let it through.
    if (!(size > 0))
        return;
    QFont f = font();
    f.setPointSizeF(size);
    changeFont(f, "FontSize");
}

void NewTextbox::setFontName(const QString& name)
{
    // An empty or unknown name (a bag without one) leaves the font as it was.
    if (name.isEmpty() || !QFontDatabase::hasFamily(name))
        return;
    QFont f = font();
    f.setFamily(name);
    changeFont(f, "FontName");
}

void NewTextbox::setFontItalic(bool on)
{
    setFontFlag(&QFont::setItalic, on, "FontItalic");
}

void NewTextbox::setFontBold(bool on)
{
    setFontFlag(&QFont::setBold, on, "FontBold");
}

void NewTextbox::setRightOnLostFocus(bool on)
{
    m_rightOnLostFocus = on;
    Q_EMIT PropertyChanged(QStringLiteral("RightOnLostFocus"));
}

void NewTextbox::setClearFirst(bool on)
{
    m_clearFirst = on;
    Q_EMIT PropertyChanged(QStringLiteral("ClearFirst"));
}

// Clamps the caret, picks the label's focused colours and moves the label only as far as the caret
// needs. In a box 1200 wide with the label at 15 and 1150 of text before the caret, x is 1180;
// adding 90 passes the edge, so the label moves to -55 and the caret lands at 1110, 90 from the
// right.
void NewTextbox::PlaceCaret()
{
    const bool hasText = !m_text.isEmpty();
    m_labelBack = hasText ? m_darkShade : m_lightShade;
    m_labelFore = hasText ? focusedFore() : kBlack;
    m_caret = std::clamp(m_caret, 0, int(m_text.size()));
    const int tw = textWidth(m_text.left(m_caret));
    const double x = m_labelLeft + tw + kLabelTextGap;
    const double width = controls::WidthTwips(this);
    if (x + kCaretInset > width)
        m_labelLeft = width - (tw + kLabelTextGap) - kCaretInset;
    else if (x < 0)
        m_labelLeft = -(tw + kLabelTextGap);
    // Overrides both slides above: at the start of the text the label returns to its resting
    // offset and the caret stands at 30.
    if (m_caret == 0)
        m_labelLeft = kLabelTop;
    m_cursorX = m_labelLeft + tw + kLabelTextGap;
    update();
}

void NewTextbox::ClearText()
{
    // This leaves the label without a margin and the caret undrawn at its new place; callers go on
    // to PlaceCaret() and endKey().
    setCaption(QString());
    m_caret = 0;
}

// Works on a copy and returns it; the caller shows it with setCaption(). The caret ends after the
// piece: 9 put into 1234 at caret 2 gives 12934 and caret 3. A pending clear drops the old text
// first and is then used up.
QString NewTextbox::InsertAtCaret(const QString& text, const QString& piece)
{
    QString current = text;
    if (m_clearFirst && m_clearPending) {
        ClearText();
        current.clear();
    }
    // The caret may lie past a text that has just been cleared or shortened.
    const int c = std::min(m_caret, int(current.size()));
    current.insert(c, piece);
    m_caret = c + int(piece.size());
    m_clearPending = false;
    return current;
}

void NewTextbox::copyToClipboard() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_text);
}

void NewTextbox::beginKey()
{
    // Stopping the blink keeps the caret solid during the key. Each path that starts here has to
    // reach endKey(), or the blink stays off.
    m_timer1.stop();
    m_cursorVisible = true;
    update();
}

void NewTextbox::endKey(double widthBefore)
{
    // A changed width means setCaption() ran and dropped the margin. A label of 285 whose new text
    // measures 360 becomes 405; an untouched 285 stays 285 instead of growing by 45 with each key.
    if (std::nearbyint(m_labelWidth) != widthBefore)
        m_labelWidth += kLabelMargin;
    // The blink belongs to the focused state only; the focus poll starts it on arrival.
    if (m_hasFocus)
        m_timer1.start();
    update();
}

void NewTextbox::handleKeyPress(int& keyAscii)
{
    // Raised before any state is read, because a handler may cancel the key or replace the text,
    // as NewNumberBox::innerKeyPress() does. The old text and width taken below then already
    // include that replacement.
    Q_EMIT KeyPress(keyAscii);
    if (keyAscii == 0)
        return;
    beginKey();
    double widthBefore = std::nearbyint(m_labelWidth);
    const QString old = m_text;
    QString text = m_text;
    if (keyAscii == kCtrlC) {
        copyToClipboard();
    } else if (keyAscii == kCtrlX) {
        copyToClipboard();
        text.clear();
    } else if (keyAscii == kCtrlV) {
        QString piece = withoutControlCharacters(QGuiApplication::clipboard()->text());
        // A text about to be replaced does not count towards the limit. With a limit of 5 and 123
        // in the box, pasting 4567 inserts only 45; with the clear pending all four characters
        // fit.
        const int current = m_clearFirst && m_clearPending ? 0 : int(text.size());
        if (m_maxLength >= 1 && current + piece.size() > m_maxLength) {
            piece = piece.left(std::max(0, m_maxLength - current));
            // The cut may fall inside a surrogate pair, and half a pair is not a character.
            if (!piece.isEmpty() && piece.back().isHighSurrogate())
                piece.chop(1);
        }
        // With nothing left to insert, the old text and the pending clear both stay.
        if (!piece.isEmpty())
            text = InsertAtCaret(text, piece);
    } else if (keyAscii == kBackspace) {
        if (m_clearFirst && m_clearPending) {
            ClearText();
            text.clear();
        } else {
            const int c = m_caret;
            const int length = int(text.size());
            // At the end of the text the caret index is left alone here; PlaceCaret() clamps it to
            // the shorter length. At caret 0 in a text nothing is removed.
            if (c >= length && length > 0) {
                text.chop(unitsBefore(text, length));
            } else if (c == 1) {
                text.remove(0, 1);
                m_caret = 0;
            } else if (c > 1) {
                const int units = unitsBefore(text, c);
                text.remove(c - units, units);
                m_caret = c - units;
            }
        }
        m_clearPending = false;
    } else if (keyAscii < kFirstPrintable) {
        // keyPressEvent() reads this zero back through the reference and leaves the event
        // unaccepted, which is how Enter gets on to the window.
        keyAscii = 0;
        endKey(widthBefore);
        return;
    } else {
        // Clearing comes before the limit check, so a full box still takes the character that
        // replaces its text.
        if (m_clearFirst && m_clearPending) {
            ClearText();
            text.clear();
            m_clearPending = false;
        }
        if (m_maxLength != 0 && text.size() >= m_maxLength) {
            keyAscii = 0;
            endKey(std::nearbyint(m_labelWidth));
            return;
        }
        const auto codePoint = char32_t(keyAscii);
        text = InsertAtCaret(text, QString::fromUcs4(&codePoint, 1));
        // Pasting, cutting and deleting do not touch the undo text, so Ctrl+Z can bring typed text
        // back after them.
        if (!text.isEmpty())
            m_undoText = text;
    }
    setCaption(text);
    PlaceCaret();
    if (ResetWidth) {
        // Zero differs from the width of any visible text, so endKey() is sure to add the margin
        // after a host has replaced the text.
        widthBefore = 0;
        ResetWidth = false;
    }
    endKey(widthBefore);
    // Raised last, when text, caret and label agree, so a handler reads the finished state. Ctrl+C
    // passes through here with the text unchanged and raises nothing.
    if (m_text != old)
        Q_EMIT Change();
}

// Moves the caret or deletes first and raises KeyDown afterwards, so a handler cannot cancel the
// move by changing keyCode. Caret keys and Delete also end the pending clear: after an arrow key,
// typing inserts instead of replacing. Other keys leave it for handleKeyPress().
void NewTextbox::handleKeyDown(int& keyCode, int& shift)
{
    beginKey();
    const double widthBefore = std::nearbyint(m_labelWidth);
    const int length = int(m_text.size());
    // setText() on an unfocused box can leave the caret beyond a shorter text.
    m_caret = std::min(m_caret, length);
    switch (keyCode) {
    case kKeyLeft:
    case kKeyUp:
        if (m_caret > 0)
            m_caret -= unitsBefore(m_text, m_caret);
        PlaceCaret();
        m_clearPending = false;
        break;
    case kKeyRight:
    case kKeyDown:
        if (m_caret < length)
            m_caret += unitsAfter(m_text, m_caret);
        PlaceCaret();
        m_clearPending = false;
        break;
    case kKeyDelete: {
        const QString old = m_text;
        // Delete with any of the three modifier bits, Ctrl being 2, empties the box; alone it
        // removes the character after the caret, which keeps its place.
        if ((m_clearFirst && m_clearPending) || (shift & 7) != 0)
            ClearText();
        else if (m_caret < length)
            setCaption(QString(m_text).remove(m_caret, unitsAfter(m_text, m_caret)));
        PlaceCaret();
        m_clearPending = false;
        endKey(widthBefore);
        if (m_text != old)
            Q_EMIT Change();
        Q_EMIT KeyDown(keyCode, shift);
        return;
    }
    default:
        break;
    }
    endKey(widthBefore);
    Q_EMIT KeyDown(keyCode, shift);
}

void NewTextbox::handleKeyUp(int& keyCode, int& shift)
{
    beginKey();
    const double widthBefore = std::nearbyint(m_labelWidth);
    // Undo, Home and End act on release. The modifiers are those at that moment, so letting go of
    // Ctrl before Z gives no undo.
    if (keyCode == kKeyZ && shift == kCtrl) {
        // Undo restores silently: it is not an edit of the user's.
        if (!m_undoText.isEmpty()) {
            setCaption(m_undoText);
            m_caret = int(m_text.size());
            PlaceCaret();
            m_clearPending = false;
        }
    } else if (keyCode == kKeyEnd || keyCode == kKeyHome) {
        m_caret = keyCode == kKeyEnd ? int(m_text.size()) : 0;
        PlaceCaret();
        m_clearPending = false;
    }
    endKey(widthBefore);
    Q_EMIT KeyUp(keyCode, shift);
}

void NewTextbox::keyPressEvent(QKeyEvent* event)
{
    if (!isEnabled())
        return;
    int keyCode = platform::ui::VirtualKeyCode(*event);
    int shift = platform::ui::ShiftState(event->modifiers());
    if (keyCode != 0)
        handleKeyDown(keyCode, shift);
    int keyAscii = InputKeys::KeyAscii(*event);
    // keyAscii comes back as 0 when a handler or the length limit refused the character, and the
    // event is then left to the parent.
    if (keyAscii != 0)
        handleKeyPress(keyAscii);
    // Keys the box neither types nor moves the caret with go on to its window: Enter to the
    // default button, Esc, function keys.
    const bool caretKey = (keyCode >= kKeyEnd && keyCode <= kKeyDown) || keyCode == kKeyDelete;
    // Ctrl+Z does its work on release, but its press has to be accepted here or it would go on to
    // the window.
    const bool undoKey = keyCode == kKeyZ && shift == kCtrl;
    event->setAccepted(keyAscii != 0 || caretKey || undoKey);
}

void NewTextbox::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats its press only, as the keyboard reports it.
    if (!isEnabled() || event->isAutoRepeat())
        return;
    int keyCode = platform::ui::VirtualKeyCode(*event);
    int shift = platform::ui::ShiftState(event->modifiers());
    if (keyCode != 0)
        handleKeyUp(keyCode, shift);
    event->accept();
}

bool NewTextbox::onLabel(const QPointF& twips) const
{
    return twips.x() >= m_labelLeft && twips.x() < m_labelLeft + m_labelWidth && twips.y() >= kLabelTop
        && twips.y() < controls::HeightTwips(this) - kLabelTop;
}

// Finds the character under x and takes its nearer side. With characters 100 wide, x = 130 falls
// in the second one, before its middle at 150, and gives caret 1; x = 160 gives 2. Past the text,
// in the margin, the result is the length.
int NewTextbox::caretFromLabelX(double x) const
{
    const int length = int(m_text.size());
    for (int k = 1; k <= length; ++k) {
        const int wk = textWidth(m_text.left(k));
        const int hk = int(std::nearbyint(textWidth(m_text.mid(k - 1, 1)) / 2.0));
        if (x < wk) {
            const int caret = x < wk - hk ? k - 1 : k;
            // A caret that would split a surrogate pair moves on behind it.
            return caret > 0 && caret < length && m_text.at(caret).isLowSurrogate() ? caret + 1 : caret;
        }
    }
    return length;
}

void NewTextbox::raiseMouse(QMouseEvent* event, int kind)
{
    const QPointF pos(
        platform::ui::PixelsToTwips(event->position().x()), platform::ui::PixelsToTwips(event->position().y()));
    // On release buttons() no longer holds the button that was let go, so button() has to name it.
    int button = platform::ui::MouseButtonCode(kind == kMouseUp ? event->button() : event->buttons());
    int shift = platform::ui::ShiftState(event->modifiers());
    float x = float(pos.x());
    float y = float(pos.y());
    // Tested and converted before PlaceCaret(), which may slide the label away from under the
    // pointer. With the label at -55, a pointer at 100 is reported as 170.
    if (onLabel(pos)) {
        // The label reports in its own coordinates, shifted by its resting offset.
        // The label reports its own coordinates plus 15, so y comes out as the box's own.
        x = float(pos.x() - m_labelLeft + kLabelTop);
        if (kind == kMouseDown) {
            m_caret = caretFromLabelX(pos.x() - m_labelLeft);
            PlaceCaret();
        }
    } else if (kind == kMouseDown) {
        // Beside the label, a press in the left 15 twips goes to the start and one elsewhere to
        // the end.
        m_caret = pos.x() <= kLabelTop ? 0 : int(m_text.size());
        PlaceCaret();
    }
    if (kind == kMouseDown)
        Q_EMIT MouseDown(button, shift, x, y);
    else if (kind == kMouseMove)
        Q_EMIT MouseMove(button, shift, x, y);
    else
        Q_EMIT MouseUp(button, shift, x, y);
}

void NewTextbox::mousePressEvent(QMouseEvent* event)
{
    raiseMouse(event, kMouseDown);
}

void NewTextbox::mouseMoveEvent(QMouseEvent* event)
{
    raiseMouse(event, kMouseMove);
}

void NewTextbox::mouseReleaseEvent(QMouseEvent* event)
{
    raiseMouse(event, kMouseUp);
    // Letting go outside the box raises MouseUp but no Click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void NewTextbox::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt sends this in place of the second press, so that press raises no MouseDown; its release
    // still raises MouseUp and Click.
    Q_EMIT DblClick();
}

void NewTextbox::focusInEvent(QFocusEvent* event)
{
    // Armed at once and for every focus reason, without waiting for the poll, so a key typed
    // before the next tick already replaces the text.
    m_clearPending = true;
    QWidget::focusInEvent(event);
}

void NewTextbox::pollFocus()
{
    QWidget* form = window();
    const bool focused = QApplication::activeWindow() == form && form->focusWidget() == this;
    // Only a change of state acts; otherwise each tick would put the caret back at the end.
    if (focused && !m_hasFocus)
        GotFocus();
    else if (!focused && m_hasFocus)
        LostFocus();
}

// White on the darker shade, unless the box's colour is so light that its darker shade is still
// too light for white to read on it: then black.
OleColor NewTextbox::focusedFore() const
{
    return platform::ui::ReadableOn(m_darkShade, kWhite);
}

void NewTextbox::GotFocus()
{
    m_hasFocus = true;
    if (m_rightOnLostFocus)
        m_labelLeft = m_savedLabelLeft;
    if (!m_text.isEmpty()) {
        m_labelBack = m_darkShade;
        m_labelFore = focusedFore();
    }
    m_caret = int(m_text.size());
    PlaceCaret();
    m_cursorVisible = true;
    m_timer1.start();
    update();
}

void NewTextbox::LostFocus()
{
    m_timer1.stop();
    m_hasFocus = false;
    // Saved before the right alignment overwrites it.
    m_savedLabelLeft = std::nearbyint(m_labelLeft);
    if (m_rightOnLostFocus)
        m_labelLeft = controls::WidthTwips(this) - textWidth(m_text) - kCaretInset;
    m_labelBack = m_lightShade;
    m_labelFore = kBlack;
    m_cursorVisible = false;
    update();
}

void NewTextbox::blink()
{
    m_cursorVisible = !m_cursorVisible;
    update();
}

void NewTextbox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double height = controls::HeightTwips(this);
    const double width = controls::WidthTwips(this);
    if (height < kMinHeight || width < kMinWidth) {
        // Raises only the side that is too small: 200 by 600 becomes 300 by 600. The new size
        // brings its own resize event, so the alignment below is left to that one.
        controls::SetGeometryNow(this,
            QRect(x(), y(), platform::ui::TwipsToPixels(std::max<double>(width, kMinWidth)),
                platform::ui::TwipsToPixels(std::max<double>(height, kMinHeight))));
        return;
    }
    if (!m_hasFocus && m_rightOnLostFocus)
        m_labelLeft = width - textWidth(m_text) - kCaretInset;
    update();
}

void NewTextbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), platform::ui::ToQColor(m_lightShade));
    const double height = controls::HeightTwips(this);
    const QRectF label(px(m_labelLeft), px(kLabelTop), px(m_labelWidth), px(height - 2 * kLabelTop));
    painter.fillRect(label, platform::ui::ToQColor(m_labelBack));
    painter.setFont(font());
    // The disabled grey is chosen while painting, so setEnabled() needs only a repaint and
    // m_labelFore keeps the colour for later.
    const OleColor fore = isEnabled() ? m_labelFore : kDisabledText;
    painter.setPen(platform::ui::ToQColor(fore));
    painter.drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
    if (m_hasFocus && m_cursorVisible) {
        const int x = int(std::floor(px(m_cursorX)));
        // The half pixel puts the line on the middle of a pixel column: a caret at 1110 twips, at
        // 15 per pixel, is drawn at 74.5.
        painter.drawLine(QPointF(x + 0.5, px(kCaretTop)), QPointF(x + 0.5, px(height - kCaretBottomGap)));
    }
}

void NewTextbox::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    // A bag without a text shows the object name, so the name has to be set before this call.
    setText(BagRead(bag, QStringLiteral("Text"), objectName()).toString());
    setEnabled(BagRead(bag, QStringLiteral("Enabled"), true).toBool());
    setBackColor(BagRead(bag, QStringLiteral("BackColor"), qint64(kDefaultBackColor)).toLongLong());
    setMaxLength(qint16(BagRead(bag, QStringLiteral("MaxLength"), 0).toInt()));
    setFontUnderline(BagRead(bag, QStringLiteral("FontUnderline"), false).toBool());
    setFontTransparent(BagRead(bag, QStringLiteral("FontTransparent"), true).toBool());
    setFontStrikethru(BagRead(bag, QStringLiteral("FontStrikethru"), false).toBool());
    // A bag without a size or name leaves the UI font in place.
    setFontSize(BagRead(bag, QStringLiteral("FontSize"), 0).toFloat());
    setFontName(BagRead(bag, QStringLiteral("FontName"), QString()).toString());
    setFontItalic(BagRead(bag, QStringLiteral("FontItalic"), false).toBool());
    setFontBold(BagRead(bag, QStringLiteral("FontBold"), false).toBool());
    setRightOnLostFocus(BagRead(bag, QStringLiteral("RightOnLostFocus"), false).toBool());
    setClearFirst(BagRead(bag, QStringLiteral("ClearFirst"), true).toBool());
    m_timer2.start();
}

void NewTextbox::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    // The defaults here have to match those in ReadProperties(), the object name included, or a
    // value equal to one of them could come back different.
    BagWrite(bag, QStringLiteral("Text"), m_text, objectName());
    BagWrite(bag, QStringLiteral("Enabled"), isEnabled(), true);
    BagWrite(bag, QStringLiteral("BackColor"), m_backColor, qint64(kDefaultBackColor));
    BagWrite(bag, QStringLiteral("MaxLength"), m_maxLength, qint16(0));
    BagWrite(bag, QStringLiteral("FontUnderline"), FontUnderline(), false);
    BagWrite(bag, QStringLiteral("FontTransparent"), m_fontTransparent, true);
    BagWrite(bag, QStringLiteral("FontStrikethru"), FontStrikethru(), false);
    // A font sized in pixels reports -1, which setFontSize() ignores when the bag is read again.
    BagWrite(bag, QStringLiteral("FontSize"), FontSize(), 0.0f);
    BagWrite(bag, QStringLiteral("FontName"), FontName(), QString());
    BagWrite(bag, QStringLiteral("FontItalic"), FontItalic(), false);
    BagWrite(bag, QStringLiteral("FontBold"), FontBold(), false);
    BagWrite(bag, QStringLiteral("RightOnLostFocus"), m_rightOnLostFocus, false);
    BagWrite(bag, QStringLiteral("ClearFirst"), m_clearFirst, true);
}
