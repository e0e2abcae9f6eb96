#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

// A key (secondary, trailing-aligned in a column 118 wide) beside its value
// ("—" when empty), selectable; its context menu copies the value or
// "key: value", both as given, also when empty.
class KeyValueRow : public QWidget {
    Q_OBJECT

public:
    // Makes the whole value of a row that shows only its beginning, when it is copied.
    using WholeValue = std::function<QString()>;

    KeyValueRow(QString key, QString value, bool monospaced = false, QWidget* parent = nullptr);
    // Shows `shown`, the beginning of a long value, and copies what `whole` makes.
    KeyValueRow(QString key, QString shown, WholeValue whole, bool monospaced, QWidget* parent = nullptr);

    const QString& key() const { return m_key; }
    // The whole value, made now for a row that shows only its beginning.
    QString value() const;
    QString shownValue() const;

    // The context menu, built afresh: "Copy Value", then "Copy “key: …”".
    QMenu* makeContextMenu(QWidget* parent);
    void copyValue() const;
    void copyKeyAndValue() const;

    static constexpr int kKeyWidth = 118;

    // The key column's label as every key-value row draws it: callout font,
    // secondary text in each of the roles a label may draw with, trailing
    // in kKeyWidth, a long key elided with the whole key as its tooltip.
    static QLabel* makeKeyLabel(const QString& key, QWidget* parent);
    // Moves the key or the value down so their first lines stand on one
    // baseline, whatever fonts the two are in; both sit at the row's top.
    static void alignBaselines(QLabel* key, QLabel* value);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitValueHeight();
    void applyStyle();

    QString m_key;
    QString m_value;
    WholeValue m_whole;
    bool m_monospaced;
    QLabel* m_keyLabel;
    QLabel* m_valueLabel;
};
