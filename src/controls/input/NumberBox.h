#pragma once

#include "NumberBoxCore.h"

class QLineEdit;

// A box for one number over a standard line edit, txtNumber, that fills the control. While the
// box has the focus the user edits the bare number, left-aligned and at first wholly selected;
// when the focus leaves, the number is held to the range (with UseMaxMinValues) and shown in
// the mask, right-aligned. Typed characters that cannot belong to a number are refused, and so
// is a digit beyond the mask's typing limit unless the whole text is selected. Ctrl+C copies the
// whole text, Ctrl+X cuts it and Ctrl+V replaces it with the pasted number, formatted and
// selected; a pasted number with more integer digits than the mask has places is refused, and
// while Locked only copying works.
class NumberBox : public NumberBoxCore {
    Q_OBJECT

public:
    inline static const QString kDefaultForeColor = QStringLiteral("&H00000000&");

    explicit NumberBox(QWidget* parent = nullptr);

    QString ForeColor() const { return m_foreColorText; }
    // As BackColor: false, and the colour kept, for a text that is no number.
    bool setForeColor(const QString& color);
    bool Locked() const { return m_locked; }
    void setLocked(bool on);
    QLineEdit* hWnd() const { return m_txt; }

    void Refresh();
    // Shows the bare number with the caret at the start and the whole text selected.
    void Highlight();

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
    // False when the box was destroyed while pending events ran.
    bool focusEntry();
    bool focusExit();
    // True when the key is used up here and the line edit must not see it.
    bool keyDown(QKeyEvent* event);
    void selectAllFromStart();

    QLineEdit* m_txt = nullptr;
    QString m_foreColorText = kDefaultForeColor;
};
