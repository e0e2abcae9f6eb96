#pragma once

#include <QProxyStyle>

class QPalette;

// Check boxes and radio buttons that can be seen on a dark palette. Fusion
// outlines its indicators in the window colour made 40% darker: on a dark
// window that is black on near-black (1.2:1 on a #1e1e1e window), so an
// unchecked box or choice all but vanishes. Under a dark palette this proxy
// hands Fusion a window colour whose darker shade is a grey between the base
// and the text, readable against both; light palettes and other styles are
// drawn as they are.
class IndicatorStyle : public QProxyStyle {
    Q_OBJECT

public:
    // A proxy of the style named `key`.
    explicit IndicatorStyle(const QString& key);

    // The outline of an indicator drawn under `palette` when it is dark.
    static QColor darkOutline(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};
