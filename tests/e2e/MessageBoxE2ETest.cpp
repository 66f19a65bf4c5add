// The program's message box as the X server shows it: the tray's Exit question with the alarm
// lines (the longest message a user meets without an error), in several colour themes. Every
// text of the box stands out from what is drawn behind it by 3:1, and no line of the message
// hides under the button row.

#include <QFontMetricsF>
#include <QPainter>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "DrawnText.h"
#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace {

bool questionShown(const QString& report)
{
    return report.contains(QStringLiteral("(The alarm clock is currently running!"))
        && report.contains(QStringLiteral("\tMsgButton1\t"));
}

class MessageBoxE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "import", "openbox", "trayer"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        qputenv("ORVALEN_TEST_INSPECT_DRAWING", "1");
    }
    void TearDown() override { qunsetenv("ORVALEN_TEST_INSPECT_DRAWING"); }

    // Starts a fresh program in `theme` with the alarm on, asks it to exit from the tray menu and
    // returns the report that shows the question; empty when it did not come.
    QString openExitQuestion(int theme)
    {
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok() || !m_session->startWindowManager())
            return failed("the display, the tray host or the window manager did not start");
        if (!m_session->prepareNormalStart(false, 0))
            return failed("the settings and the data file could not be made");
        m_session->setSetting(QStringLiteral("ShowExitPrompt"), QStringLiteral("1"));
        m_session->setSetting(QStringLiteral("AlarmStatus"), QStringLiteral("On"));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("ColorTheme"), QString::number(theme));
        m_session->start();
        if (!m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(20000)))
            return failed("the icon did not show");
        // The entry is chosen once the menu shows it: keys sent before the menu has the keyboard
        // go nowhere on a busy machine.
        if (!e2e::chooseTrayEntry(*m_session, {QStringLiteral("mnuExit")}))
            return failed("the tray menu's Exit could not be chosen");
        QString report;
        m_session->waitForReport(&questionShown, testsupport::wallBound(10000), &report);
        return questionShown(report) ? report : failed("the exit question did not come");
    }
    QString failed(const char* why)
    {
        m_why = why;
        return QString();
    }

    std::unique_ptr<e2e::X11Session> m_session;
    // Why the question did not come, for the test's message.
    std::string m_why;
};

} // namespace

TEST_F(MessageBoxE2E, EveryTextOfTheBoxReadsOnWhatIsBehindItInEachTheme)
{
    const struct {
        const char* name;
        int theme;
    } themes[] = {
        {"Shadow Scape (the default)", 0},
        {"Cool Breezes", 2},
        {"Lime Twist", 4},
    };
    for (const auto& t : themes) {
        SCOPED_TRACE(t.name);
        const QString report = openExitQuestion(t.theme);
        ASSERT_FALSE(report.isEmpty()) << m_why;
        const QImage screen = e2e::screenPicture(*m_session, QStringLiteral("MessageBox-theme%1").arg(t.theme));
        ASSERT_FALSE(screen.isNull());
        int measured = 0;
        for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
            if (c.window != QLatin1String("MessageBox") || !c.visible || c.text.isEmpty())
                continue;
            const bool button = c.name.startsWith(QLatin1String("MsgButton"));
            if (c.className != QLatin1String("QLabel") && !button)
                continue;
            SCOPED_TRACE(c.name.toStdString());
            const QFontMetricsF metrics(c.font);
            e2e::Reading r;
            QRect area;
            if (button) {
                // The caption alone, in the middle of the face: clear of the rim and the focus
                // ring. The face fades from top to bottom, the same across: one ink.
                QString caption = c.text;
                caption.remove(QLatin1Char('&'));
                const int width = int(std::ceil(metrics.horizontalAdvance(caption))) + 4;
                const int height = int(std::ceil(metrics.height()));
                area = QRect(c.textArea.center().x() - width / 2, c.textArea.center().y() - height / 2, width, height);
                r = e2e::readContrast(screen, area);
            } else {
                // The title and the message stand on fades across: their letters are judged one
                // by one against the clear columns beside them, the label's edges included.
                area = c.textArea.adjusted(-3, 0, 3, 0);
                r = e2e::readMixedInkContrast(
                    screen, area, int(c.text.count(QLatin1Char('\n'))) + 1, metrics.lineSpacing());
            }
            ++measured;
            EXPECT_TRUE(r.inkFound) << "no text drawn";
            EXPECT_GE(r.ratio, 3.0) << "ink #" << std::hex << (r.ink & 0xffffff) << " on #" << (r.background & 0xffffff)
                                    << std::dec << " in " << area.x() << "," << area.y() << " " << area.width() << "x"
                                    << area.height();
        }
        EXPECT_GE(measured, 4) << "the title, the message and the two buttons";
        m_session.reset();
    }
}

