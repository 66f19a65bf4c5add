/*
 * Builds and runs one message window: a heading with title and close box above a body with icon,
 * text and a row of buttons, inside a frame it draws itself. The constructor creates the controls
 * at their design positions, and applyLayout gives them the places one message needs. The first
 * activation runs Form_Activate, which paints heading and body and starts the timers. Timer2 then
 * follows whether the window is active, while Timer1 counts towards a timeout. Buttons, close box,
 * Esc, a close request and the timeout all end in endMessage, where the first answer stands.
 */
#include "MessageBox.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ColorThemes.h"
#include "CommonGeometry.h"
#include "InkLabel.h"
#include "MsgBoxEnhanced.h"
#include "MsgDefs.h"
#include "PersistentImage.h"
#include "platform/ui/KeyCodes.h"
#include "services/OrvalenModule.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"

using platform::ui::OleColor;
using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

namespace {

// Design positions, twips.
constexpr QRect kHeadingDesign(0, 0, 5265, 330);
constexpr QPoint kCaptionDesign(75, 60);
constexpr QRect kCloseBoxDesign(4905, 60, 210, 210);
constexpr QRect kBodyDesign(0, 330, 5265, 1350);
constexpr QPoint kTextDesign(750, 150);
constexpr int kButtonLeftDesign = 240;
constexpr int kButtonPitchDesign = 1200;
constexpr int kButtonTopDesign = 960;
constexpr int kButtonHeight = 375;
constexpr int kCloseBoxTop = 60;
constexpr QSize kClientDesign(5175, 1920);
// The icon's place in the body and the system icon size.
constexpr double kIconLeft = 120;
constexpr double kIconTop = 180;
constexpr int kIconPixels = 32;

constexpr int kTimer1Interval = 1000;
constexpr int kTimer2Interval = 100;
constexpr int kHeadingDirection = 3;
constexpr int kHeadingDarken = -150;
constexpr OleColor kInactiveTitleBar = 0x80000003u;
constexpr OleColor kActiveTitleBar = 0x80000002u;
constexpr OleColor kHighlightText = 0x8000000Eu;
// One colour per line, from the top down; the index is that of HLine.
constexpr OleColor kLineColours[MessageBox::kLines] = {0xC0C0C0, 0x808080, 0x404040};

// The close box: a black cross on a light grey-beige face with a raised or pressed bevel.
QPixmap closeBoxPixmap(bool pressed)
{
    constexpr int kSize = 14;
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(QColor(211, 211, 198));
    QPainter p(&image);
    const QColor white(255, 255, 255), light(192, 192, 192), grey(128, 128, 128), black(0, 0, 0);
    const QColor outerTopLeft = pressed ? grey : white;
    const QColor innerTopLeft = pressed ? grey : light;
    const QColor innerBottomRight = pressed ? light : grey;
    const QColor outerBottomRight = pressed ? white : black;
    // drawLine includes both end points. The top and left lines stop one pixel short, at 12 of
    // 0..13, so the corners at (13, 0) and (0, 13) belong to the bottom and right edges.
    p.setPen(outerTopLeft);
    p.drawLine(0, 0, kSize - 2, 0);
    p.drawLine(0, 0, 0, kSize - 2);
    p.setPen(innerTopLeft);
    p.drawLine(1, 1, kSize - 3, 1);
    p.drawLine(1, 1, 1, kSize - 3);
    p.setPen(innerBottomRight);
    p.drawLine(1, kSize - 2, kSize - 2, kSize - 2);
    p.drawLine(kSize - 2, 1, kSize - 2, kSize - 2);
    p.setPen(outerBottomRight);
    p.drawLine(0, kSize - 1, kSize - 1, kSize - 1);
    p.drawLine(kSize - 1, 0, kSize - 1, kSize - 1);
    // The cross, two pixels wide, one pixel lower and to the right while pressed.
    const int o = pressed ? 1 : 0;
    p.setPen(black);
    for (int i = 0; i < 6; ++i) {
        // Each row sets two pixels of either stroke: row 0 has columns 4, 5 and 9, 10, row 2 has
        // 6, 7 and 7, 8 where the strokes meet, and row 5 has 9, 10 and 4, 5.
        p.drawPoint(4 + i + o, 4 + i + o);
        p.drawPoint(5 + i + o, 4 + i + o);
        p.drawPoint(9 - i + o, 4 + i + o);
        p.drawPoint(10 - i + o, 4 + i + o);
    }
    p.end();
    return QPixmap::fromImage(image);
}

void setColour(QWidget* widget, QPalette::ColorRole role, OleColor colour)
{
    // Changes one role in a copy of the widget's palette, so the colours set for other roles stay.
    QPalette palette = widget->palette();
    palette.setColor(role, platform::ui::ToQColor(colour));
    widget->setPalette(palette);
}

QRect pixels(double left, double top, double width, double height)
{
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QStringList promptLines(const QString& text)
{
    QString normalised = text;
    // The pair must go first: "a\r\nb" gives two lines, while replacing the single \r first would
    // leave an empty line between them. An empty text gives one empty line.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.split(QLatin1Char('\n'));
}

} // namespace

// The body: shows the icon over its plain colour when it is not painted with the pattern.
class MessageBox::Body : public QWidget {
public:
    Body(MessageBox* box, QWidget* parent)
        : QWidget(parent)
        , m_box(box)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // On a gradient body Form_Activate has already drawn the icon into the background picture,
        // so it is not drawn a second time here. A negative index means no icon.
        if (MsgDefs::GradientPaint || m_box->m_iconIndex < 0)
            return;
        QPainter painter(this);
        m_box->drawBodyIcon(painter);
    }

private:
    // Not owned: the body is a descendant of the box and is destroyed with it.
    MessageBox* m_box;
};

