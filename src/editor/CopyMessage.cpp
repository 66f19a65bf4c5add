/*
 * Builds a small frameless notice window whose position is worked out once, at construction, from
 * the editor's frame; showing it is a separate step.
 */
#include "CopyMessage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/Units.h"
#include "uiservices/ColorThemes.h"

namespace {

// The notice's size, twips.
constexpr int kWidth = 2730;
constexpr int kHeight = 780;
// How far above the editor's centre the notice sits, twips.
constexpr int kAboveCentre = 300;

} // namespace

CopyMessage::CopyMessage(QWidget* editor)
    : QWidget(editor, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CopyMessage"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_label = new QLabel(kCaption, this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    // Must come before the placement below, which reads width() and height().
    setFixedSize(platform::ui::TwipsToPixels(QSize(kWidth, kHeight)));
    OrvalenModule::ApplyDialogColors(this);
    if (editor) {
        const QRect frame = editor->frameGeometry();
        const int x = frame.left() + (frame.width() - width()) / 2;
        // At 15 twips a pixel, a frame with top 100 and height 800 gives 100 + (800 - 52) / 2 - 20
        // = 454.
        const int y = frame.top() + (frame.height() - height()) / 2 - platform::ui::TwipsToPixels(kAboveCentre);
        move(x, y);
    }
}

void CopyMessage::ShowNow()
{
    show();
    raise();
    // repaint() draws at once, where update() would wait for an event loop the running operation
    // may be holding up.
    m_label->repaint();
}
