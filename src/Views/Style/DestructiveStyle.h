#pragma once

#include <QProxyStyle>

class QPalette;

// Items that remove or delete ("Close All Captures", "Remove", "Delete",
// "Clear History") are drawn with the palette's red text, in menus and on
// buttons alike. Qt has no role for them: an action or a button carries the
// "destructive" property, and the application's style, this proxy of the
// platform's, reads it when it draws the item's label.
class DestructiveStyle : public QProxyStyle {
    Q_OBJECT

public:
    // A proxy of `base`, which it takes; of the style the application draws
    // with now when none is given.
    explicit DestructiveStyle(QStyle* base = nullptr);

    // Marks an action or a button as destructive.
    static void mark(QObject* item);
    static bool isMarked(const QObject* item);
    // The text colour of a destructive item: the palette's red.
    static QColor textColor(const QPalette& palette);
    // Installs the proxy as the application's style, once, over the
    // platform's style with indicators readable on dark palettes.
    static void install();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};