MessageBox::MessageBox(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MessageBox"));
    // The design size is that of the client area, so the drawn frame is added on both sides.
    resize(TwipsToPixels(kClientDesign.width()) + 2 * kFramePixels,
        TwipsToPixels(kClientDesign.height()) + 2 * kFramePixels);

    m_client = new QWidget(this);
    m_client->setGeometry(kFramePixels, kFramePixels, width() - 2 * kFramePixels, height() - 2 * kFramePixels);

    TopHeading = new QWidget(m_client);
    TopHeading->setObjectName(QStringLiteral("TopHeading"));
    TopHeading->setGeometry(platform::ui::TwipsToPixels(kHeadingDesign));
    TopHeading->setAutoFillBackground(true);
    setColour(TopHeading, QPalette::Window, kActiveTitleBar);

    // The title and the message stand on gradients: their ink follows what lies behind them.
    TopCaption = new InkLabel(QStringLiteral("Message"), TopHeading);
    TopCaption->setObjectName(QStringLiteral("TopCaption"));
    TopCaption->setTextFormat(Qt::PlainText);
    QFont bold = TopCaption->font();
    bold.setBold(true);
    TopCaption->setFont(bold);
    setColour(TopCaption, QPalette::WindowText, kHighlightText);
    TopCaption->move(platform::ui::TwipsToPixels(kCaptionDesign));
    TopCaption->adjustSize();

    ControlBoxUp = new QLabel(TopHeading);
    ControlBoxUp->setObjectName(QStringLiteral("ControlBoxUp"));
    ControlBoxUp->setPixmap(closeBoxPixmap(false));
    ControlBoxUp->setGeometry(platform::ui::TwipsToPixels(kCloseBoxDesign));

    Background = new Body(this, m_client);
    Background->setObjectName(QStringLiteral("Background"));
    Background->setGeometry(platform::ui::TwipsToPixels(kBodyDesign));
    Background->setAutoFillBackground(true);

    MsgText = new InkLabel(QStringLiteral("Message Text"), Background);
    MsgText->setObjectName(QStringLiteral("MsgText"));
    MsgText->setTextFormat(Qt::PlainText);
    // The lines are those of the prompt alone; the label is made as wide as its longest line
    // instead of wrapping.
    MsgText->setWordWrap(false);
    setColour(MsgText, QPalette::WindowText, 0xFFFFFF);
    MsgText->move(platform::ui::TwipsToPixels(kTextDesign));
    MsgText->adjustSize();

    for (int i = 0; i < kLines; ++i) {
        HLine[size_t(i)] = new QWidget(Background);
        HLine[size_t(i)]->setObjectName(QStringLiteral("HLine%1").arg(i));
        HLine[size_t(i)]->setAutoFillBackground(true);
        setColour(HLine[size_t(i)], QPalette::Window, kLineColours[i]);
        HLine[size_t(i)]->setGeometry(0, i, Background->width(), 1);
        // Stays hidden until applyLayout finds the heading type that shows the lines.
        HLine[size_t(i)]->hide();
    }

    for (int i = 0; i < kButtons; ++i) {
        auto* button = new PushButton(Background);
        MsgButton[size_t(i)] = button;
        button->setObjectName(QStringLiteral("MsgButton%1").arg(i));
        button->setGeometry(
            pixels(kButtonLeftDesign + i * kButtonPitchDesign, kButtonTopDesign, kMessageButtonWidth, kButtonHeight));
        button->setEnabled(false);
        connect(button, &PushButton::Click, this, [this, i] { MsgButton_Click(i); });
        // The focus a window gives its first control as it opens is not the user's choice: the
        // default button is to have it once the watch sees the window active.
        connect(button, &PushButton::GotFocus, this, [this, i] {
            // While the window is active this remembers the last button with the focus, which
            // Timer2_Timer gives back when the window becomes active again.
            if (HeadingActive)
                FocusButton = i;
        });
        connect(
            button, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    }
    // Chains the buttons from left to right, the order in which TabToNextControl moves for Right
    // and Down.
    for (int i = 1; i < kButtons; ++i)
        setTabOrder(MsgButton[size_t(i - 1)], MsgButton[size_t(i)]);

    Timer1.setInterval(kTimer1Interval);
    Timer2.setInterval(kTimer2Interval);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(&Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });

    // Null means that no window of the program has the focus, so the user went to another program.
    // The box's own activation leaves the flag alone, so that event() can still tell where the
    // user came from.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (!now || now != windowHandle())
            m_cameFromOutside = now == nullptr;
    });

    FocusButton = 0;
    // Starting as inactive makes the first Timer2 tick with the window active count as a change,
    // and that change gives the default button its focus.
    HeadingActive = false;
    // Has to come last, because only controls that already exist get the filter.
    installKeyPreview(this);
}