// The question with the two alarm lines is four lines high: all four show whole, above the
// button row. The last line's letters must reach as far below the first line's top as they do
// when the same text is drawn in the same font with nothing to cut it.
TEST_F(MessageBoxE2E, TheAlarmLinesOfTheExitQuestionShowWholeAboveTheButtons)
{
    const QString report = openExitQuestion(0);
    ASSERT_FALSE(report.isEmpty()) << m_why;
    const QImage screen = e2e::screenPicture(*m_session, QStringLiteral("MessageBox-alarm-lines"));
    ASSERT_FALSE(screen.isNull());
    std::optional<e2e::DrawnControl> text;
    std::optional<e2e::DrawnControl> button;
    for (const e2e::DrawnControl& c : e2e::drawnControls(report)) {
        if (c.window == QLatin1String("MessageBox") && c.name == QLatin1String("MsgText"))
            text = c;
        if (c.window == QLatin1String("MessageBox") && c.name == QLatin1String("MsgButton0"))
            button = c;
    }
    ASSERT_TRUE(text && button) << report.toStdString();
    ASSERT_EQ(text->text.count(QLatin1Char('\n')), 3) << "four lines, one of them empty";

    // The rows of the picture with letters in them, from the top of the text to the buttons. The
    // body's fade runs from left to right, so a row without letters repeats the row above the
    // text.
    const int clear = text->textArea.top() - 1;
    const auto inkRows = [&](const QImage& picture, int from, int to, int reference) {
        std::pair<int, int> rows {-1, -1};
        for (int y = from; y <= to; ++y) {
            for (int x = text->textArea.left(); x <= text->textArea.right(); ++x) {
                if (e2e::contrast(picture.pixel(x, y), picture.pixel(x, reference)) >= 1.25) {
                    rows.first = rows.first < 0 ? y : rows.first;
                    rows.second = y;
                    break;
                }
            }
        }
        return rows;
    };
    const auto shown = inkRows(screen, text->textArea.top(), button->pixels.top() - 1, clear);
    ASSERT_GE(shown.first, 0) << "no text drawn";

    // The same text drawn whole, white on black, in the box's font and alignment.
    QImage whole(text->textArea.width() + 20, text->textArea.height() * 2 + 40, QImage::Format_RGB32);
    whole.fill(Qt::black);
    {
        QPainter p(&whole);
        p.setFont(text->font);
        p.setPen(Qt::white);
        p.drawText(
            QRect(10, 20, text->textArea.width(), whole.height() - 20), Qt::AlignHCenter | Qt::AlignTop, text->text);
    }
    int wholeFirst = -1;
    int wholeLast = -1;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            if (qGray(whole.pixel(x, y)) > 60) {
                wholeFirst = wholeFirst < 0 ? y : wholeFirst;
                wholeLast = y;
                break;
            }
        }
    }
    ASSERT_GE(wholeFirst, 0);
    EXPECT_GE(shown.second - shown.first, wholeLast - wholeFirst - 1)
        << "the last line is cut: its letters end " << shown.second << ", the button row begins "
        << button->pixels.top();
    EXPECT_LT(shown.second, button->pixels.top());
}
