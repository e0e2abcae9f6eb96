#pragma once

#include <QPushButton>
#include <QString>

// The screen's main action as a bordered prominent button: its label and
// symbol in white on a fill of the accent colour, darker while pressed,
// faded while disabled, with a ring while it has the focus. Colours resolve
// from the palette on every paint, so a light or dark change needs nothing.
class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    ProminentButton(const QString& text, QStringView symbol, QWidget* parent = nullptr);

    // The fill the button paints in its current state.
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};
