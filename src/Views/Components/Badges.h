#pragma once

#include "Analysis/Finding.h"
#include "ES/ESCatalog.h"
#include "Model/ESEvent.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// One small label: a symbol, a text, or both, in one colour, on that colour
// at an opacity in a capsule. Badges are values: widgets and table
// delegates paint the same value with the same function.
struct BadgeStyle {
    QString symbol; // SF Symbols name; empty for none
    QString text; // empty for a symbol alone
    Palette::Tint tint;
    double backgroundOpacity = 0; // 0: no capsule
    Typography::Style style = Typography::Style::caption;
    bool semibold = false;
    int paddingH = 0;
    int paddingV = 0;
    int spacing = 4;
    QString help; // tool tip; our own words, never capture text

    static BadgeStyle severity(Severity severity, bool compact = false);
    static BadgeStyle signer(SignerKind kind, bool compact = false);
    static BadgeStyle result(bool success);
    // A result for an outcome; the middle dot for an event without one.
    static BadgeStyle outcome(std::optional<bool> success);
    static BadgeStyle category(ESCategory category);

    QFont font(const QFont& base) const;
    QSize sizeHint(const QFont& base) const;
    // Paints at the leading edge of `rect`, centred vertically; the text is
    // elided when `rect` is narrower than the size hint.
    // `over` replaces the tint, e.g. the highlighted text colour on a selected
    // table row, where a tint such as blue would vanish into the highlight.
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QFont& base,
        std::optional<QColor> over = std::nullopt) const;
    // The colour a badge in a table cell takes: the highlighted text colour on a
    // selected row, else its own tint.
    static std::optional<QColor> cellColor(const QStyleOptionViewItem& option);
};

// A widget showing one badge; its tool tip is the badge's help text.
class BadgeWidget : public QWidget {
    Q_OBJECT

public:
    explicit BadgeWidget(BadgeStyle badge, QWidget* parent = nullptr);

    const BadgeStyle& badge() const { return m_badge; }
    void setBadge(BadgeStyle badge);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BadgeStyle m_badge;
};

class SeverityBadge : public BadgeWidget {
    Q_OBJECT
public:
    explicit SeverityBadge(Severity severity, bool compact = false, QWidget* parent = nullptr)
        : BadgeWidget(BadgeStyle::severity(severity, compact), parent)
    { }
};

class SignerBadge : public BadgeWidget {
    Q_OBJECT
public:
    explicit SignerBadge(SignerKind kind, bool compact = false, QWidget* parent = nullptr)
        : BadgeWidget(BadgeStyle::signer(kind, compact), parent)
    { }
};

class ResultBadge : public BadgeWidget {
    Q_OBJECT
public:
    explicit ResultBadge(bool success, QWidget* parent = nullptr)
        : BadgeWidget(BadgeStyle::result(success), parent)
    { }
};

class OutcomeBadge : public BadgeWidget {
    Q_OBJECT
public:
    explicit OutcomeBadge(std::optional<bool> success, QWidget* parent = nullptr)
        : BadgeWidget(BadgeStyle::outcome(success), parent)
    { }
    explicit OutcomeBadge(const ESEvent& event, QWidget* parent = nullptr)
        : OutcomeBadge(event.success, parent)
    { }
};

class CategoryTag : public BadgeWidget {
    Q_OBJECT
public:
    explicit CategoryTag(ESCategory category, QWidget* parent = nullptr)
        : BadgeWidget(BadgeStyle::category(category), parent)
    { }
};

// Paints a badge in a table cell, without a widget per row. `badgeOf` turns
// the cell's data (a semantic value from the model: a severity, a signer kind,
// an optional outcome) into the badge; no badge paints the cell as usual.
class BadgeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using BadgeOf = std::function<std::optional<BadgeStyle>(const QModelIndex&)>;

    explicit BadgeDelegate(BadgeOf badgeOf, QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    BadgeOf m_badgeOf;
};
