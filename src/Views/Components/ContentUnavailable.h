#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// An empty state: a large symbol, a title and a description, centred. Used
// for an empty table (as an overlay over it) and an empty inspector.
class ContentUnavailable : public QWidget {
    Q_OBJECT

public:
    ContentUnavailable(QString symbol, QString title, QString description, QWidget* parent = nullptr);

    QString title() const;
    QString description() const;
    void setTitle(const QString& title);
    void setDescription(const QString& description);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
};
