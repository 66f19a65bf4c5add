#pragma once

#include "NumberBoxCore.h"

class NewTextbox;

// The number box built on the drawn text box, so that numeric fields match the drawn text
// fields beside them. The inner box, txtNumber, right-aligns the formatted number itself while
// unfocused and draws the focused look. Value, the range, the mask and the change detection
// work as in NumberBox, except that setting Value raises Change exactly once. The first digit
// typed after the focus arrives replaces the whole text; "-" is taken at any caret position and
// dropped by the next formatting unless it ends up first. Ctrl+C copies the whole text, Ctrl+X
// empties the box and Ctrl+V shows the pasted number formatted, neither raising Change; a
// pasted number with more integer digits than the mask has places is refused. Locked, loaded
// from the saved properties only, refuses typing, Ctrl+X and Ctrl+V.
class NewNumberBox : public NumberBoxCore {
    Q_OBJECT

public:
    explicit NewNumberBox(QWidget* parent = nullptr);

    NewTextbox* hWnd() const { return m_txt; }
    bool Locked() const { return m_locked; }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

protected:
    QString innerText() const override;
    void setInnerText(const QString& text) override;
    void applyBackColor(platform::ui::OleColor color) override;
    void applyEnabled(bool enabled) override;
    QWidget* innerWidget() const override;
    void pasteText(const QString& text) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void innerKeyPress(int& keyAscii);
    void innerKeyDown(int& keyCode, int& shift);

    NewTextbox* m_txt = nullptr;
    bool m_firstDigit = false;
};