MessageBox::~MessageBox() = default;

// Puts the box's event filter on the widget and all its descendants. The close box and the
// dragging depend on it as well as the Esc key; a control created later would need its own filter.
void MessageBox::installKeyPreview(QWidget* widget)
{
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

// On a gradient body the icon enters the picture in Form_Activate, so it should be set before the
// window is activated. The update here serves the plain body, which draws the icon at each paint.
void MessageBox::setIcon(int iconIndex, const QIcon& icon)
{
    m_iconIndex = iconIndex;
    m_icon = icon;
    Background->update();
}

// The title's size in twips, the unit of MessageLayout, measured in the caption's bold font.
QSizeF MessageBox::titleSize() const
{
    const QFontMetrics fm(TopCaption->font());
    return QSizeF(PixelsToTwips(fm.horizontalAdvance(TopCaption->text())), PixelsToTwips(fm.height()));
}

QSizeF MessageBox::textSize() const
{
    // The room the label's own drawing takes: its lines stand a fractional line spacing apart
    // (12.64 pixels for the UI font), which whole-pixel metrics put at 12, so that a text of four
    // lines had its last line cut by four pixels.
    const QSize text = QFontMetrics(MsgText->font()).size(0, promptLines(MsgText->text()).join(QLatin1Char('\n')));
    return QSizeF(PixelsToTwips(text.width()), PixelsToTwips(text.height()));
}

// Turns a layout in twips into the window's final geometry. The title and the message text must
// already be set, since both labels are measured here.
void MessageBox::applyLayout(const MessageLayout& layout, bool controlBox, int headingType, int textAlignment)
{
    const int w = TwipsToPixels(layout.width);
    const int h = TwipsToPixels(layout.height);
    // The layout's width and height are the outer size, frame included; the client area is what
    // remains inside.
    setFixedSize(w, h);
    m_client->setGeometry(kFramePixels, kFramePixels, w - 2 * kFramePixels, h - 2 * kFramePixels);
    // Heading and body take the full outer width, so they reach two frame widths past the client
    // area, which clips them.
    TopHeading->resize(w, TwipsToPixels(kMessageHeadingHeight));
    Background->resize(w, h - TwipsToPixels(kMessageHeadingHeight));
    for (int i = 0; i < kLines; ++i) {
        HLine[size_t(i)]->setGeometry(0, i, w, 1);
        HLine[size_t(i)]->setVisible(headingType == 1);
    }

    // The label holds one line per line of the prompt, aligned inside as the whole text is.
    MsgText->setText(promptLines(MsgText->text()).join(QLatin1Char('\n')));
    // Measured after setText, so that the label's size fits the lines it now holds.
    const QSizeF text = textSize();
    MsgText->setGeometry(pixels(layout.textLeft, layout.textTop, text.width(), text.height()));
    // 1 is right, 2 is centred and any other value left. The label is as wide as its longest line,
    // so alignment moves only the shorter lines inside it.
    const Qt::Alignment horizontal
        = textAlignment == 1 ? Qt::AlignRight : (textAlignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    MsgText->setAlignment(horizontal | Qt::AlignTop);

    TopCaption->adjustSize();
    for (int i = 0; i < kButtons; ++i) {
        MsgButton[size_t(i)]->setGeometry(
            pixels(layout.buttonLeft[size_t(i)], layout.buttonTop, kMessageButtonWidth, kButtonHeight));
    }
    move(TwipsToPixels(layout.windowLeft), TwipsToPixels(layout.windowTop));

    ControlBoxUp->move(TwipsToPixels(layout.closeBoxLeft), TwipsToPixels(kCloseBoxTop));
    ControlBoxUp->setVisible(controlBox);
    // Disabled as well as hidden, since eventFilter asks isEnabled before it takes a press.
    ControlBoxUp->setEnabled(controlBox);
}

// The one way a message ends. The first call stops both timers and sets the result; later calls,
// such as a close event after a button click, change nothing.
void MessageBox::endMessage(int code)
{
    if (m_ended)
        return;
    m_ended = true;
    m_result = code;
    // Set before done(), which hides the window and lets a waiting caller go on: the result must
    // be there by then.
    MsgDefs::MsgResult = code;
    Timer1.stop();
    Timer2.stop();
    done(code);
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

bool MessageBox::event(QEvent* event)
{
    // Activation from another window of the program (and the first one) repaints and re-arms
    // the window; coming back from another program is left to the activation watch, which
    // gives the focus back to the button that had it.
    if (event->type() == QEvent::WindowActivate && (!m_activatedBefore || !m_cameFromOutside)) {
        m_activatedBefore = true;
        Form_Activate();
    }
    return QDialog::event(event);
}

// Takes the theme's current colours, paints the window and starts the timers. It runs at the first
// activation and again when the user comes back from another window of the program, so a theme
// changed meanwhile shows.
void MessageBox::Form_Activate()
{
    MsgDefs::GradientDirection = OrvalenModule::ColorPattern + 1;
    const auto base = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    const auto heading = OrvalenModule::ThemeEntry(OrvalenModule::ThemeGradientColors, OrvalenModule::ColorTheme);
    // Both theme entries must exist, else the previous colours stay. The heading colour is
    // darkened by 150 per channel and stops at 0: 200 becomes 50, and 100 becomes 0.
    if (base && heading) {
        MsgDefs::BackColorBody = *base;
        MsgDefs::BackColorHeading = CommonRoutines::AdjustColor(*heading, kHeadingDarken);
    }
    if (KeepOnTop)
        CommonRoutines::SetTopMost(this, true);
    // Paints the active heading at once but leaves HeadingActive alone, so that the next Timer2
    // tick still sees the change and sets the focus.
    PaintHeading(true);
    if (MsgDefs::GradientPaint) {
        OrvalenModule::PaintGradient(Background, MsgDefs::BackColorBody, MsgDefs::GradientDirection);
        if (m_iconIndex >= 0) {
            // The icon goes on after the gradient, which would otherwise cover it. MsgText chooses
            // its inks from this same picture.
            QImage image = PersistentImage::canvas(Background, false);
            drawIcon(image);
            PersistentImage::set(Background, image);
        }
    }
    // The first default button wins. With none, FocusButton keeps its value, 0 for a new window.
    for (int i = 0; i < kButtons; ++i) {
        if (MsgButton[size_t(i)]->Default()) {
            FocusButton = i;
            break;
        }
    }
    // Zero or less means no timeout. Each run of Form_Activate starts the count afresh.
    if (MsgDefs::TimerSeconds > 0) {
        SecondsElapsed = 0;
        Timer1.start();
    }
    Timer2.start();
}

void MessageBox::drawIcon(QImage& image) const
{
    QPainter painter(&image);
    drawBodyIcon(painter);
}

// Shared by the plain body's paint and the gradient picture, so the icon stands in the same place
// in both.
void MessageBox::drawBodyIcon(QPainter& painter) const
{
    if (m_icon.isNull())
        return; // an icon that did not load leaves its space empty
    const QPoint at(TwipsToPixels(kIconLeft), TwipsToPixels(kIconTop));
    painter.drawPixmap(at, m_icon.pixmap(kIconPixels, kIconPixels));
}

// Paints the heading in the theme's colour or, while inactive, in the system's inactive title
// colour.
void MessageBox::PaintHeading(bool active)
{
    const OleColor colour = active ? MsgDefs::BackColorHeading : kInactiveTitleBar;
    if (MsgDefs::SolidColorHeading) {
        // While a picture exists TopCaption picks its inks from it, so one left by an earlier
        // gradient has to go before the plain colour is set.
        PersistentImage::remove(TopHeading);
        setColour(TopHeading, QPalette::Window, colour);
        return;
    }
    MsgDefs::DrawGradient(TopHeading, colour, kHeadingDirection, true, active);
}

// Compares the window's real state with HeadingActive ten times a second and acts only on a
// change, so the heading is not repainted at every tick and the focus is not pulled back while the
// user moves between the buttons.
void MessageBox::Timer2_Timer()
{
    const bool active = isActiveWindow();
    if (!active && HeadingActive) {
        HeadingActive = false;
        PaintHeading(false);
    } else if (active && !HeadingActive) {
        HeadingActive = true;
        PaintHeading(true);
        if (FocusButton >= 0 && FocusButton < kButtons)
            MsgButton[size_t(FocusButton)]->SetFocus();
    }
}

void MessageBox::Timer1_Timer()
{
    // With TimerSeconds at 5 the fifth tick, about five seconds after the start, ends the message
    // with 0.
    ++SecondsElapsed;
    if (SecondsElapsed >= MsgDefs::TimerSeconds)
        endMessage(0);
}

void MessageBox::MsgButton_Click(int index)
{
    // The answer follows from the button's caption, not its position, so a new caption text must
    // be one that ResultOfCaption knows.
    endMessage(MsgBoxEnhanced::ResultOfCaption(MsgButton[size_t(index)]->Caption()));
}

void MessageBox::setCloseBoxPressed(bool pressed)
{
    // Remembered so that a release counts only after a press that began on the close box.
    m_closeBoxDown = pressed;
    ControlBoxUp->setPixmap(closeBoxPixmap(pressed));
}

// Sees the events of the box and its controls before they do. Returning true keeps an event from
// its control; what is not handled here goes on as usual.
bool MessageBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
        // Key preview: Esc ends the message whichever control has the focus, when it went down
        // here too. A message that comes up while a key is held in another window must not be
        // answered by that key's release before the user has seen it.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (key.key() != Qt::Key_Escape)
                return false;
            endMessage(MsgBoxEnhanced::IDCANCEL);
            return true;
        });
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true; // the message ends when the key comes up
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (watched == ControlBoxUp && ControlBoxUp->isEnabled()) {
            setCloseBoxPressed(true);
            return true;
        }
        // Buttons are not in this list, so a press on one remains a click.
        if ((watched == TopCaption || watched == Background || watched == MsgText) && MsgDefs::Moveable) {
            CommonRoutines::DragForm(this);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (watched == ControlBoxUp && m_closeBoxDown) {
            endMessage(MsgBoxEnhanced::IDCANCEL);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void MessageBox::paintEvent(QPaintEvent*)
{
    // The fixed dialog frame, three pixels: light and dark outer edges, white and grey inner
    // edges, then the face.
    QPainter p(this);
    const QRect r = rect();
    const QColor face(212, 208, 200);
    // The face goes first, over the whole window; the two rings are drawn over it, and the pixels
    // inside them keep this colour.
    p.fillRect(r, face);
    const auto ring = [&](int inset, const QColor& topLeft, const QColor& bottomRight) {
        const QRect e = r.adjusted(inset, inset, -inset, -inset);
        p.setPen(topLeft);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        // Drawn second, so the shared corners at the top right and bottom left take the darker
        // colour.
        p.setPen(bottomRight);
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    };
    ring(0, face, QColor(64, 64, 64));
    ring(1, QColor(255, 255, 255), QColor(128, 128, 128));
}

// Second guard for Esc beside eventFilter: QDialog's own handling would skip endMessage, leaving
// the timers running and MsgResult unset.
void MessageBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageBox::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window manager): as the close box.
    if (!m_ended)
        endMessage(MsgBoxEnhanced::IDCANCEL);
    event->accept();
}
